#pragma once

// A server program started by a test (a proxy, a TLS server) and stopped when the object goes:
// SIGTERM, then SIGKILL if it lingers. Its output goes to a log file in the test's scratch folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qel_common::testing {

class ServerProcess
{
public:
    ServerProcess(std::vector<std::string> argv, const std::filesystem::path& log_file);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Waits until the peer accepts TCP connections on host:port, or it exited (false).
    bool wait_for_port(const std::string& host, std::uint16_t port);
    bool running();
    std::string log() const;

private:
    pid_t pid_ = -1;
    std::filesystem::path log_file_;
};

// A port that was free a moment ago on the loopback address of the family.
std::uint16_t free_port(bool ipv6 = false);

} // namespace qel_common::testing
