/*
 * Runs the capturer against a simulated ScreenCaptureKit, the world namespace, while the processes
 * it scans are real. spawn starts this same binary again, and main recognises that case and idles,
 * so a sibling has the same executable path and a chosen argument. The fixture resets the world,
 * fires the timer by hand and settles the queues, so the effects of a tick are in place before a
 * check. Frames carry their number and excluded windows in their first pixels, which on_frame
 * keeps for the tests to read.
 */
#include "brelin_sck_capturer.h"
#include "procargs2.h"
#include "sck_log.h"

#include "log.h"
#include "log_capture.h"
#include "peer_process.h"
#include "process_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>

namespace sck = platform::frameworks::sck;
namespace cm = platform::frameworks::cm;
namespace world = platform::frameworks::sck::world;
namespace dispatch = platform::frameworks::dispatch;
using brelin::quartz::BrelinSckCapturer;

namespace {

// Per test process: ctest runs several of them at once, each with siblings of its own.
const std::string kExcludeArg = "--varno-capture-excluded-" + std::to_string(::getpid());
constexpr std::uint32_t kDisplay = 7;
// Set by main before the tests run; it is the program spawn starts and the path the argument block
// is checked against.
std::string self_path;

struct Frames
{
    // Guards the appends in on_frame. The tests read headers without it, after settling the
    // queues.
    std::mutex mutex;
    std::vector<std::vector<std::uint32_t>> headers;
};

// Keeps the first pixels: the frame number, the count of excluded windows, their ids.
void on_frame(void* context, cm::IOSurface* surface)
{
    auto* frames = static_cast<Frames*>(context);
    // Eight words make the 32 bytes copied: the frame number, the count and room for six ids. A
    // smaller surface leaves the rest zero.
    std::vector<std::uint32_t> header(8);
    std::memcpy(header.data(), surface->pixels.data(), std::min<std::size_t>(32, surface->pixels.size()));
    std::lock_guard lock{frames->mutex};
    frames->headers.push_back(header);
}

// The header {2, 1, 200, 0, ...} gives {200}. A count above 6 would run past the eight words.
std::vector<std::uint32_t> excluded_in(const std::vector<std::uint32_t>& header)
{
    return {header.begin() + 2, header.begin() + 2 + header[1]};
}

// This test binary in a process of its own, started with `args`.
std::unique_ptr<qel_common::testing::PeerProcess> spawn(const std::string& program, std::vector<std::string> args)
{
    // The program goes in as argv[0], which makes the caller's first string the argv[1] that the
    // capturer compares.
    args.insert(args.begin(), program);
    auto child = std::make_unique<qel_common::testing::PeerProcess>(args);
    // Once the line arrives the sibling is past exec, so a scan sees its own path and arguments,
    // not those of the process that started it.
    EXPECT_EQ(child->read_line(), "ready");
    return child;
}

class SckCapturer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world::reset();
        world::add_display({kDisplay, 640, 400});
    }
    void TearDown() override
    {
        if (capturer_) {
            capturer_->stop();
        }
        // frames_ is the callback's context, so queued work is finished while the fixture still
        // exists.
        dispatch::settle_serial_queues();
    }
    std::shared_ptr<BrelinSckCapturer> make(std::string exclude_arg = kExcludeArg,
                                            std::chrono::milliseconds wait = std::chrono::milliseconds{5000})
    {
        return BrelinSckCapturer::create(kDisplay, 64, 32, std::move(exclude_arg), on_frame, &frames_, wait);
    }
    // One timer tick and everything it sets off.
    void tick_timer()
    {
        // One firing shows that start armed a single timer and that it has not been cancelled.
        ASSERT_EQ(timers_.fire_all(), 1u);
        dispatch::settle_serial_queues();
    }
    std::vector<std::uint32_t> stream_excluded()
    {
        auto streams = world::streams();
        EXPECT_EQ(streams.size(), 1u);
        return streams.empty() ? std::vector<std::uint32_t>{} : streams[0].excluded;
    }

    // Declared before capturer_, so the timers and frames_ are destroyed after the fixture's
    // reference to the capturer.
    dispatch::ManualTimers timers_;
    Frames frames_;
    std::shared_ptr<BrelinSckCapturer> capturer_;
    qel_common::testing::LogCapture logs_;
};

