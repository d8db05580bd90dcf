#pragma once

// The benchmarks' messages and their nlohmann-json counterparts: the same JSON form built with
// ordered_json, and read back into our structs by key, whatever the order of the keys.

#include "data.h"

#include <nlohmann/json.hpp>

namespace libtarnwick::ipc::testing {

using OrderedJson = nlohmann::ordered_json;

// A settings sync of about 3 KB, as a user's process sends it to root.
Data realistic_sync_config();
// A login of a remote peer with every field set.
Data realistic_login();

OrderedJson sync_json(const Data& data);
Data sync_from_json(const OrderedJson& json);
Data login_from_json(const OrderedJson& json);
OrderedJson small_json(const Data& data);
Data small_from_json(const OrderedJson& json);

} // namespace libtarnwick::ipc::testing
