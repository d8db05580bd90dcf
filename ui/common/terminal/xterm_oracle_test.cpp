// The differential test: recorded streams of real programs through our tap and libvterm, and
// through @xterm/headless, must agree on the modes, the OSC and CSI 3 J calls and the screen,
// fed whole and split at random points.

#include "terminal_emulator.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace ui::terminal {
namespace {

namespace fs = std::filesystem;

// The grid must be the same on both sides: compare() resizes the emulator to it, and the test
// passes it to the oracle script as arguments.
constexpr int kColumns = 80;
constexpr int kRows = 24;
// The codes the oracle registers handlers for.
const std::set<std::string> kOscCodes = {"4",   "7",   "8",   "9",   "10",  "11",  "12",  "52",
                                         "104", "110", "111", "112", "133", "777", "1337"};

// Keeps the OSC and erase calls in the order and form that compare() checks against the oracle's
// JSON.
class Recording : public TerminalEmulator
{
public:
    std::vector<std::string> oscs;
    int erase3 = 0;

protected:
    void handlePrivateOsc(std::string_view code, const std::vector<std::string_view>& params) override
    {
        // The oracle has no handler for other codes, so recording them would make the lists
        // differ.
        if (!kOscCodes.contains(std::string(code))) {
            return;
        }
        std::string data;
        // Joins the split parameters again with ";". Code "8" with the parameters "" and "x"
        // becomes "8;;x"; a code without parameters still ends in ";".
        for (std::size_t k = 0; k < params.size(); ++k) {
            data += (k ? ";" : "") + std::string(params[k]);
        }
        oscs.push_back(std::string(code) + ";" + data);
    }
    void handleEraseScrollback() override { ++erase3; }
};

// The names must equal the strings the oracle writes under "mouse", since compare() checks them as
// text.
std::string mouseName(MouseTracking mode)
{
    switch (mode) {
    case MouseTracking::None:
        return "none";
    case MouseTracking::X10:
        return "x10";
    case MouseTracking::Click:
        return "vt200";
    case MouseTracking::Drag:
        return "drag";
    case MouseTracking::Any:
        return "any";
    }
    return "?";
}

fs::path sourceDir()
{
    const char* dir = std::getenv("VARNO_SOURCE_DIR");
    return dir ? fs::path(dir) : fs::path(".");
}

std::string readFile(const fs::path& path)
{
    // Binary mode keeps every byte as recorded, so offsets into the string are offsets into the
    // stream.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replays one stream into a fresh emulator and checks its final state. The cuts must be ascending
// offsets within the stream: for 10 bytes, cuts 3 and 7 write bytes 0-2, 3-6 and 7-9. A cut below
// the previous one would wrap the unsigned length.
void compare(const std::string& name, const std::string& bytes, const std::vector<std::size_t>& cuts,
             const nlohmann::json& oracle)
{
    SCOPED_TRACE(name + " in " + std::to_string(cuts.size() + 1) + " pieces");
    Recording t;
    t.resize(kColumns, kRows, 8, 16);
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        t.write(std::string_view(bytes).substr(at, cut - at));
        at = cut;
    }
    // Writes what follows the last cut, which is the whole stream when there are no cuts.
    t.write(std::string_view(bytes).substr(at));

    EXPECT_EQ(mouseName(t.modes().mouse), oracle.at("mouse").get<std::string>());
    EXPECT_EQ(t.modes().bracketedPaste, oracle.at("bracketedPaste").get<bool>());
    EXPECT_EQ(t.oscs, oracle.at("oscs").get<std::vector<std::string>>());
    EXPECT_EQ(t.erase3, oracle.at("erase3").get<int>());
    EXPECT_EQ(t.altScreenActive(), oracle.at("alternate").get<bool>());
    const auto screen = oracle.at("screen").get<std::vector<std::string>>();
    // Stops here on a wrong size, because the loop below indexes the list by row.
    ASSERT_EQ(screen.size(), std::size_t(kRows));
    for (int r = 0; r < kRows; ++r) {
        EXPECT_EQ(t.line(t.lineCount() - kRows + r).text(), screen[std::size_t(r)]) << "row " << r;
    }
    EXPECT_EQ(t.cursorRow(), oracle.at("cursor").at(0).get<int>());
    EXPECT_EQ(t.cursorColumn(), oracle.at("cursor").at(1).get<int>());
}

TEST(TerminalXtermOracle, RecordedStreamsAgreeWholeAndSplit)
{
    ASSERT_EQ(std::system("command -v node >/dev/null 2>&1"), 0) << "nodejs is missing: run scripts/install-deps";
    const fs::path testing = sourceDir() / "ui/common/terminal/testing";
    std::vector<fs::path> streams;
    for (const auto& entry : fs::directory_iterator(testing / "streams")) {
        streams.push_back(entry.path());
    }
    // Directory order is unspecified. Sorting gives each stream the same share of the random
    // sequence in every run.
    std::sort(streams.begin(), streams.end());
    ASSERT_FALSE(streams.empty());

    std::string command =
        "node " + (testing / "xterm_oracle.js").string() + " " + std::to_string(kColumns) + " " + std::to_string(kRows);
    for (const auto& s : streams) {
        command += " " + s.string();
    }
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[65536];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        text.append(buffer, n);
    }
    // Waits for node to exit and gives its wait status. Code 3 is checked first, so that a missing
    // package gets its own message instead of the general one.
    const int status = ::pclose(pipe);
    ASSERT_NE(WEXITSTATUS(status), 3) << "@xterm/headless is missing: run scripts/install-deps";
    ASSERT_EQ(status, 0) << "the oracle failed";
    const auto oracle = nlohmann::json::parse(text);

    // The fixed seed repeats the same cuts in each run, so a failing split can be reproduced.
    std::mt19937 random(66);
    for (const auto& s : streams) {
        const std::string bytes = readFile(s);
        // The oracle's results are keyed by the path exactly as it stood on the command line.
        const auto& expected = oracle.at(s.string());
        compare(s.filename().string(), bytes, {}, expected);
        for (int round = 0; round < 3; ++round) {
            std::set<std::size_t> cuts;
            // Offsets 0 and size are left out, so no piece is empty.
            std::uniform_int_distribution<std::size_t> at(1, bytes.size() - 1);
            // The set drops duplicates and sorts, which gives compare() its ascending cuts. Twenty
            // distinct offsets make 21 pieces, so a stream needs at least 21 bytes for this loop
            // to end.
            while (cuts.size() < 20) {
                cuts.insert(at(random));
            }
            compare(s.filename().string(), bytes, {cuts.begin(), cuts.end()}, expected);
        }
    }
}

} // namespace
} // namespace ui::terminal
