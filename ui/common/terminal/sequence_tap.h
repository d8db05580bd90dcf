#pragma once

// A pre-parser in front of libvterm. It takes out every OSC string (libvterm would cut them at
// 64 bytes), catches CSI 3 J (which libvterm ignores) and tracks the mouse, report-encoding and
// bracketed-paste modes (libvterm exposes none of them). Everything else passes on byte for
// byte, in stream order: the bytes before a sequence reach libvterm before its effect applies.
// Sequences may be split anywhere across feeds. In UTF-8 mode libvterm honours no 8-bit
// introducers, so neither does the tap.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui::terminal {

enum class MouseTracking
{
    None,
    X10,   // 9
    Click, // 1000
    Drag,  // 1002
    Any,   // 1003
};

enum class MouseEncoding
{
    Normal,
    Utf8,  // 1005
    Sgr,   // 1006
    Urxvt, // 1015
};

struct TerminalModes
{
    MouseTracking mouse = MouseTracking::None;
    MouseEncoding encoding = MouseEncoding::Normal;
    bool bracketedPaste = false;
    bool operator==(const TerminalModes&) const = default;
};

class SequenceTap
{
public:
    class Sink
    {
    public:
        virtual ~Sink() = default;
        // Bytes for libvterm.
        virtual void passThrough(std::string_view bytes) = 0;
        // An OSC string other than a title: the code is the text before the first ";", the
        // parameters the ";"-separated rest (none without a ";").
        virtual void privateOsc(std::string_view code, const std::vector<std::string_view>& params) = 0;
        // An OSC 52 string past its bound, consumed to its terminator and dropped.
        virtual void oversizedOsc52() = 0;
        virtual void eraseScrollback() = 0;
        virtual void modesChanged(const TerminalModes& modes) = 0;
    };

    void feed(std::string_view bytes, Sink& sink);
    const TerminalModes& modes() const { return m_modes; }

private:
    enum class State : std::uint8_t
    {
        Ground,
        Escape,
        Csi,
        CsiOverlong,
        Osc,
        OscEscape,
        OscDropped,
        OscDroppedEscape,
        Dcs,
        DcsEscape,
    };

    void feedChunk(std::string_view bytes, Sink& sink);
    static std::size_t incompleteUtf8Tail(std::string_view text);
    // Returns the index to go on from (the byte at `i` may be read again in a new state).
    std::size_t step(std::string_view bytes, std::size_t i, Sink& sink);
    void flushSpan(std::string_view bytes, std::size_t end, Sink& sink);
    void startEscape();
    bool endsHeld(unsigned char c, std::size_t i, Sink& sink);
    void releaseHeld(std::size_t next, Sink& sink);
    void finishCsi(Sink& sink);
    void finishOsc(Sink& sink);
    bool appendOsc(std::string_view run);
    void applyModes(bool set, const std::vector<long>& params, Sink& sink);
    void resetModes(Sink& sink);

    State m_state = State::Ground;
    TerminalModes m_modes;
    // Bytes of the current feed not yet handed on.
    std::size_t m_spanStart = 0;
    // A sequence held until it is known whole (escape, CSI).
    std::string m_held;
    // C0 controls inside a held escape or CSI: libvterm acts on them in place.
    std::string m_heldControls;
    std::string m_osc;
    // The start of a character the last feed ended in, held for the next one.
    std::string m_utf8Tail;
    bool m_oscIs52 = false;
    bool m_oscCodeKnown = false;
    std::size_t m_oscHead = 0;
};

} // namespace ui::terminal
