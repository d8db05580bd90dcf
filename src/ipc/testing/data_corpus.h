#pragma once

// A corpus of messages that covers every kind of Data and every variant of every nested enum
// and key, for round trips, the Python peer and fuzz seeds.

#include "data.h"

#include <string>
#include <vector>

namespace libtarnwick::ipc::testing {

struct CorpusEntry
{
    std::string name;
    Data data;
};

std::vector<CorpusEntry> data_corpus();

} // namespace libtarnwick::ipc::testing
