#pragma once

// A file picker that answers from a script and records what it was asked. An unscripted pick
// answers none, as a cancelled dialog does.

#include <file_picker.h>

#include <deque>
#include <string>
#include <vector>

namespace ui::testing {

class ScriptedFilePicker final : public FilePicker
{
public:
    struct Call
    {
        std::string kind; // "folder", "files" or "save"
        QString title;
        QString argument; // the start folder or the suggested name
    };

    // Each pick takes the next answer; none means cancelled.
    void script(std::optional<QStringList> answer) { m_answers.push_back(std::move(answer)); }

    Task<std::optional<QString>> pickFolder(QString title, QString start) override
    {
        calls.push_back({"folder", title, start});
        co_return first(next());
    }
    Task<std::optional<QStringList>> pickFiles(QString title) override
    {
        calls.push_back({"files", title, {}});
        co_return next();
    }
    Task<std::optional<QString>> pickSaveFile(QString title, QString suggestedName) override
    {
        calls.push_back({"save", title, suggestedName});
        co_return first(next());
    }

    std::vector<Call> calls;

private:
    std::optional<QStringList> next()
    {
        if (m_answers.empty()) {
            return std::nullopt;
        }
        auto answer = std::move(m_answers.front());
        m_answers.pop_front();
        return answer;
    }
    static std::optional<QString> first(const std::optional<QStringList>& answer)
    {
        if (!answer || answer->isEmpty()) {
            return std::nullopt;
        }
        return answer->first();
    }

    std::deque<std::optional<QStringList>> m_answers;
};

} // namespace ui::testing
