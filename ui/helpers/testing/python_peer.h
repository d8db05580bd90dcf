/*
 * Goes through two files in the temporary directory, one for the script and one for its input, and
 * reads the output back through a pipe. The failures it records are non-fatal, so the caller goes
 * on with whatever output was read, or with an empty text.
 */
#pragma once

// Runs a python3 script (Debian's) with a text on stdin and gives its stdout; a missing
// interpreter fails the test with the package to install.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace helpers::testing {

inline std::string runPython(const std::string& script, const std::string& input)
{
    const std::filesystem::path python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) {
        ADD_FAILURE() << "python3 is missing: install the Debian package python3";
        return {};
    }
    const auto dir = std::filesystem::temp_directory_path();
    // The process id keeps apart test programs that run side by side, the address of input keeps
    // apart calls with different inputs alive in one program.
    const auto stem =
        "helpers-peer-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(&input));
    const auto scriptFile = dir / (stem + ".py");
    const auto inputFile = dir / (stem + ".in");
    // Both streams are temporaries that close at the end of their statement, so the files are
    // complete before python3 starts.
    std::ofstream(scriptFile) << script;
    std::ofstream(inputFile, std::ios::binary) << input;
    const std::string command = python.string() + " " + scriptFile.string() + " < " + inputFile.string();
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        EXPECT_EQ(::pclose(pipe), 0) << "python3 failed";
    } else {
        ADD_FAILURE() << "could not run python3";
    }
    std::filesystem::remove(scriptFile);
    std::filesystem::remove(inputFile);
    return out;
}

} // namespace helpers::testing
