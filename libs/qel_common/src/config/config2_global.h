#pragma once

// Internal to the store: the process-wide network record. Readers copy under the shared lock;
// a writer changes and stores under the exclusive lock, so stores never overlap.

#include "config2.h"
#include "lazy_record.h"

namespace qel_common::config {

using Config2Global = GuardedRecord<Config2>;

// Loaded, its secrets opened (and a plain one sealed in the file) on first use; other first
// users wait.
Config2Global& config2_global();

} // namespace qel_common::config