TEST_F(SckCapturer, OnlyTheSameExecutableWithTheMatchingArgumentIsExcluded)
{
    const auto copy_dir = std::filesystem::temp_directory_path() / ("sck-copy-" + std::to_string(::getpid()));
    std::filesystem::create_directories(copy_dir);
    // The copy keeps the file name, so its short name matches and only the full path tells it
    // apart.
    const auto copy = copy_dir / std::filesystem::path(self_path).filename();
    std::filesystem::copy_file(self_path, copy, std::filesystem::copy_options::overwrite_existing);
    {
        auto matching = spawn(self_path, {kExcludeArg});
        auto matching_more = spawn(self_path, {kExcludeArg, "extra"});
        auto other_argument = spawn(self_path, {"--varno-capture-other"});
        auto argument_second = spawn(self_path, {"first", kExcludeArg});
        auto other_path = spawn(copy.string(), {kExcludeArg});
        // Only 101 and 102 belong to matches. 103 has another argument, 104 has the right one in
        // second place, 105 runs from the copy's path, and 106 is the test process itself.
        const std::pair<int, pid_t> owners[] = {{101, matching->pid()},       {102, matching_more->pid()},
                                                {103, other_argument->pid()}, {104, argument_second->pid()},
                                                {105, other_path->pid()},     {106, ::getpid()}};
        for (auto [window, pid] : owners) {
            world::add_window(static_cast<std::uint32_t>(window), pid);
        }

        capturer_ = make();
        EXPECT_EQ(capturer_->wanted_pids(), (BrelinSckCapturer::Pids{matching->pid(), matching_more->pid()}));
        std::string message;
        ASSERT_TRUE(capturer_->start(message)) << message;
        EXPECT_EQ(stream_excluded(), (std::vector<std::uint32_t>{101, 102}));
        // The pids are printed in ascending order, which need not be the order of spawning, hence
        // min and max.
        EXPECT_TRUE(logs_.count("ScreenCaptureKit: display 7 64x32, excluded 2 windows of pids (" +
                                std::to_string(std::min(matching->pid(), matching_more->pid())) + ", " +
                                std::to_string(std::max(matching->pid(), matching_more->pid())) + ")") == 1)
            << testing::PrintToString(logs_.texts());
        const auto config = world::streams()[0].configuration;
        EXPECT_EQ(config.pixel_format, sck::kPixelFormat32BGRA);
        EXPECT_FALSE(config.shows_cursor);
        EXPECT_EQ(config.queue_depth, 3);
        EXPECT_EQ(config.minimum_frame_interval, 0);

        // The matching siblings are still running here, so the empty set comes from the argument
        // alone.
        EXPECT_EQ(make("")->wanted_pids(), BrelinSckCapturer::Pids{}) << "the empty argument excludes nothing";
    }
    std::filesystem::remove_all(copy_dir);
}

TEST_F(SckCapturer, EmptyArgumentNeverFetchesAgain)
{
    capturer_ = make("");
    std::string message;
    ASSERT_TRUE(capturer_->start(message)) << message;
    for (int i = 0; i < 12; ++i) {
        tick_timer();
    }
    // With no pids the wanted and found windows are both empty, which counts as complete, so the
    // one fetch is the listing made by start.
    EXPECT_EQ(world::content_fetches(), 1u);
}

TEST_F(SckCapturer, LateWindowIsExcludedFromTheNextTick)
{
    auto matching = spawn(self_path, {kExcludeArg});
    capturer_ = make();
    std::string message;
    ASSERT_TRUE(capturer_->start(message)) << message;
    // A frame from before the window exists, to compare with the one after the filter update.
    world::tick();
    dispatch::settle_serial_queues();

    world::add_window(200, matching->pid());
    // One tick is enough for the whole round: the changed window list, the fetch and the filter
    // update.
    tick_timer();
    EXPECT_EQ(stream_excluded(), std::vector<std::uint32_t>{200});
    EXPECT_EQ(logs_.count("ScreenCaptureKit: excluded 1 windows of pids (" + std::to_string(matching->pid()) + ")"),
              1u);
    world::tick();
    dispatch::settle_serial_queues();
    ASSERT_EQ(frames_.headers.size(), 2u);
    EXPECT_TRUE(excluded_in(frames_.headers[0]).empty());
    EXPECT_EQ(excluded_in(frames_.headers[1]), std::vector<std::uint32_t>{200});
    EXPECT_EQ(frames_.headers[1][0], 2u) << "frame number";
}

