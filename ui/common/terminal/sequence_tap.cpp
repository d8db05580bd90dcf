/*
 * Sorts terminal output into bytes for the sink and events, with a state machine that can stop
 * after any byte and go on in the next feed. feed() first completes a character cut by the
 * previous call, then feedChunk() runs step() over the chunk and hands on what the end state
 * allows. Plain text is not copied: m_spanStart marks the first byte of the chunk not yet handed
 * on. Escapes and CSIs collect in m_held and OSC strings in m_osc, since they may outlast the
 * chunk. finishCsi() and finishOsc() then choose between passing a sequence on and reporting it,
 * and modes are reported after the bytes that changed them.
 */
#include "sequence_tap.h"

#include "terminal_limits.h"

#include <cstring>
#include <utility>

namespace ui::terminal {

namespace {

constexpr char kEsc = 0x1b;
constexpr char kBel = 0x07;
constexpr char kCan = 0x18;
constexpr char kSub = 0x1a;
constexpr char kDel = 0x7f;

void pass(SequenceTap::Sink& sink, std::string_view bytes)
{
    // Callers hand over m_heldControls and spans without checking them, so empty ones are stopped
    // here.
    if (!bytes.empty()) {
        sink.passThrough(bytes);
    }
}

bool aborts(unsigned char c)
{
    return c == kCan || c == kSub;
}

// Splits "a;b;c" into its texts; no ";" at all means no parameters.
std::vector<std::string_view> splitParams(std::string_view rest)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        auto end = rest.find(';', start);
        out.push_back(rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return out;
        }
        start = end + 1;
    }
}

} // namespace

void SequenceTap::feed(std::string_view bytes, Sink& sink)
{
    // A tail is stored only in Ground, so with one pending the bytes below are read as text.
    if (m_utf8Tail.empty()) {
        feedChunk(bytes, sink);
        return;
    }
    // Complete the character the last feed ended in with this one's continuation bytes.
    std::size_t k = 0;
    // A character has at most four bytes, so with a tail of two at most two more are taken. The
    // count may still go past what the lead byte asks for; the surplus just travels along in
    // `joined`.
    while (k < bytes.size() && k + m_utf8Tail.size() < 4 && (static_cast<unsigned char>(bytes[k]) & 0xC0) == 0x80) {
        ++k;
    }
    // The member is emptied first because feedChunk() may store a new tail, as when this feed
    // brings only one of two missing bytes.
    std::string joined = std::exchange(m_utf8Tail, {});
    joined.append(bytes.substr(0, k));
    if (k < bytes.size() && incompleteUtf8Tail(joined) == joined.size()) {
        // It never completes: libvterm gets it with what follows, as it would have in one write.
        joined.append(bytes.substr(k));
        feedChunk(joined, sink);
        return;
    }
    // Here the character is complete, or this feed is used up and feedChunk() holds the longer
    // tail again.
    feedChunk(joined, sink);
    if (k < bytes.size()) {
        feedChunk(bytes.substr(k), sink);
    }
}

// The length of an incomplete UTF-8 sequence at the end of `text`, or 0.
std::size_t SequenceTap::incompleteUtf8Tail(std::string_view text)
{
    // Walks back over continuation bytes to the lead byte; three steps do, as a fourth byte would
    // complete the longest form. "a" E2 82 finds E2 at back 2, which needs 3, so 2 is returned;
    // with AC added it is found at back 3 and the result is 0.
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto b = static_cast<unsigned char>(text[text.size() - back]);
        if ((b & 0xC0) == 0x80) {
            continue;
        }
        // Bytes that can't start a character count as length 1, so they are never held.
        const std::size_t length = b >= 0xF0 && b <= 0xF7   ? 4
                                   : b >= 0xE0 && b <= 0xEF ? 3
                                   : b >= 0xC2 && b <= 0xDF ? 2
                                                            : 1;
        return length > back ? back : 0;
    }
    return 0;
}

