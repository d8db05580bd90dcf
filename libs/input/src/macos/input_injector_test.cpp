#include "event_synthesis.h"
#include "input_injector.h"
#include "virtual_keycodes.h"

#include "input_sources.h"
#include "log_capture.h"

#include <gtest/gtest.h>

namespace cg = platform::frameworks::cg;
namespace carbon = platform::frameworks::carbon;
namespace events = platform::frameworks::cg::events;
using namespace input::macos;
using input::Key;
using input::KeyName;

namespace {

// Passing nullopt for either part gives a source that lacks it, which is how the fallback cases
// are made.
std::shared_ptr<const carbon::InputSource> source(std::optional<std::vector<std::uint8_t>> data,
                                                  std::optional<std::string> id)
{
    return std::make_shared<carbon::InputSource>(carbon::InputSource{std::move(data), std::move(id)});
}

// Inside the fixture its own name hides the injector type, hence the qualified name on injector_.
// That member is initialised with the fixture object, so it is created before SetUp runs the
// resets.
class InputInjector : public ::testing::Test
{
protected:
    void SetUp() override
    {
        carbon::layouts::reset();
        events::reset();
    }
    void TearDown() override
    {
        // The injector owns an event source, so it has to go before the counts are read or
        // live_sources would still include it.
        injector_.reset();
        EXPECT_EQ(events::live_sources(), 0u);
        EXPECT_EQ(events::live_events(), 0u);
    }
    void use_layout(std::vector<std::uint8_t> data, std::string id)
    {
        // The same source fills all three slots, so the result does not depend on which one the
        // lookup consults.
        auto s = source(std::move(data), std::move(id));
        carbon::layouts::set_sources(s, s, s);
    }