TEST_F(SckCapturer, IncompleteFilterIsFetchedOnTenTicksThenEveryTenth)
{
    auto matching = spawn(self_path, {kExcludeArg});
    capturer_ = make();
    std::string message;
    ASSERT_TRUE(capturer_->start(message)) << message;
    // On the window list but not yet in ScreenCaptureKit's content.
    world::add_window(300, matching->pid(), false);
    std::vector<std::size_t> fetches;
    // Tick 1 sees the change and brings the total to 2. Ticks 2 to 11 are misses 1 to 10 and take
    // it to 12. Ticks 12 to 20 fetch nothing, and tick 21 is miss 20, which makes 13.
    for (int i = 0; i < 30; ++i) {
        tick_timer();
        fetches.push_back(world::content_fetches());
    }
    // The start's listing, the change seen on tick 1, the ten misses after it, then the 20th.
    const std::vector<std::size_t> want = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 12, 12, 12, 12,
                                           12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13};
    EXPECT_EQ(fetches, want);
    // The first tick from here is miss 30, a multiple of ten, so it fetches and finds the window.
    // The filter is then complete and the second tick has nothing to fetch.
    world::set_listed(300, true);
    tick_timer();
    tick_timer();
    EXPECT_EQ(stream_excluded(), (std::vector<std::uint32_t>{300}));
}

TEST_F(SckCapturer, StartFailures)
{
    struct Case
    {
        const char* name;
        std::function<void()> setup;
        std::string message;
        bool stream_left;
    };
    const Case cases[] = {
        {"listing times out", [] { world::set_behaviour(world::Call::Content, world::Behaviour::Hold); },
         "timed out listing shareable content", false},
        {"no content", [] { world::set_behaviour(world::Call::Content, world::Behaviour::Fail, "declined"); },
         "no shareable content: declined", false},
        {"unknown display", [] { world::reset(); }, "display 7 not shareable", false},
        {"output refused", [] { world::set_behaviour(world::Call::AddOutput, world::Behaviour::Fail, "no output"); },
         "addStreamOutput: no output", false},
        {"start times out", [] { world::set_behaviour(world::Call::Start, world::Behaviour::Hold); },
         "timed out starting the stream", false},
        {"start fails", [] { world::set_behaviour(world::Call::Start, world::Behaviour::Fail, "busy"); },
         "startCapture: busy", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework calls this once per test, so each case calls it again to start from a
        // fresh world with the display. The unknown display case then resets the world once more
        // to take the display away.
        SetUp();
        c.setup();
        auto capturer = make(kExcludeArg, std::chrono::milliseconds{100});
        std::string message;
        EXPECT_FALSE(capturer->start(message));
        EXPECT_EQ(message, c.message);
        const auto started = std::chrono::steady_clock::now();
        // None of these failures leaves a stream behind, so both calls have no stop completion to
        // wait for and only pass through the two queues.
        capturer->stop();
        capturer->stop();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds{250});
        // Lets the held completions run after start has given up on them; they write to state they
        // share ownership of, not to the stack of the finished call.
        world::release_held(world::Call::Content);
        world::release_held(world::Call::Start);
        dispatch::settle_serial_queues();
    }
}

TEST_F(SckCapturer, StopThatTimesOutIsLoggedAndDropped)
{
    capturer_ =
        BrelinSckCapturer::create(kDisplay, 64, 32, kExcludeArg, on_frame, &frames_, std::chrono::milliseconds{50});
    std::string message;
    ASSERT_TRUE(capturer_->start(message)) << message;
    // Set after start, so that only the stop completion is held and the 50 ms wait runs out.
    world::set_behaviour(world::Call::Stop, world::Behaviour::Hold);
    capturer_->stop();
    EXPECT_EQ(logs_.count("ScreenCaptureKit: timed out stopping the stream"), 1u);
    // The output is removed even though the stop never completed.
    EXPECT_EQ(world::streams()[0].outputs, 0u);
    world::release_held(world::Call::Stop);
}