void SequenceTap::feedChunk(std::string_view bytes, Sink& sink)
{
    // The start is an index into this chunk, so one left from an earlier chunk means nothing here.
    m_spanStart = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        // step() may return the same index, but then it has changed the state, so the loop still
        // moves on.
        i = step(bytes, i, sink);
    }
    switch (m_state) {
    case State::Ground: {
        // libvterm drops a character cut at the end of a write instead of carrying it over.
        const std::size_t tail = incompleteUtf8Tail(bytes.substr(m_spanStart));
        const std::size_t end = bytes.size() - tail;
        // A malformed sequence just before the held start would be dropped the same way, where
        // in one write it shows as one U+FFFD: it goes on as that.
        const std::size_t malformed = tail == 0 ? 0 : incompleteUtf8Tail(bytes.substr(m_spanStart, end - m_spanStart));
        // For "a" E2 E2 82 the tail is 2 and the lone E2 before it is malformed: "a" goes out,
        // then U+FFFD, and E2 82 waits for the next feed.
        flushSpan(bytes, end - malformed, sink);
        if (malformed != 0) {
            pass(sink, "\xef\xbf\xbd");
        }
        m_spanStart = end;
        m_utf8Tail.assign(bytes.substr(end));
        break;
    }
    // These two stream their bytes from the chunk instead of holding them, so the rest must go out
    // before the chunk is gone.
    case State::CsiOverlong:
    case State::Dcs:
        flushSpan(bytes, bytes.size(), sink);
        break;
    // The other states have their bytes in m_held or m_osc, or drop them. They set m_spanStart
    // again before text resumes, so its value doesn't matter until then.
    default:
        break;
    }
}

void SequenceTap::flushSpan(std::string_view bytes, std::size_t end, Sink& sink)
{
    if (end > m_spanStart) {
        pass(sink, bytes.substr(m_spanStart, end - m_spanStart));
    }
    // Moves on even when nothing was sent, so that no byte goes out twice.
    m_spanStart = end;
}

void SequenceTap::startEscape()
{
    m_state = State::Escape;
    m_held.assign(1, kEsc);
    // Controls of an abandoned sequence already went out inside m_held; kept here, they could be
    // sent a second time.
    m_heldControls.clear();
}

// ESC abandons a held sequence and starts another; CAN and SUB abort it. libvterm, given the
// same bytes, does the same.
bool SequenceTap::endsHeld(unsigned char c, std::size_t i, Sink& sink)
{
    if (c == kEsc) {
        // The unfinished bytes go out first, without effect on the modes: ESC "[?10" followed by
        // ESC "[3J" passes the first part and reports only the erase.
        pass(sink, m_held);
        startEscape();
        return true;
    }
    if (aborts(c)) {
        // The abort byte goes out with the held bytes, so the text span starts after it. In ESC
        // "[3" CAN "J" the "J" is plain text.
        m_held.push_back(char(c));
        releaseHeld(i + 1, sink);
        return true;
    }
    return false;
}

// `next` is the first byte of the chunk that is not in m_held: i + 1 if the current byte was
// appended, i if it is to be read again as text.
void SequenceTap::releaseHeld(std::size_t next, Sink& sink)
{
    pass(sink, m_held);
    m_state = State::Ground;
    m_spanStart = next;
}

