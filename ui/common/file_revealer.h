#pragma once

// Showing received files in the system file manager. The command is an argument list, never a
// shell line, so a file name is never read as shell syntax. Tests put a recording revealer in
// the system's place.

#include <ui_instance.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {

class FileRevealer
{
public:
    virtual ~FileRevealer() = default;

    // With exactly one target ["open", "-R", target] (the file selected in its folder), otherwise
    // ["open", dir].
    static std::vector<std::string> command(const std::vector<std::string>& targets, const std::string& dir);

    // Started without waiting for it.
    virtual void reveal(const std::vector<std::string>& targets, const std::string& dir) = 0;
};

// What the instance reveals with: the system's until a test sets another.
FileRevealer& fileRevealer(UiInstance& instance);
void setFileRevealer(UiInstance& instance, std::shared_ptr<FileRevealer> revealer);

// Records the command of each reveal.
class RecordingFileRevealer final : public FileRevealer
{
public:
    void reveal(const std::vector<std::string>& targets, const std::string& dir) override
    {
        commands.push_back(command(targets, dir));
    }

    std::vector<std::vector<std::string>> commands;
};

} // namespace ui
