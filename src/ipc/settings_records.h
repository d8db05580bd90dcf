#pragma once

// The settings records that travel in SyncConfig, Socks and SocksWs, exactly as the store holds
// them. They carry key pair, password storage and salt: no printer, no formatter.

#include "config/config.h"
#include "config/config2.h"

namespace libtarnwick::ipc {

using qel_common::config::Config;
using qel_common::config::Config2;
using qel_common::config::KeyPair;
using qel_common::config::Socks5Server;

} // namespace libtarnwick::ipc
