/*
 * Stands in for processor queries and child processes with answers held in memory, and supplies
 * material for tests that run a real child: a script writer and sample command outputs. The runner
 * starts nothing; it notes the request and looks the program up by its exact path, whatever the
 * arguments.
 */
#include "fake_system.h"

#include <fstream>
#include <sys/stat.h>

namespace qel_common::testing {

Result<std::uint32_t> FakeSystemInfo::sysctl_u32(std::string_view name)
{
    // One name is known; any other fails just as an unset physical_cpus does.
    if (name != "hw.physicalcpu" || !physical_cpus) {
        return make_error(ErrorKind::NotFound, "no such system control");
    }
    return *physical_cpus;
}

void FakeCommandRunner::answer(const std::filesystem::path& program, Result<std::string> output)
{
    std::lock_guard lock(mutex_);
    // A second answer for the same program replaces the first, and it serves every later run until
    // then.
    answers_.insert_or_assign(program, std::move(output));
}

std::vector<FakeCommandRunner::Run> FakeCommandRunner::runs() const
{
    std::lock_guard lock(mutex_);
    return runs_;
}

Result<std::string> FakeCommandRunner::run(const std::filesystem::path& program, const std::vector<std::string>& args,
                                           const platform::darwin::RunLimits& limits)
{
    std::lock_guard lock(mutex_);
    // Recorded before the lookup, so runs() also shows programs that could not be started. The
    // limits are only kept for inspection and not enforced.
    runs_.push_back({program, args, limits});
    if (auto it = answers_.find(program); it != answers_.end()) {
        return it->second;
    }
    return make_error(ErrorKind::NotFound, "cannot start " + program.string());
}

std::filesystem::path write_shell_script(const std::filesystem::path& dir, const std::string& name,
                                         const std::string& body)
{
    const auto path = dir / name;
    // The temporary stream closes at the end of this statement, so the script is fully written and
    // no longer open for writing when a test executes it.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // A newly created file has no execute bits, and without them the script could not be started
    // by its path.
    chmod(path.c_str(), 0755);
    return path;
}

const char* const kMacRouteOutput = "   route to: default\n"
                                    "destination: default\n"
                                    "       mask: default\n"
                                    "    gateway: 192.168.1.1\n"
                                    "   interface: en0\n"
                                    "      flags: <UP,GATEWAY,DONE,STATIC,PRCLONING,GLOBAL>\n"
                                    " recvpipe  sendpipe  ssthresh  rtt,msec    rttvar  hmtu     mtu     expire\n"
                                    "       0         0         0         0         0         0      1500         0 \n";

// The device must stay the same en0 that kMacRouteOutput gives as its interface, or the two
// outputs no longer describe one machine.
const char* const kMacNetworksetupOutput = "Ethernet Address: a4:83:e7:12:34:56 (Device: en0)\n";

} // namespace qel_common::testing
