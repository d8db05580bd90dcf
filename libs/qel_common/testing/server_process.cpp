/*
 * Runs an external program as a child process tied to the life of one object, and finds loopback
 * ports for such programs. The constructor forks and execs with output sent to the log file,
 * wait_for_port polls until a TCP connect succeeds, and the destructor stops and reaps the child.
 * The methods share pid_: running() resets it to -1 once it has reaped the child, so that a pid
 * the system may reuse is not signalled or waited for again.
 */
#include "server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace qel_common::testing {

ServerProcess::ServerProcess(std::vector<std::string> argv, const std::filesystem::path& log_file)
    : log_file_(log_file)
{
    // A failed fork leaves pid_ at -1, which running() and the destructor treat as no child.
    pid_ = fork();
    if (pid_ == 0) {
        const int out = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) {
            dup2(null, 0);
        }
        // The pointers lead into argv's own strings. execv searches no PATH, so argv must not be
        // empty and its first entry must be the program's path.
        std::vector<char*> args;
        for (auto& a : argv) {
            args.push_back(a.data());
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv failed. _exit skips the exit handlers and the stdio buffers
        // inherited from the parent.
        _exit(127);
    }
}

ServerProcess::~ServerProcess()
{
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    // 200 polls of 10 ms leave about 2 s for a clean exit before SIGKILL.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            return;
        }
        poll(nullptr, 0, 10);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

bool ServerProcess::running()
{
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

bool ServerProcess::wait_for_port(const std::string& host, std::uint16_t port)
{
    // The host must be a numeric address without brackets, since inet_pton resolves no names.
    const bool ipv6 = host.find(':') != std::string::npos;
    // Peers start within a few hundred milliseconds; this only waits for that start.
    for (int i = 0; i < 1000; ++i) {
        if (!running()) {
            return false;
        }
        const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int rc = -1;
        if (ipv6) {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_port = htons(port);
            inet_pton(AF_INET6, host.c_str(), &address.sin6_addr);
            rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        } else {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            inet_pton(AF_INET, host.c_str(), &address.sin_addr);
            rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        ::close(fd);
        if (rc == 0) {
            return true;
        }
        poll(nullptr, 0, 10);
    }
    return false;
}

std::string ServerProcess::log() const
{
    std::ifstream in(log_file_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::uint16_t free_port(bool ipv6)
{
    // The port stays 0 in the zeroed storage, so bind lets the kernel choose one and getsockname
    // writes it back.
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (ipv6) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_addr = in6addr_loopback;
        length = sizeof(sockaddr_in6);
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(sockaddr_in);
    }
    ::bind(fd, reinterpret_cast<sockaddr*>(&storage), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
    ::close(fd);
    return ipv6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port)
                : ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
}

} // namespace qel_common::testing
