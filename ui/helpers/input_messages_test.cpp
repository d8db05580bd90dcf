/*
 * Holds the builders of input messages to their exact text. Small tests first pin the helper
 * values: button names, lock bits and pinch steps. One table, messageCases, then pairs each built
 * text with the JSON value it must mean, and two tests walk it: the first parses the texts in
 * process, the second has Python write the same values and compares the two byte for byte. Only
 * the second needs a python3 interpreter.
 */
#include "input_messages.h"
#include "python_peer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace helpers {
namespace {

using Json = nlohmann::ordered_json;

TEST(InputMessages, ButtonNames)
{
    // A mask has a name only when it is exactly one of the five known values. Combinations such as
    // 3, which is 1 and 2 together, zero, unknown bits and negatives give the empty name.
    const std::pair<std::int64_t, const char*> cases[] = {
        {1, "left"}, {2, "right"}, {4, "wheel"}, {8, "back"}, {16, "forward"}, {3, ""}, {0, ""}, {32, ""}, {-1, ""},
    };
    for (const auto& [mask, name] : cases) {
        SCOPED_TRACE(mask);
        EXPECT_EQ(buttonName(mask), name);
    }
    EXPECT_EQ(buttonName(MouseButtons::forward), "forward");
    EXPECT_EQ(buttonName(MouseButtons::wheel), "wheel");
}

TEST(InputMessages, LockModes)
{
    // The first and third flags together give 10, the second alone 4 and all three 14, so the
    // flags add up without overlapping.
    EXPECT_EQ(lockModes(true, false, true), 10);
    EXPECT_EQ(lockModes(false, true, false), 4);
    EXPECT_EQ(lockModes(false, false, false), 0);
    EXPECT_EQ(lockModes(true, true, true), 14);
}

TEST(InputMessages, PinchScale)
{
    EXPECT_EQ(pinchScaleChange(1.0005, 1.0), std::nullopt) << "below 0.001 sends nothing";
    EXPECT_EQ(pinchScaleChange(1.0239, 1.0), 23);
    EXPECT_EQ(pinchScaleChange(0.9, 1.0), -99) << "truncated toward zero";
    EXPECT_EQ(pinchScaleChange(std::nan(""), 1.0), std::nullopt);
    EXPECT_EQ(touchScaleMessage(0), R"({"k":"touch","v":{"t":"scale","v":0}})") << "the end of a pinch";
}

struct MessageCase
{
    const char* name;
    std::string ours;
    Json want;
};

std::vector<MessageCase> messageCases()
{
    const Modifiers none;
    // The four flags are ctrl, shift, alt and command, in that order; only those that are set
    // appear in a message, each as the text "true".
    const Modifiers ctrlShift{true, true, false, false};
    const Modifiers all{true, true, true, true};
    const Modifiers altCommand{false, false, true, true};
    return {
        {"pointer down sends 0 and 0", pointerMessage("down", 1, 840, -20, none),
         Json{{"buttons", "left"}, {"type", "down"}, {"x", "0"}, {"y", "0"}}},
        {"pointer up with shift", pointerMessage("up", 2, 5, 5, Modifiers{false, true, false, false}),
         Json{{"buttons", "right"}, {"type", "up"}, {"x", "0"}, {"y", "0"}, {"shift", "true"}}},
        {"pointer move", pointerMessage("", 0, 640, -3, none),
         Json{{"buttons", ""}, {"type", ""}, {"x", "640"}, {"y", "-3"}}},
        {"two buttons at once", pointerMessage("down", 3, 0, 0, none),
         Json{{"buttons", ""}, {"type", "down"}, {"x", "0"}, {"y", "0"}}},
        {"modifier order", pointerMessage("", 0, 1, 2, all),
         Json{{"buttons", ""},
              {"type", ""},
              {"x", "1"},
              {"y", "2"},
              {"ctrl", "true"},
              {"shift", "true"},
              {"alt", "true"},
              {"command", "true"}}},
        {"tap", tapMessage("down", MouseButtons::back, altCommand),
         Json{{"type", "down"}, {"buttons", "back"}, {"alt", "true"}, {"command", "true"}}},
        {"absolute move", absoluteMoveMessage(100, 200, ctrlShift),
         Json{{"x", "100"}, {"y", "200"}, {"ctrl", "true"}, {"shift", "true"}}},
        {"relative move", relativeMoveMessage(-4, 9, none), Json{{"type", "move_relative"}, {"x", "-4"}, {"y", "9"}}},
        {"touch scroll with an escaped peer id", touchScrollMessage("a\"b\\c\n\x01\xC3\xA9", -3, ctrlShift),
         Json{{"id", "a\"b\\c\n\x01\xC3\xA9"}, {"type", "wheel"}, {"y", "-3"}, {"ctrl", "true"}, {"shift", "true"}}},
        {"touch scroll with bytes that are not UTF-8", touchScrollMessage("ab\xFFz\tq\xC3", 1, none),
         Json{{"id", "ab\xEF\xBF\xBDz\tq\xEF\xBF\xBD"}, {"type", "wheel"}, {"y", "1"}}},
        {"touch scroll after the session root", touchScrollMessage("", 2, none),
         Json{{"id", ""}, {"type", "wheel"}, {"y", "2"}}},
        {"wheel below one step", wheelStepMessage(0.5, 0), Json{{"type", "wheel"}, {"x", "0"}, {"y", "0"}}},
        {"wheel tie moves vertically", wheelStepMessage(-3, 3), Json{{"type", "wheel"}, {"x", "0"}, {"y", "-1"}}},
        {"wheel down", wheelStepMessage(3.0, -120.0), Json{{"type", "wheel"}, {"x", "0"}, {"y", "1"}}},
        {"wheel horizontal", wheelStepMessage(-240.0, 10.0), Json{{"type", "wheel"}, {"x", "1"}, {"y", "0"}}},
        {"trackpad", trackpadMessage(12, -7), Json{{"type", "trackpad"}, {"x", "12"}, {"y", "-7"}}},
        {"pinch", touchScaleMessage(23), Json{{"k", "touch"}, {"v", Json{{"t", "scale"}, {"v", 23}}}}},
        {"pan with modifiers", touchPanMessage("pan_update", 3, -2, Modifiers{true, false, false, true}),
         Json{{"k", "touch"},
              {"v", Json{{"t", "pan_update"}, {"v", Json{{"x", 3}, {"y", -2}}}}},
              {"ctrl", "true"},
              {"command", "true"}}},
        {"pan start", touchPanMessage("pan_start", 100, 50, none),
         Json{{"k", "touch"}, {"v", Json{{"t", "pan_start"}, {"v", Json{{"x", 100}, {"y", 50}}}}}}},
    };
}

// Json keeps the members of an object in a list, so the comparison also fails when the members are
// right but their order is not.
TEST(InputMessages, MembersAndValues)
{
    for (const auto& c : messageCases()) {
        SCOPED_TRACE(c.name);
        // The false turns exceptions off: a broken text comes back as a discarded value, which the
        // next line reports together with the text.
        const auto parsed = Json::parse(c.ours, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << c.ours;
        EXPECT_EQ(parsed, c.want) << c.ours;
        // This looks at the whole text, values included, so no case may have a space in its data.
        EXPECT_EQ(c.ours.find(' '), std::string::npos) << "compact";
    }
}

TEST(InputMessages, TextsEqualPythonsCompactDumps)
{
    const auto cases = messageCases();
    Json wanted = Json::array();
    for (const auto& c : cases) {
        wanted.push_back(c.want);
    }
    // Python gets all values in one array and writes one per line. json.dumps escapes a newline
    // inside a value, so each line of output is one whole case.
    const std::string script = R"(import json, sys
for value in json.load(sys.stdin):
    sys.stdout.write(json.dumps(value, separators=(",", ":"), ensure_ascii=False) + "\n")
)";
    std::istringstream lines(testing::runPython(script, wanted.dump()));
    std::string line;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(c.ours, line);
    }
}

} // namespace
} // namespace helpers
