#pragma once

// One message as the chat component shows it: plain text, never markup.

#include <QString>

#include <cstdint>

namespace ui {

struct ChatViewMessage
{
    QString text;
    QString authorId;
    // Milliseconds since the epoch; shown in local time.
    std::int64_t createdAtMs = 0;
};

} // namespace ui
