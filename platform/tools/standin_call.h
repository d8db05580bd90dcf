#pragma once

// What every tool stand-in does before its work: find the system root it records under (the
// first line of "tools.root" beside the program, since the update script runs the tools with
// PATH as its only environment) and append the call to <root>/var/log/<tool>.jsonl.

#include <filesystem>
#include <optional>
#include <string_view>

namespace standin {

// The root named by tools.root beside /proc/self/exe; none when the file is missing or does not
// hold an absolute path.
std::optional<std::filesystem::path> system_root();

// One JSON line {"argv": [...], "time": ms}; invalid UTF-8 is recorded with replacement characters.
void record_call(const std::filesystem::path& root, std::string_view tool, int argc, char** argv);

// Both of the above; prints "<tool>: no system root in tools.root beside the program" and gives
// none when there is no root.
std::optional<std::filesystem::path> start_call(std::string_view tool, int argc, char** argv);

} // namespace standin
