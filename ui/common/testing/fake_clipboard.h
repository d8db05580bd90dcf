#pragma once

// A clipboard that keeps its text in memory and counts writes.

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

    int writes = 0;

private:
    QString m_text;
};

} // namespace ui::testing
