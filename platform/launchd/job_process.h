#pragma once

// The processes of the launchctl stand-in's jobs: what a job file asks to run, starting it
// under the domain's uid, and telling whether it still runs.

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace launchd_standin {

// ProgramArguments and WorkingDirectory of an XML job file; no arguments when it has none.
struct JobSpec
{
    std::vector<std::string> arguments;
    std::string working_directory;
};
JobSpec read_job_spec(const std::filesystem::path& file);

// A started job: its pid and the kernel's start time of that pid, so a reused pid is not taken
// for the job.
struct JobProcess
{
    pid_t pid = 0;
    unsigned long long start_time = 0;
};

// Starts the arguments as a process of its own group under uid (no supplementary groups), with
// the product's "/Applications/..." paths taken below root, stdio on /dev/null and no other
// descriptor; returns once the program runs. A supervisor process of ours waits for it, so that a
// job that ends never lingers as a zombie.
std::optional<JobProcess> start_job(const JobSpec& spec, uid_t uid, const std::filesystem::path& root);

// The process still runs (exists, same start time, not a zombie).
bool job_running(const JobProcess& process);

// SIGKILL to the job's process group; returns once the job's process is reaped (after at most
// about ten seconds).
void kill_job(const JobProcess& process);

} // namespace launchd_standin
