// Prints the device's identity and paths from the current HOME: what ./run shows until the
// daemon serves its IPC channel.

#include "config/config.h"
#include "config/settings_paths.h"
#include "log.h"
#include "password_security/base64.h"

#include <spdlog/sinks/stdout_color_sinks.h>

#include <cstdio>
#include <string>

namespace {

// A new key pair is stored by a background thread; the file must hold it before we exit.
constexpr auto kKeyPairStoreWait = std::chrono::seconds{10};

void print(const char* label, const std::string& value)
{
    std::printf("%s: %s\n", label, value.c_str());
}

} // namespace

int main()
{
    namespace config = qel_common::config;
    qel_common::log::add_sink(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    qel_common::log::set_default_level(qel_common::log::Level::Info);

    print("device id", config::get_id());
    const auto pair = config::get_key_pair();
    print("public key", qel_common::password_security::base64_encode(pair.public_key.data(), pair.public_key.size()));
    print("settings directory", config::config_dir("").string());
    print("identity file", config::config_file_path("").string());
    print("network file", config::config_file_path("2").string());
    print("local file", config::config_file_path("_local").string());
    print("log directory", config::log_dir().string());
    print("ipc socket _service", config::ipc_socket_path("_service"));
    print("ipc socket main", config::ipc_socket_path(""));
    std::fflush(stdout);

    if (!config::wait_for_key_pair_stores(kKeyPairStoreWait)) {
        qel_common::log::error("service", "the key pair was not stored in time");
        return 1;
    }
    return 0;
}
