#pragma once

// Locating the independent programs tests compare against. A missing peer is a test failure
// that names the Debian or npm package to install, never a silent skip.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qel_common::testing {

// Debian's python3 by absolute path: the first python3 on this machine's PATH may be another one.
inline constexpr std::string_view kDebianPython = "/usr/bin/python3";

// Empty when present, else the failure message naming the package.
std::string missing_program(const std::filesystem::path& program, std::string_view package);

// The repository root and build tree, from the environment ctest sets.
std::filesystem::path source_dir();
std::filesystem::path binary_dir();

struct CommandOutput
{
    int exit_code = -1;
    std::string out;
};

// In a forked child: runs argv (argv[0] a path, no shell), or exits with 127.
[[noreturn]] void exec_or_exit(const std::vector<std::string>& argv);

// Lets other uids reach a test's system root: its folders up to the temporary folder become
// 0755, its tmp/ 1777 (sticky, as /tmp). Then installs Debian's python3 as the application's
// executable, <root>/Applications/Varno.app/Contents/MacOS/Varno, which peer checks admit, and
// returns that path (run it with PYTHONHOME=/usr).
std::filesystem::path open_root_and_install_interpreter(const std::filesystem::path& root);

// Runs argv (no shell) with `input` on stdin, capturing stdout; stderr passes through.
CommandOutput run_command(const std::vector<std::string>& argv, std::string_view input = {});

// The first executable `program` on PATH; "" when there is none.
std::string find_on_path(std::string_view program);

// The tweetnacl peer (testing/peers/secretbox.js): empty when node and tweetnacl are present,
// else the failure message naming what to install.
std::string missing_secretbox_peer();
// One JSON request to it (see secretbox.js); its reply on stdout.
CommandOutput run_secretbox_peer(std::string_view request);

} // namespace qel_common::testing