std::size_t SequenceTap::step(std::string_view bytes, std::size_t i, Sink& sink)
{
    const auto c = static_cast<unsigned char>(bytes[i]);
    switch (m_state) {
    case State::Ground: {
        // Jumps over plain text in one go. Without an ESC the span stays open and feedChunk()
        // flushes it.
        const void* esc = std::memchr(bytes.data() + i, kEsc, bytes.size() - i);
        if (esc == nullptr) {
            return bytes.size();
        }
        const auto at = std::size_t(static_cast<const char*>(esc) - bytes.data());
        // Text before the ESC must be out before anything the sequence triggers.
        flushSpan(bytes, at, sink);
        startEscape();
        return at + 1;
    }
    case State::Escape: {
        // Looked up before `c` is added. After an intermediate the next final means something
        // else: the "P" of ESC "(P" opens no DCS, and the "c" of ESC "(c" resets nothing.
        const bool intermediates = m_held.find_first_of(" !\"#$%&'()*+,-./") != std::string::npos;
        if (endsHeld(c, i, sink)) {
            return i + 1;
        }
        if (c < 0x20 || c == kDel) {
            m_held.push_back(char(c));
            if (c != 0) {
                m_heldControls.push_back(char(c));
            }
        } else if (!intermediates && c == ']') {
            // The ESC in m_held is not sent, as the string is taken out whole; only controls that
            // came between ESC and "]" still have to act.
            pass(sink, m_heldControls);
            m_osc.clear();
            m_oscCodeKnown = false;
            m_oscIs52 = false;
            m_oscHead = 0;
            m_state = State::Osc;
        } else if (!intermediates && c == '[') {
            m_held.push_back(char(c));
            m_state = State::Csi;
        } else if (!intermediates && c == 'P') {
            m_held.push_back(char(c));
            // The introducer goes out at once and the body streams after it, so a DCS of any
            // length needs no buffer.
            pass(sink, m_held);
            m_state = State::Dcs;
            m_spanStart = i + 1;
        } else if (c >= 0x20 && c <= 0x2f) {
            m_held.push_back(char(c));
        } else if (c <= 0x7e) {
            m_held.push_back(char(c));
            // The bytes of ESC "c" go out before resetModes() reports the change.
            releaseHeld(i + 1, sink);
            if (!intermediates && c == 'c') {
                resetModes(sink);
            }
        } else {
            // A byte from 0x80 up is no part of an escape, so it is left for Ground to read as
            // text.
            releaseHeld(i, sink);
            return i;
        }
        return i + 1;
    }
    case State::Csi:
        if (endsHeld(c, i, sink)) {
            return i + 1;
        }
        // Parameters, intermediates and controls are only collected here; finishCsi() checks their
        // order once the final byte is in.
        if (c < 0x40 || c == kDel) {
            m_held.push_back(char(c));
            if (c < 0x20 && c != 0) {
                m_heldControls.push_back(char(c));
            }
            // Bounds m_held when no final byte comes. From here on the sequence streams through
            // unparsed and so changes no mode and reports nothing.
            if (m_held.size() > kCsiMaxLength) {
                pass(sink, m_held);
                m_state = State::CsiOverlong;
                m_spanStart = i + 1;
            }
        } else if (c <= 0x7e) {
            m_held.push_back(char(c));
            // Must run while m_held is whole, as it either passes or replaces the sequence.
            finishCsi(sink);
            m_state = State::Ground;
            m_spanStart = i + 1;
        } else {
            releaseHeld(i, sink);
            return i;
        }
        return i + 1;
    case State::CsiOverlong:
        if (c == kEsc) {
            flushSpan(bytes, i, sink);
            startEscape();
        } else if (aborts(c) || c >= 0x40) {
            // The span stays open, so the last byte of the sequence goes out with the text after
            // it.
            m_state = State::Ground;
        }
        return i + 1;
    case State::Osc:
    case State::OscDropped: {
        const bool dropped = m_state == State::OscDropped;
        std::size_t end = i;
        while (end < bytes.size()) {
            const auto b = static_cast<unsigned char>(bytes[end]);
            // NUL and DEL stop the run but not the string: they are skipped and the state stays,
            // so they never reach m_osc.
            if (b == kBel || b == kEsc || aborts(b) || b == 0 || b == kDel) {
                break;
            }
            ++end;
        }
        // Past its limit the string frees its buffer and is only followed to its end. m_oscIs52 is
        // kept, since finishOsc() needs it to report the loss.
        if (!dropped && end > i && !appendOsc(bytes.substr(i, end - i))) {
            m_osc.clear();
            m_osc.shrink_to_fit();
            m_state = State::OscDropped;
        }
        if (end == bytes.size()) {
            return end;
        }
        const auto t = static_cast<unsigned char>(bytes[end]);
        if (t == kBel) {
            // finishOsc() reads m_state to tell a dropped string from a kept one, so the state
            // changes only afterwards.
            finishOsc(sink);
            m_state = State::Ground;
            m_spanStart = end + 1;
        } else if (t == kEsc) {
            // Reads m_state again rather than `dropped`, because the run above may have just
            // pushed the string over its limit.
            m_state = m_state == State::OscDropped ? State::OscDroppedEscape : State::OscEscape;
        } else if (aborts(t)) {
            // CAN and SUB discard the string without an event and are swallowed themselves.
            m_osc.clear();
            m_state = State::Ground;
            m_spanStart = end + 1;
        }
        return end + 1;
    }
    case State::OscEscape:
    case State::OscDroppedEscape:
        if (c == '\\') {
            finishOsc(sink);
            m_state = State::Ground;
            m_spanStart = i + 1;
            return i + 1;
        }
        // Any other escape abandons the string, as libvterm does.
        m_osc.clear();
        // The ESC was already consumed, so it is put back into m_held and `c` is read again as the
        // byte after it.
        startEscape();
        return i;
    case State::Dcs: {
        std::size_t end = i;
        while (end < bytes.size()) {
            const auto b = static_cast<unsigned char>(bytes[end]);
            if (b == kBel || b == kEsc || aborts(b)) {
                break;
            }
            ++end;
        }
        if (end == bytes.size()) {
            return end;
        }
        // The ESC is kept back, as it may open a sequence the tap has to take out instead of
        // ending the DCS.
        if (bytes[end] == kEsc) {
            flushSpan(bytes, end, sink);
            m_state = State::DcsEscape;
        } else {
            m_state = State::Ground;
        }
        return end + 1;
    }
    case State::DcsEscape:
        if (c == '\\') {
            // The ESC may have come in an earlier chunk, so it is sent from the constant and the
            // span starts at the backslash.
            pass(sink, std::string_view(&kEsc, 1));
            m_state = State::Ground;
            m_spanStart = i;
            return i + 1;
        }
        startEscape();
        return i;
    }
    return i + 1;
}

