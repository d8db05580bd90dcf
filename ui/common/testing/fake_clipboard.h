#pragma once

// A clipboard that keeps its text in memory, counts writes, and can refuse them.

#include <clipboard.h>

namespace ui::testing {

class FakeClipboard final : public Clipboard
{
public:
    QString text() const override { return m_text; }
    void setText(const QString& text) override
    {
        m_text = text;
        ++writes;
    }

    // Refuses every trySetText while set.
    bool failing = false;
    bool trySetText(const QString& text) override
    {
        if (failing) {
            return false;
        }
        setText(text);
        return true;
    }
    int writes = 0;

private:
    QString m_text;
};

} // namespace ui::testing