    std::unique_ptr<input::macos::InputInjector> injector_ = input_injector_new();
};

TEST_F(InputInjector, CharactersThroughTheLayoutOrTheFixedTable)
{
    struct Case
    {
        const char* name;
        bool french;
        char32_t character;
        std::uint16_t code;
    };
    // With the French layout the unshifted 2 key types e acute, so a digit found at its usual code
    // must come from the fixed table. Upper case A gives 0xFFFF because a map holds only what keys
    // type without modifiers.
    const Case cases[] = {
        {"digits bypass the layout", true, U'7', 0x1A},
        {"only the keypad types an unshifted asterisk", false, U'*', 0x43},
        {"no unshifted upper case", false, U'A', 0xFFFF},
        {"French a is on the Q key", true, U'a', kvk::Q},
        {"French e acute", true, U'\u00e9', kvk::Digit2},
        {"minus bypasses the layout", true, U'-', kvk::Minus},
        {"outside the fixed range", false, U'\u00e9', 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one injector, so the two layouts need different ids; under a common id
        // the second would be answered from the first one's map.
        use_layout(c.french ? carbon::layouts::french() : carbon::layouts::us_ansi(),
                   c.french ? "com.apple.keylayout.French" : "com.apple.keylayout.US");
        EXPECT_EQ(key_to_keycode(*injector_, Key::layout(c.character)), c.code);
    }
}

TEST_F(InputInjector, MissingLayoutDataOrIdFallsBackToTheUsTable)
{
    struct Case
    {
        const char* name;
        std::shared_ptr<const carbon::InputSource> first, second, third;
        std::uint16_t code_of_a;
    };
    const auto french = carbon::layouts::french();
    // The slots are tried in order and the first source with data decides. French data puts a on Q
    // (0x0C), so getting kvk::A (0x00) shows that the US table answered. The last three rows have
    // usable data but no usable id, and that alone is enough to fall back.
    const Case cases[] = {
        {"no source has layout data", source(std::nullopt, "x"), nullptr, source(std::nullopt, "y"), kvk::A},
        {"the first with data is used", source(std::nullopt, "x"), nullptr, source(french, "fr"), kvk::Q},
        {"no id", source(french, std::nullopt), nullptr, nullptr, kvk::A},
        {"an id that is not UTF-8", source(french, "fr\xff"), nullptr, nullptr, kvk::A},
        {"an id too long for its buffer", source(french, std::string(256, 'f')), nullptr, nullptr, kvk::A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        carbon::layouts::set_sources(c.first, c.second, c.third);
        EXPECT_EQ(char_to_keycode(*injector_, U'a'), c.code_of_a);
    }
}

TEST_F(InputInjector, EachLayoutIsTranslatedOnceIn128Steps)
{
    qel_common::testing::LogCapture logs;
    use_layout(carbon::layouts::us_ansi(), "us");
    char_to_keycode(*injector_, U'a');
    // The second lookup is served from the cached map, so the count stays at one pass over the
    // codes 0 to 127.
    char_to_keycode(*injector_, U'b');
    EXPECT_EQ(carbon::layouts::translations(), 128u);
    use_layout(carbon::layouts::french(), "fr");
    char_to_keycode(*injector_, U'a');
    // US data under the id already used for French: the lookup still answers Q and translates
    // nothing, leaving the total at 2 x 128 = 256.
    use_layout(carbon::layouts::us_ansi(), "fr");
    EXPECT_EQ(char_to_keycode(*injector_, U'a'), kvk::Q) << "a layout keeps its first map under its id";
    EXPECT_EQ(carbon::layouts::translations(), 256u);
    EXPECT_EQ(logs.count("Create keyboard map for us"), 1u);
    EXPECT_EQ(logs.count("Create keyboard map for fr"), 1u);
}

TEST_F(InputInjector, LaterCodesWinACharacterAndInvalidTextIsSkipped)
{
    // Codes 1 and 5 both type x, and 5 wins. Code 6 is a lone high surrogate; code 7 starts with a
    // lone low one, so its y is dropped with it. The pair D83D DE00 on code 8 decodes to the
    // single character U+1F600.
    const auto layout =
        carbon::layouts::from_texts({{1, u"x"}, {5, u"x"}, {6, u"\xD800"}, {7, u"\xDC00y"}, {8, u"\xD83D\xDE00"}});
    const LayoutKeymap map = build_layout_keymap(layout, "test");
    EXPECT_EQ(map, (LayoutKeymap{{U'x', 5}, {U'\U0001F600', 8}}));
}

TEST_F(InputInjector, NamedKeys)
{
    // Backspace maps to the code named Delete (0x33), while Delete maps to forward delete (0x75).
    // Insert has no code here, although event synthesis below sends Help for it. Numpad7 and
    // Numpad8 are 0x59 and 0x5B, across the gap in the keypad codes.
    const std::pair<Key, std::uint16_t> cases[] = {
        {Key::raw(0x7A), 0x7A},         {KeyName::Clear, 0x47},      {KeyName::NumLock, 0x47},
        {KeyName::Snapshot, 0x69},      {KeyName::Insert, 0xFFFF},   {KeyName::Alt, kvk::Option},
        {KeyName::Super, kvk::Command}, {KeyName::RWin, 0x36},       {KeyName::Backspace, kvk::Delete},
        {KeyName::Delete, 0x75},        {KeyName::Numpad8, 0x5B},    {KeyName::Numpad7, 0x59},
        {KeyName::F11, 0x67},           {KeyName::RightAlt, 0x3D},   {KeyName::NumpadEnter, 0x4C},
        {KeyName::Apps, 0xFFFF},        {KeyName::VolumeDown, 0x49},
    };
    for (const auto& [key, code] : cases) {
        EXPECT_EQ(key_to_keycode(*injector_, key), code) << input::to_text(key);
    }
}

TEST_F(InputInjector, DoubleClickIntervalFromTheSystem)
{
    struct Case
    {
        std::optional<double> seconds;
        std::uint32_t ms;
        bool logged;
    };
    // 0.25 s becomes 250 ms. A missing or zero interval keeps the default of 500 and logs nothing.
    // 1e10 s would be 1e13 ms, which is held at the 32-bit maximum, 4294967295.
    const Case cases[] = {{0.25, 250, true}, {std::nullopt, 500, false}, {0.0, 500, false}, {1e10, 4294967295u, true}};
    for (const auto& c : cases) {
        qel_common::testing::LogCapture logs;
        carbon::layouts::set_double_click_interval(c.seconds);
        // The interval is read when an injector is created, so each case needs a new one after
        // setting it.
        auto injector = input_injector_new();
        EXPECT_EQ(injector->double_click_interval_ms, c.ms);
        EXPECT_EQ(logs.count("double click interval: " + std::to_string(c.ms)), c.logged ? 1u : 0u);
        EXPECT_NE(injector->event_source, nullptr);
    }
}

TEST_F(InputInjector, PostedKeysCarryTheMarkAndTheF11Quirk)
{
    struct Case
    {
        std::uint16_t code;
        cg::EventFlags flags;
        bool ignore_flags;
        cg::EventFlags posted;
    };
    const cg::EventFlags fn_flags = 0x800100;
    // F11 with no flags ends up with fn_flags, while another key's flags are set to 0. Nonzero
    // flags replace the event's own for both keys. With ignore_flags the given 0x20000 is dropped:
    // A is posted with 0x100 and F11 with fn_flags.
    const Case cases[] = {
        {kvk::F11, 0, false, fn_flags},    {kvk::A, 0, false, 0},          {kvk::F11, 0x20000, false, 0x20000},
        {kvk::A, 0x20000, false, 0x20000}, {kvk::A, 0x20000, true, 0x100}, {kvk::F11, 0x20000, true, fn_flags},
    };
    for (const auto& c : cases) {
        events::clear_records();
        // post_key_event releases the event it is given, so the test must not; TearDown would
        // notice a leak.
        post_key_event(c.flags, c.ignore_flags, cg::create_keyboard_event(injector_->event_source, c.code, true),
                       c.code);
        const auto posted = events::passed();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].location, cg::kHIDEventTap);
        EXPECT_EQ(posted[0].event.flags, c.posted) << c.code;
        // Written as a number so that changing kSyntheticInputMark fails here; the privacy tap
        // recognises the product's input by this value.
        EXPECT_EQ(posted[0].event.field(cg::kEventSourceUserData), 100);
    }
}

TEST_F(InputInjector, EventSynthesis)
{
    struct Case
    {
        const char* name;
        SimulatedEvent event;
        std::optional<cg::EventData> want;
    };
    // Builds the expected key event. The field maps are compared whole, so a field added by the
    // synthesis fails the case as surely as a wrong value.
    auto key = [](cg::EventType type, std::int64_t code, cg::EventFlags flags) {
        cg::EventData d;
        d.type = type;
        d.key_down = type == cg::kEventKeyDown;
        d.fields = {{cg::kKeyboardEventKeycode, code}, {cg::kEventSourceStateID, 0}};
        d.flags = flags;
        return d;
    };
    auto mouse = [](cg::EventType type, cg::Point at) {
        cg::EventData d;
        d.type = type;
        d.location = at;
        d.fields = {{cg::kEventSourceStateID, 0}};
        return d;
    };
    // Wheel{7, -3} names the horizontal delta first, but the event's first wheel is the vertical
    // one, so -3 lands in wheel1 and 7 in wheel2.
    cg::EventData wheel;
    wheel.type = cg::kEventScrollWheel;
    wheel.wheel_count = 2;
    wheel.wheel1 = -3;
    wheel.wheel2 = 7;
    wheel.fields = {{cg::kEventSourceStateID, 0}};
    // Button events carry no position of their own; the expected (40, 50) comes from this pointer
    // location.
    events::set_pointer_location({40, 50});
    // A numbered key keeps its low 16 bits: 0x1002A becomes 0x2A. Wheel deltas must fit a signed
    // 32-bit integer, so 2^31 and -2^31 - 1 give no event at all.
    const Case cases[] = {
        {"right arrow press keeps the system's flags", KeyPress{PhysicalKey::ArrowRight},
         key(cg::kEventKeyDown, 124, 0xA00100)},
        {"right arrow release narrows them", KeyRelease{PhysicalKey::ArrowRight}, key(cg::kEventKeyUp, 124, 0x100)},
        {"F11 release", KeyRelease{PhysicalKey::F11}, key(cg::kEventKeyUp, 103, 0x100)},
        {"raw macOS code", KeyPress{RawKey{4, 0x38}}, key(cg::kEventKeyDown, 0x38, 0x100)},
        {"raw code of another kind", KeyPress{RawKey{0, 0x38}}, std::nullopt},
        {"numbered key takes the low 16 bits", KeyRelease{NumberedKey{0x1002A}}, key(cg::kEventKeyUp, 0x2A, 0x100)},
        {"insert is help", KeyPress{PhysicalKey::Insert}, key(cg::kEventKeyDown, 0x72, 0x800100)},
        {"F21 has no code", KeyPress{PhysicalKey::F21}, std::nullopt},
        {"left button at the pointer", ButtonPress{SimulatedButton::Left}, mouse(cg::kEventLeftMouseDown, {40, 50})},
        {"right button up", ButtonRelease{SimulatedButton::Right}, mouse(cg::kEventRightMouseUp, {40, 50})},
        {"middle button", ButtonPress{SimulatedButton::Other}, std::nullopt},
        {"pointer move", PointerMove{1.5, 2.5}, mouse(cg::kEventMouseMoved, {1.5, 2.5})},
        {"wheel: vertical first", Wheel{7, -3}, wheel},
        {"wheel delta 2^31", Wheel{0, std::int64_t{1} << 31}, std::nullopt},
        {"wheel delta below -2^31", Wheel{-(std::int64_t{1} << 31) - 1, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The call takes over the source it is given, on failure too, so one live source remains
        // whichever way a case ends.
        auto made = event_to_cgevent(c.event, cg::create_event_source(cg::kSourceStateCombinedSession));
        EXPECT_EQ(events::live_sources(), 1u) << "the given source is released; the injector's stays";
        ASSERT_EQ(made.has_value(), c.want.has_value());
        if (!made) {
            EXPECT_EQ(SimulateError::text, "Could not simulate event");
            continue;
        }
        const cg::EventData& got = made.value()->data;
        EXPECT_EQ(got.type, c.want->type);
        EXPECT_EQ(got.flags, c.want->flags);
        EXPECT_EQ(got.fields, c.want->fields);
        EXPECT_EQ(got.location, c.want->location);
        EXPECT_EQ(got.wheel_count, c.want->wheel_count);
        EXPECT_EQ(got.wheel1, c.want->wheel1);
        EXPECT_EQ(got.wheel2, c.want->wheel2);
        EXPECT_EQ(got.scroll_units, cg::kScrollEventUnitPixel);
        // The caller owns the event that comes back. got refers into it, so the release has to
        // follow the last comparison.
        cg::release(made.value());
    }
}

TEST_F(InputInjector, FailedSystemCallsAreSimulateErrors)
{
    events::fail_event_creation(true);
    EXPECT_FALSE(event_to_cgevent(KeyPress{PhysicalKey::KeyA}, cg::create_event_source(0)).has_value());
    // Event creation works again from here, so the next failure can only come from the event
    // source.
    events::fail_event_creation(false);
    events::fail_source_creation(true);
    EXPECT_FALSE(event_to_cgevent(ButtonPress{SimulatedButton::Left}, nullptr).has_value());
    // A failed source still yields an injector, just with a null event_source, which users of that
    // field must expect.
    EXPECT_EQ(input_injector_new()->event_source, nullptr);
    // The next fixture builds its injector before SetUp resets anything, so the switch must not be
    // left on.
    events::fail_source_creation(false);
}

} // namespace