// Fills m_osc in up to three stages: the code to its ";", for code 52 the selection to the next
// ";", then the rest under a limit. Each stage can be cut anywhere, so progress lives in members.
// False means the limit is passed and the string must be dropped.
bool SequenceTap::appendOsc(std::string_view run)
{
    while (!run.empty()) {
        if (!m_oscCodeKnown) {
            const auto semi = run.find(';');
            // Takes the ";" along, or at most one byte more than a head may have, which is enough
            // to see that the code is too long.
            const std::size_t take =
                std::min(semi == std::string_view::npos ? run.size() : semi + 1, kOsc52MaxHead + 1);
            m_osc.append(run.substr(0, take));
            run.remove_prefix(take);
            if (m_osc.back() == ';') {
                m_oscCodeKnown = true;
                m_oscIs52 = m_osc == "52;";
            } else if (m_osc.size() > kOsc52MaxHead) {
                m_oscCodeKnown = true;
            }
            continue;
        }
        // Finds where the payload of an OSC 52 starts, giving up once the head is too long.
        if (m_oscIs52 && m_oscHead == 0 && m_osc.size() <= kOsc52MaxHead) {
            const auto semi = run.find(';');
            const std::size_t room = kOsc52MaxHead + 1 - m_osc.size();
            const std::size_t take = std::min(semi == std::string_view::npos ? run.size() : semi + 1, room);
            m_osc.append(run.substr(0, take));
            run.remove_prefix(take);
            if (m_osc.back() == ';') {
                m_oscHead = m_osc.size();
            }
            continue;
        }
        // The head is not charged to the payload: "52;c;" is 5 bytes, so the limit is 5 +
        // kOsc52MaxPayload. If no second ";" came in time, the surplus selection counts against
        // the payload.
        const std::size_t limit =
            m_oscIs52 ? (m_oscHead != 0 ? m_oscHead : kOsc52MaxHead) + kOsc52MaxPayload : kOscMaxLength;
        if (m_osc.size() + run.size() > limit) {
            return false;
        }
        m_osc.append(run);
        return true;
    }
    // Reached when the run ended inside the code or head, before the limit above was applied.
    return m_osc.size() <= kOscMaxLength || m_oscIs52;
}

void SequenceTap::finishOsc(Sink& sink)
{
    if (m_state == State::OscDropped || m_state == State::OscDroppedEscape) {
        if (m_oscIs52) {
            sink.oversizedOsc52();
        }
        return;
    }
    const std::string_view osc = m_osc;
    const auto semi = osc.find(';');
    const std::string_view code = osc.substr(0, semi);
    if (code == "0" || code == "1" || code == "2") {
        std::string whole;
        whole.reserve(osc.size() + 4);
        // Rebuilt with ST whichever terminator came, since the original one is not stored. The 4
        // extra bytes are ESC "]" and ESC "\".
        whole.append("\x1b]").append(osc).append("\x1b\\");
        pass(sink, whole);
    } else {
        // The code and parameters are views into m_osc, so a sink must copy what it keeps; m_osc
        // is cleared right after the call.
        sink.privateOsc(code, semi == std::string_view::npos ? std::vector<std::string_view>{}
                                                             : splitParams(osc.substr(semi + 1)));
    }
    m_osc.clear();
}

