/*
 * Checks the AudioInput functions against a scripted core: what getDevicesInfo lists and marks as
 * current, and what setDevice sends back. Each test scripts the loopback flag and the stored
 * device where they matter, runs the coroutines to their end on the fixture's scheduler, then
 * compares the returned info or the recorded core calls. The recorded calls are text such as
 * "setVoiceCallInputDevice(false, Mic B)", so argument order is checked along with the values.
 */
#include "audio_input.h"

#include <app_harness.h>
#include <log_capture.h>
#include <task_runner.h>

#include <gtest/gtest.h>

namespace ui {
namespace {

class AudioInputModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        f.init();
        f.core.answer("mainGetSoundInputs", Json::array({"Mic A", "Mic B"}));
        // Drops the calls that init itself made, so the tests see only their own.
        f.core.clearCalls();
    }
    using Json = nlohmann::ordered_json;

    AudioDevicesInfo info(bool isCm = false)
    {
        // A task that yields no value shows up as a device named "no answer", which matches none
        // of the expected lists.
        return testing::runTask(*f.instance, *f.scheduler, AudioInput::getDevicesInfo(*f.instance, isCm))
            .value_or(AudioDevicesInfo{{"no answer"}, ""});
    }
    void set(const std::string& device, bool isCm = false)
    {
        // setDevice gives no value, so a small coroutine returns true after it for runTask to hand
        // back. Its arguments are parameters, not captures, because a coroutine keeps its
        // parameters in its own frame.
        testing::runTask(*f.instance, *f.scheduler,
                         [](UiInstance& instance, std::string device, bool isCm) -> Task<bool> {
                             co_await AudioInput::setDevice(instance, device, isCm);
                             co_return true;
                         }(*f.instance, device, isCm));
    }
    std::vector<std::string> stores() const
    {
        std::vector<std::string> out;
        // Keeps the order of the calls and leaves out the reads, so a test can compare the whole
        // history of writes.
        for (const auto& call : f.core.calls()) {
            if (call.starts_with("setVoiceCallInputDevice")) {
                out.push_back(call);
            }
        }
        return out;
    }

    testing::InstanceFixture f;
};

TEST_F(AudioInputModel, WithLoopbackAndNothingStoredSystemSoundIsFirstAndCurrent)
{
    f.core.answer("mainAudioSupportLoopback", true);
    f.core.answer("getVoiceCallInputDevice", "");
    const auto got = info();
    EXPECT_EQ(got.devices, (std::vector<std::string>{"System Sound", "Mic A", "Mic B"}));
    EXPECT_EQ(got.current, "System Sound");

    set("System Sound");
    set("Mic B");
    // Choosing the default entry is stored as an empty text, hence nothing after the comma in the
    // first call.
    EXPECT_EQ(stores(),
              (std::vector<std::string>{"setVoiceCallInputDevice(false, )", "setVoiceCallInputDevice(false, Mic B)"}));
}

TEST_F(AudioInputModel, WithoutLoopbackTheDefaultIsEmptyAndNothingIsMarked)
{
    f.core.answer("mainAudioSupportLoopback", false);
    f.core.answer("getVoiceCallInputDevice", "");
    const auto got = info();
    EXPECT_EQ(got.devices, (std::vector<std::string>{"Mic A", "Mic B"}));
    EXPECT_EQ(got.current, "");
    EXPECT_EQ(AudioInput::getDefault(*f.instance), "");
}

TEST_F(AudioInputModel, AStoredDeviceThatIsGoneMarksNothingAndStaysStored)
{
    f.core.answer("mainAudioSupportLoopback", true);
    f.core.answer("getVoiceCallInputDevice", "Unplugged Headset");
    const auto got = info();
    EXPECT_EQ(got.current, "Unplugged Headset");
    // The missing device is reported as current but is not added to the list, so a menu has no
    // entry to mark.
    EXPECT_EQ(std::count(got.devices.begin(), got.devices.end(), got.current), 0);
    EXPECT_TRUE(stores().empty());
}

TEST_F(AudioInputModel, TheSideIsPassedThroughInTheCoresArgumentOrder)
{
    f.core.answer("mainAudioSupportLoopback", true);
    info(true);
    set("Mic A", true);
    set("Mic B", false);
    EXPECT_EQ(f.core.callCount("getVoiceCallInputDevice"), 1u);
    const auto calls = f.core.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "getVoiceCallInputDevice(true)"), calls.end());
    EXPECT_EQ(stores(), (std::vector<std::string>{"setVoiceCallInputDevice(true, Mic A)",
                                                  "setVoiceCallInputDevice(false, Mic B)"}));
}

TEST_F(AudioInputModel, AFailedReadGivesNoDevicesAndIsLogged)
{
    testing::LogCapture logs;
    f.core.fail("mainGetSoundInputs", "no audio service");
    const auto got = info();
    EXPECT_TRUE(got.devices.empty());
    EXPECT_TRUE(logs.mentions("mainGetSoundInputs failed: no audio service"));
}

TEST_F(AudioInputModel, TheDemoProfileHasTwoInputsLoopbackAndKeepsEachSidesChoice)
{
    // Removes the answer set in SetUp, so the demo profile's own inputs come through.
    f.core.clearScript("mainGetSoundInputs");
    const auto first = info();
    EXPECT_EQ(first.devices, (std::vector<std::string>{"System Sound", "Built-in Microphone", "USB Headset"}));
    EXPECT_EQ(first.current, "System Sound");
    set("USB Headset", false);
    EXPECT_EQ(info(false).current, "USB Headset");
    EXPECT_EQ(info(true).current, "System Sound");
}

} // namespace
} // namespace ui
