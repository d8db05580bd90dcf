/*
 * Writes the device list as compact JSON by hand and reads it back through the event interface of
 * nlohmann::json. For reading, the parser calls a ListReader for each value and bracket; the
 * reader asks next() where the value belongs, stores it in the device under construction, and
 * moves that device to the result when its object or array closes with all five values filled. A
 * handler that returns false stops the parse, so one bad element refuses the whole list. The order
 * hwid, time, id, name, platform is shared by the enums, the name table and the array form, and
 * must change in all of them together.
 */
#include "trusted_device_json.h"

#include "utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace qel_common::config {
namespace {

void append_json_string(std::string& out, std::string_view text)
{
    // Declared outside the branch because `text` points into it for the rest of the function.
    std::string lossy;
    if (!utf8::is_valid(text)) {
        lossy = utf8::to_lossy(text);
        text = lossy;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        // Characters that need no escape are copied a run at a time.
        out.append(text.data() + run, i - run);
        // The next run starts after the escaped character, so the character itself is never copied
        // raw.
        run = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

// "0" to "255": a byte is written by one append.
struct ByteText
{
    char digits[3];
    std::uint8_t size;
};

// Built at compile time without leading zeros. 205 gives '2' (205 / 100), '0' (20 % 10) and '5',
// size 3; 7 skips both branches and gives '7', size 1. The digits have no terminator, so `size`
// must go with them.
constexpr auto kByteTexts = [] {
    std::array<ByteText, 256> texts{};
    for (unsigned b = 0; b < texts.size(); ++b) {
        auto& text = texts[b];
        if (b >= 100) {
            text.digits[text.size++] = static_cast<char>('0' + b / 100);
        }
        if (b >= 10) {
            text.digits[text.size++] = static_cast<char>('0' + b / 10 % 10);
        }
        text.digits[text.size++] = static_cast<char>('0' + b % 10);
    }
    return texts;
}();

template <class Integer>
void append_integer(std::string& out, Integer value)
{
    // The longest 64-bit value, the signed minimum, takes 20 characters, so the conversion cannot
    // run out of room and its error code is not looked at.
    std::array<char, 24> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

// The first five values are indexes into kFieldNames and are cast to Target by number, so all
// three must keep the same order.
enum class Field
{
    Hwid,
    Time,
    Id,
    Name,
    Platform,
    Unknown,
};

constexpr std::array<std::string_view, 5> kFieldNames = {"hwid", "time", "id", "name", "platform"};

Field field_of(std::string_view key)
{
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
        if (kFieldNames[i] == key) {
            return static_cast<Field>(i);
        }
    }
    return Field::Unknown;
}

// Reads the list in one pass over the text with no document tree. Plain parsing would keep the
// last of two equal member names silently; here any object holding a name twice fails, at any
// depth, so the verdict matches a reader that refuses duplicates everywhere.
class ListReader final : public nlohmann::json_sax<nlohmann::json>
{
public:
    std::vector<TrustedDevice> devices;

    // No member of a device takes a null, a boolean or a fraction, so these pass only inside a
    // skipped member. A number written as 1.0 comes as a float and is refused even where 1 would
    // do.
    bool null() override { return next() == Target::Skip; }
    bool boolean(bool) override { return next() == Target::Skip; }
    bool number_float(number_float_t, const string_t&) override { return next() == Target::Skip; }
    bool binary(binary_t&) override { return false; }

    bool number_integer(number_integer_t value) override
    {
        switch (next()) {
        case Target::Skip:
            return true;
        case Target::Time:
            device_.time = value;
            return filled();
        case Target::HwidByte:
            // A byte is not counted as filled: the hwid array counts once, when it closes.
            if (value < 0 || value > 255) {
                return false;
            }
            device_.hwid.push_back(static_cast<std::uint8_t>(value));
            return true;
        default:
            return false;
        }
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        // The parser reports non-negative integers here and negative ones to number_integer. A
        // value above 9223372036854775807 would turn negative in the cast, so it is accepted only
        // where it is skipped.
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            return next() == Target::Skip;
        }
        return number_integer(static_cast<number_integer_t>(value));
    }
    bool string(string_t& value) override
    {
        switch (next()) {
        case Target::Skip:
            return true;
        case Target::Hwid:
            device_.hwid.assign(value.begin(), value.end());
            return filled();
        case Target::Id:
            device_.id = std::move(value);
            return filled();
        case Target::Name:
            device_.name = std::move(value);
            return filled();
        case Target::Platform:
            device_.platform = std::move(value);
            return filled();
        default:
            return false;
        }
    }

    bool start_object(std::size_t) override
    {
        const auto target = next();
        if (target == Target::Skip) {
            // A skipped object gets no frame, only a deeper count, but its names are still
            // recorded below so that duplicates inside it are found.
            ++skip_depth_;
        } else if (target == Target::Element) {
            device_ = TrustedDevice{};
            frames_.push_back({Frame::Object});
        } else {
            return false;
        }
        object_starts_.push_back(keys_.size());
        return true;
    }
    bool key(string_t& name) override
    {
        // Objects hold a handful of names: a linear search beats a tree and allocates nothing.
        const auto first = keys_.begin() + static_cast<std::ptrdiff_t>(object_starts_.back());
        // The search begins at this object's own first name, so an inner object may repeat a name
        // of an outer one.
        if (std::find(first, keys_.end(), name) != keys_.end()) {
            return false;
        }
        keys_.push_back(name);
        // With nothing being skipped, the innermost frame is the element's object, since no other
        // object gets a frame.
        if (skip_depth_ == 0) {
            frames_.back().member = field_of(name);
        }
        return true;
    }
    bool end_object() override
    {
        // Drops this object's names so that the next one can use them again. In {"x":{"k":1}} the
        // inner object starts at 1, and closing it cuts the list back to "x".
        keys_.resize(object_starts_.back());
        object_starts_.pop_back();
        if (skip_depth_ > 0) {
            --skip_depth_;
            return true;
        }
        return finish_element();
    }
    bool start_array(std::size_t) override
    {
        // Only the first array at the top becomes the list. Any other value arriving with no frame
        // open is refused by next().
        if (frames_.empty() && !started_) {
            started_ = true;
            frames_.push_back({Frame::List});
            return true;
        }
        switch (next()) {
        case Target::Skip:
            ++skip_depth_;
            return true;
        case Target::Element:
            device_ = TrustedDevice{};
            frames_.push_back({Frame::Tuple});
            return true;
        case Target::Hwid:
            device_.hwid.clear();
            frames_.push_back({Frame::Hwid});
            return true;
        default:
            return false;
        }
    }
    bool end_array() override
    {
        if (skip_depth_ > 0) {
            --skip_depth_;
            return true;
        }
        switch (frames_.back().kind) {
        case Frame::Hwid:
            // The hwid frame must go first, so that filled() counts on the element's frame beneath
            // it.
            frames_.pop_back();
            return filled();
        case Frame::Tuple:
            return finish_element();
        default:
            frames_.pop_back();
            return true;
        }
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // The first five values match Field by number, and also the positions in the array form,
    // because next() casts from both.
    enum class Target
    {
        Hwid,
        Time,
        Id,
        Name,
        Platform,
        HwidByte,
        Element,
        Skip,
        Refused,
    };

    struct Frame
    {
        enum Kind
        {
            List,
            Object,
            Tuple,
            Hwid,
        } kind;
        // Object: the member whose value comes next.
        Field member = Field::Unknown;
        // Members or positions filled.
        int filled = 0;
    };

    // Where the value that arrives now belongs.
    Target next() const
    {
        if (skip_depth_ > 0) {
            return Target::Skip;
        }
        if (frames_.empty()) {
            return Target::Refused;
        }
        const auto& frame = frames_.back();
        switch (frame.kind) {
        case Frame::List:
            return Target::Element;
        case Frame::Object:
            // An unknown name leads to Skip, whatever type its value has.
            return frame.member == Field::Unknown ? Target::Skip : static_cast<Target>(frame.member);
        case Frame::Tuple:
            // The count of values taken is the position of the next one: 0 is hwid, 4 is platform,
            // and a sixth value is refused.
            return frame.filled < 5 ? static_cast<Target>(frame.filled) : Target::Refused;
        case Frame::Hwid:
            return Target::HwidByte;
        }
        return Target::Refused;
    }

    // Returns true so that a handler can end with it and let the parse go on.
    bool filled()
    {
        ++frames_.back().filled;
        return true;
    }

    bool finish_element()
    {
        // key() refuses a repeated name, so a count of five in an object means five different
        // members, with none missing.
        const bool complete = frames_.back().filled == 5;
        frames_.pop_back();
        if (complete) {
            devices.push_back(std::move(device_));
        }
        return complete;
    }

    std::vector<Frame> frames_;
    // The names of every open object, one after the other; each object's start in it.
    std::vector<std::string> keys_;
    std::vector<std::size_t> object_starts_;
    // Open objects and arrays inside a skipped member, counted together; at 0 values go to the
    // frames again.
    std::size_t skip_depth_ = 0;
    bool started_ = false;
    TrustedDevice device_;
};

} // namespace

bool is_trusted_device_expired(const TrustedDevice& device, std::int64_t now_ms)
{
    // The limit is computed from the clock and never from `time`. With now_ms 1767225600000 it is
    // 1759449600000: a device with that time is kept, one with 1759449599999 is expired.
    return device.time < std::max<std::int64_t>(now_ms, 0) - kTrustedDeviceValidityMs;
}

std::string write_trusted_devices_json(const std::vector<TrustedDevice>& devices)
{
    std::string out = "[";
    // Most entries take 100 to 250 bytes.
    out.reserve(2 + devices.size() * 160);
    for (const auto& device : devices) {
        // Only the opening bracket is there before the first device, so a longer text means that a
        // comma is due.
        if (out.size() > 1) {
            out += ',';
        }
        out += "{\"hwid\":[";
        for (std::size_t i = 0; i < device.hwid.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            out.append(kByteTexts[device.hwid[i]].digits, kByteTexts[device.hwid[i]].size);
        }
        out += "],\"time\":";
        append_integer(out, device.time);
        out += ",\"id\":";
        append_json_string(out, device.id);
        out += ",\"name\":";
        append_json_string(out, device.name);
        out += ",\"platform\":";
        append_json_string(out, device.platform);
        out += '}';
    }
    out += ']';
    return out;
}

std::optional<std::vector<TrustedDevice>> read_trusted_devices_json(std::string_view text)
{
    ListReader reader;
    // Strict: nothing but white space may follow the list.
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json, true)) {
        return std::nullopt;
    }
    // A member of a local object is not moved implicitly; without std::move the list would be
    // copied.
    return std::move(reader.devices);
}

} // namespace qel_common::config