TEST_F(SckCapturer, OnlyCompleteFramesReachTheCallback)
{
    capturer_ = make();
    std::string message;
    ASSERT_TRUE(capturer_->start(message)) << message;
    for (auto status : {cm::FrameStatus::Idle, cm::FrameStatus::Blank, cm::FrameStatus::Suspended,
                        cm::FrameStatus::Started, cm::FrameStatus::Complete}) {
        // Complete comes last, so the frame that gets through must be number 5; an earlier status
        // passing would change both the count and the number.
        world::tick(status);
    }
    world::tick_without_attachments();
    dispatch::settle_serial_queues();
    ASSERT_EQ(frames_.headers.size(), 1u);
    EXPECT_EQ(frames_.headers[0][0], 5u);
    capturer_->stop();
    // A tick after stop must not add a header.
    world::tick();
    dispatch::settle_serial_queues();
    EXPECT_EQ(frames_.headers.size(), 1u) << "nothing after stop";
}

TEST_F(SckCapturer, SystemStopMarksFailed)
{
    capturer_ = make();
    std::string message;
    ASSERT_TRUE(capturer_->start(message)) << message;
    EXPECT_FALSE(capturer_->failed());
    world::stop_with_error({-3821, "The display was disconnected"});
    // Read without settling the queues first, so the flag must be set by the time stop_with_error
    // returns.
    EXPECT_TRUE(capturer_->failed());
    EXPECT_EQ(logs_.count("ScreenCaptureKit: stream stopped: The display was disconnected"), 1u);
}

TEST_F(SckCapturer, LogBridge)
{
    brelin_sck_log(nullptr);
    // The byte 0xFF cannot occur in UTF-8 and is logged as U+FFFD, whose encoding is EF BF BD.
    brelin_sck_log("bad \xff byte");
    qel_common::log::set_target_level("brelin::quartz::sck", qel_common::log::Level::Warn);
    brelin_sck_log("quiet");
    qel_common::log::clear_level_rules();
    const auto records = logs_.records();
    // The null message and the one logged while the target's level is Warn leave no record, so
    // only the replaced text remains.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "ScreenCaptureKit: bad \xEF\xBF\xBD byte");
    EXPECT_EQ(records[0].target, "brelin::quartz::sck");
    EXPECT_EQ(records[0].level, qel_common::log::Level::Info);
}

TEST(SckProcargs2, FirstArgumentOfABlock)
{
    // Puts the count in front in native byte order, as procargs2_first_argument reads it.
    auto block = [](std::int32_t argc, std::string rest) {
        std::string out(4, '\0');
        std::memcpy(out.data(), &argc, 4);
        return out + rest;
    };
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs. The rows that give none are, in order: a count of 1,
    // an argument without its NUL, a block ending within the path, only padding after the path,
    // invalid UTF-8, three bytes in all, and a negative count.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {block(2, "/bin/x\0\0\0x\0--arg\0"s), "--arg"},
        {block(3, "/bin/x\0x\0--arg\0more\0"s), "--arg"},
        {block(1, "/bin/x\0\0\0x\0--arg\0"s), std::nullopt},
        {block(2, "/bin/x\0\0\0x\0--arg"s), std::nullopt},
        {block(2, "/bin/x"s), std::nullopt},
        {block(2, "/bin/x\0\0\0"s), std::nullopt},
        {block(2, "/bin/x\0x\0\xff\0"s), std::nullopt},
        {"\x02\0\0"s, std::nullopt},
        {block(-5, "/bin/x\0x\0--arg\0"s), std::nullopt},
    };
    for (const auto& [bytes, want] : cases) {
        EXPECT_EQ(brelin::quartz::procargs2_first_argument(bytes), want) << testing::PrintToString(bytes);
    }
    // Checks the layout on a real block, where the executable path follows the 4-byte count.
    const auto own = platform::darwin::process_table().procargs2(::getpid());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->substr(4, self_path.size()), self_path);
}

} // namespace

int main(int argc, char** argv)
{
    self_path = std::filesystem::read_symlink("/proc/self/exe").string();
    // Started by a test as a sibling process: stay until told to go.
    if (argc >= 2 && std::string_view{argv[1]}.substr(0, 7) != "--gtest") {
        std::printf("ready\n");
        // A piped stdout is normally fully buffered, so without the flush spawn would wait for a
        // line that never leaves this process.
        std::fflush(stdout);
        for (;;) {
            ::pause();
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
