/*
 * Builds the fixed palette and font settings that a TerminalView takes as its default options;
 * both functions return a fresh value and share no state.
 */
#include "terminal_theme.h"

namespace ui {

TerminalTheme terminalPageTheme()
{
    // Values read 0xAARRGGBB, and fromRgba keeps the alpha byte. The cursor is painted over
    // finished text, so its 0xAA alpha (about 67%) leaves the character readable.
    const auto argb = [](unsigned value) { return QColor::fromRgba(value); };
    TerminalTheme theme;
    theme.cursor = argb(0xAAAEAFAD);
    theme.selection = argb(0xAAAEAFAD);
    theme.foreground = argb(0xFFCCCCCC);
    theme.background = argb(0xFF1E1E1E);
    theme.ansi = {argb(0xFF000000), argb(0xFFCD3131), argb(0xFF0DBC79), argb(0xFFE5E510),
                  argb(0xFF2472C8), argb(0xFFBC3FBC), argb(0xFF11A8CD), argb(0xFFE5E5E5),
                  argb(0xFF666666), argb(0xFFF14C4C), argb(0xFF23D18B), argb(0xFFF5F543),
                  argb(0xFF3B8EEA), argb(0xFFD670D6), argb(0xFF29B8DB), argb(0xFFFFFFFF)};
    theme.searchHitBackground = argb(0xFFFFFF2B);
    theme.searchHitBackgroundCurrent = argb(0xFF31FF26);
    theme.searchHitForeground = argb(0xFF000000);
    return theme;
}

TerminalTextStyle terminalPageTextStyle()
{
    // A 13 px font at 1.2 gives 15.6, which the view rounds up to 16 px rows.
    return {{"monospace", "Menlo", "Monaco", "Consolas", "Liberation Mono", "Courier New", "Noto Sans Mono CJK SC",
             "Noto Sans Mono CJK TC", "Noto Sans Mono CJK KR", "Noto Sans Mono CJK JP", "Noto Sans Mono CJK HK",
             "Noto Color Emoji", "Noto Sans Symbols", "monospace", "sans-serif"},
            13,
            1.2};
}

} // namespace ui