void SequenceTap::finishCsi(Sink& sink)
{
    // m_held is ESC "[" ... final; NUL and DEL are ignored inside, C0 controls act in place.
    std::string leader;
    std::string intermediates;
    std::vector<long> params;
    // -1 marks a parameter left out: "1;;2" gives 1, -1, 2.
    long current = -1;
    bool inParams = false;
    bool subParam = false;
    bool wellFormed = true;
    const char final = m_held.back();
    for (std::size_t k = 2; k + 1 < m_held.size(); ++k) {
        const auto b = static_cast<unsigned char>(m_held[k]);
        if (b < 0x20 || b == kDel) {
            continue;
        }
        if (b >= 0x3c && b <= 0x3f && !inParams && intermediates.empty()) {
            leader.push_back(char(b));
        } else if (b >= '0' && b <= '9' && intermediates.empty()) {
            inParams = true;
            if (!subParam) {
                // The cap keeps a long run of digits from overflowing: 1'000'000 * 10 + 9 fits
                // even a 32-bit long.
                current = std::min<long>((current < 0 ? 0 : current) * 10 + (b - '0'), 1'000'000);
            }
        } else if ((b == ';' || b == ':') && intermediates.empty()) {
            inParams = true;
            if (b == ';') {
                params.push_back(current);
                current = -1;
                subParam = false;
            } else {
                // Digits after a ":" are skipped up to the next ";", so "4:3" counts as 4.
                subParam = true;
            }
        } else if (b >= 0x20 && b <= 0x2f) {
            intermediates.push_back(char(b));
        } else {
            // A byte out of order, such as a digit after an intermediate. The sequence is still
            // passed on but has no effect here.
            wellFormed = false;
        }
    }
    // The last parameter has no ";" after it. This also makes sure front() below has an element.
    params.push_back(current);
    // Only the first parameter is checked, so "3;1J" is taken out too.
    if (wellFormed && leader.empty() && intermediates.empty() && final == 'J' && params.front() == 3) {
        pass(sink, m_heldControls);
        sink.eraseScrollback();
        return;
    }
    pass(sink, m_held);
    if (!wellFormed) {
        return;
    }
    if (leader == "?" && intermediates.empty() && (final == 'h' || final == 'l')) {
        applyModes(final == 'h', params, sink);
    } else if (leader.empty() && intermediates == "!" && final == 'p') {
        resetModes(sink);
    }
}

void SequenceTap::applyModes(bool set, const std::vector<long>& params, Sink& sink)
{
    const TerminalModes before = m_modes;
    for (long p : params) {
        switch (p) {
        case 9:
        case 1000:
        case 1002:
        case 1003: {
            const MouseTracking mode = p == 9      ? MouseTracking::X10
                                       : p == 1000 ? MouseTracking::Click
                                       : p == 1002 ? MouseTracking::Drag
                                                   : MouseTracking::Any;
            // Resetting any tracking mode turns tracking off, whichever was set: 1003h then 1000l
            // ends at None. Encodings work the same way.
            m_modes.mouse = set ? mode : MouseTracking::None;
            break;
        }
        case 1005:
        case 1006:
        case 1015: {
            const MouseEncoding encoding = p == 1005   ? MouseEncoding::Utf8
                                           : p == 1006 ? MouseEncoding::Sgr
                                                       : MouseEncoding::Urxvt;
            m_modes.encoding = set ? encoding : MouseEncoding::Normal;
            break;
        }
        case 2004:
            m_modes.bracketedPaste = set;
            break;
        default:
            break;
        }
    }
    // Compared once after all parameters, so "?1000;1006h" gives one event with both changes, and
    // setting what is already set gives none.
    if (m_modes != before) {
        sink.modesChanged(m_modes);
    }
}

void SequenceTap::resetModes(Sink& sink)
{
    if (m_modes != TerminalModes{}) {
        // Updated before the call, so a sink that asks modes() sees the new values.
        m_modes = {};
        sink.modesChanged(m_modes);
    }
}

} // namespace ui::terminal
