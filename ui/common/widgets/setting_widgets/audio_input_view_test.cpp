// The microphone selector over the stand-in core: the default entry, the mark of the current
// choice, the stored value of a choice, and no space without devices.

#include <audio_input_view.h>

#include <app_harness.h>
#include <radio_row.h>
#include <screenshot.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ui {
namespace {

// Captures the builder's arguments, so a test can check the list and the current name directly and
// make a choice through `choose` without clicking a row.
struct Mic : testing::InstanceFixture
{
    Mic() { init(); }
    void settle()
    {
        // Work run by the scheduler can post Qt events and the events can schedule more work, so
        // the two take turns. Eight rounds is a fixed limit, not a check that everything has come
        // to rest.
        for (int i = 0; i < 8; ++i) {
            scheduler->runPending();
            QCoreApplication::sendPostedEvents();
        }
    }
    // Records what the view handed its builder and draws one radio row per device.
    AudioInputView* make(bool isCm = false)
    {
        view.reset(new AudioInputView(*instance, isCm,
                                      [this](const std::vector<std::string>& list, const std::string& now,
                                             std::function<void(const std::string&)> onChanged) -> QWidget* {
                                          devices = list;
                                          current = now;
                                          choose = onChanged;
                                          auto* column = new QWidget;
                                          auto* layout = new QVBoxLayout(column);
                                          for (const auto& name : list) {
                                              auto* title = new QLabel(QString::fromStdString(name));
                                              title->setTextFormat(Qt::PlainText);
                                              // Each row gets its own name as value and the
                                              // current name as the group's value, so a current
                                              // name that equals no device leaves every row
                                              // unmarked.
                                              layout->addWidget(getRadio(
                                                  title, QString::fromStdString(name), QString::fromStdString(now),
                                                  [onChanged](const QString& v) { onChanged(v.toStdString()); }));
                                          }
                                          return column;
                                      }));
        settle();
        return view.get();
    }
    // Destroyed before the base part of the fixture, so the view goes while the instance it refers
    // to still exists.
    std::unique_ptr<AudioInputView> view;
    std::vector<std::string> devices;
    // Stays without a value until the builder runs, which tells "not called" apart from "called
    // with an empty name".
    std::optional<std::string> current;
    std::function<void(const std::string&)> choose;
};

TEST(MicSelector, LoopbackWithNothingStoredPutsSystemSoundFirstAndCurrent)
{
    Mic t;
    t.core.answer("mainGetSoundInputs", std::vector<std::string>{"Built-in Microphone", "USB Headset"});
    t.core.answer("mainAudioSupportLoopback", true);
    t.core.answer("getVoiceCallInputDevice", "");
    t.make();
    // "System Sound" is not among the answered inputs; it is added in front of them because
    // loopback is supported.
    ASSERT_EQ(t.devices, (std::vector<std::string>{"System Sound", "Built-in Microphone", "USB Headset"}));
    EXPECT_EQ(t.current, "System Sound");
    t.choose("System Sound");
    // A choice only spawns a task. Settling after each one lets its store reach the core and keeps
    // the recorded order that of the choices.
    t.settle();
    t.choose("USB Headset");
    t.settle();
    std::vector<std::string> stores;
    for (const auto& call : t.core.calls()) {
        if (call.starts_with("setVoiceCallInputDevice(")) {
            stores.push_back(call);
        }
    }
    // Comparing the whole list also fails if building the view stored something by itself or if
    // one choice was stored twice.
    EXPECT_EQ(stores, (std::vector<std::string>{"setVoiceCallInputDevice(false, )",
                                                "setVoiceCallInputDevice(false, USB Headset)"}));
}

TEST(MicSelector, WithoutLoopbackOrWithAGoneDeviceNothingIsMarked)
{
    // In the second case "Old Webcam" is neither an answered input nor the loopback entry, so no
    // row can match it.
    const std::pair<bool, const char*> cases[] = {{false, ""}, {true, "Old Webcam"}};
    for (const auto& [loopback, stored] : cases) {
        SCOPED_TRACE(stored);
        // A new fixture for each case, so the calls counted at the end belong to that case alone.
        Mic t;
        t.core.answer("mainGetSoundInputs", std::vector<std::string>{"Built-in Microphone"});
        t.core.answer("mainAudioSupportLoopback", loopback);
        t.core.answer("getVoiceCallInputDevice", stored);
        t.make();
        ASSERT_FALSE(t.devices.empty());
        EXPECT_EQ(t.current, stored);
        const auto radios = t.view->findChildren<QRadioButton*>();
        // Guards the loop below, which would pass without checking anything if no radio button
        // were found.
        EXPECT_EQ(radios.size(), qsizetype(t.devices.size()));
        for (auto* radio : radios) {
            EXPECT_FALSE(radio->isChecked());
        }
        EXPECT_EQ(t.core.callCount("setVoiceCallInputDevice"), 0u) << "the stored value stays";
    }
}

TEST(MicSelector, NoInputsAndNoLoopbackTakeNoSpace)
{
    Mic t;
    t.core.answer("mainGetSoundInputs", std::vector<std::string>{});
    t.core.answer("mainAudioSupportLoopback", false);
    auto* view = t.make();
    EXPECT_FALSE(t.current.has_value()) << "the builder is not called";
    EXPECT_TRUE(view->isHidden());
}

TEST(SettingsScreenshots, TheMicrophoneList)
{
    Mic t;
    // Set before the view is built, so the picture does not depend on the default theme.
    MyTheme::applyToWindow(*t.instance, ThemeMode::light);
    t.core.answer("getVoiceCallInputDevice", "USB Headset");
    auto* view = t.make();
    // Done before the window is shown, because a child added to a visible window stays hidden
    // until it is shown itself. `t.view` still owns the view and deletes it first, which takes it
    // off the window's list of children, so it is not deleted twice.
    view->setParent(t.instance->window());
    t.instance->window()->resize(360, 160);
    view->resize(360, 160);
    t.instance->window()->show();
    // Lets pending layout and show events run before the picture is taken.
    t.settle();
    EXPECT_FALSE(testing::screenshot(*t.instance->window(), "settings_microphones").empty());
}

} // namespace
} // namespace ui
