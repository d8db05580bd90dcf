#pragma once

// Internal to the identity record: the process-wide copy and the step shared with the key-pair
// store thread.

#include "config.h"

#include <shared_mutex>

namespace qel_common::config {

struct ConfigGlobal
{
    std::shared_mutex lock;
    Config record;
};

// The process-wide record, repaired on first use (other first users wait for the repair).
ConfigGlobal& config_global();

// Under the write lock: the record takes the pair and is stored.
void adopt_key_pair(const KeyPair& pair);

// Empties the key-pair cache when it holds a pair other than `pair`.
void drop_cached_key_pair_unless(const KeyPair& pair);

} // namespace qel_common::config
