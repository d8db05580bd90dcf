#include "kb_layout_chooser.h"

#include <app_harness.h>
#include <custom_alert_dialog.h>
#include <overlay_host.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>

#include <screenshot.h>

namespace ui {
namespace {

using testing::InstanceFixture;

// A shown main window bound to the stand-in core, with its overlay and a dialog manager.
struct Window
{
    Window()
    {
        fx.init("main");
        MyTheme::applyToWindow(*fx.instance, ThemeMode::light);
        fx.instance->window()->resize(800, 600);
        fx.instance->window()->show();
        installRootOverlay(*fx.instance);
        settle();
    }
    // Runs several rounds because a finished task can post events and an event can queue a further
    // task. Deferred deletes are sent by name: outside a running event loop the plain
    // sendPostedEvents() leaves them queued, and a closed dialog would still be found by
    // findChild.
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            fx.scheduler->runPending();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Null while no dialog is in the window's tree, which is how the tests tell that it is closed.
    CustomAlertDialog* dialog() { return fx.instance->window()->findChild<CustomAlertDialog*>(); }
    // Needs an open dialog, since the result of dialog() is used unchecked. The search starts from
    // the type's panel because both radios carry the name "kbRadio".
    QRadioButton* radio(const std::string& type)
    {
        auto* panel = dialog()->findChild<QWidget*>(QString::fromStdString("kbPanel:" + type));
        return panel ? panel->findChild<QRadioButton*>("kbRadio") : nullptr;
    }
    Rx<std::string>& type() { return kbLayoutType(*fx.instance); }

    InstanceFixture fx;
    // Declared after `fx`, so it is built after the fixture and destroyed before it.
    std::unique_ptr<OverlayDialogManager> dialogs = std::make_unique<OverlayDialogManager>(*fx.instance);
};

TEST(KbLayoutChooser, NeverNeededOnThisProduct)
{
    Window w;
    for (const char* peer : {"Mac OS", "Windows", "Linux", "Android"}) {
        EXPECT_EQ(getLocalPlatformForKBLayoutType(peer), "") << peer;
        // The first image of a session arrives: nothing opens, the core is not asked.
        EXPECT_FALSE(showKBLayoutTypeChooserIfNeeded(*w.fx.instance, peer, *w.dialogs)) << peer;
    }
    w.settle();
    EXPECT_EQ(w.dialog(), nullptr);
    // Zero reads show that the platform is checked before the core is asked.
    EXPECT_EQ(w.fx.core.callCount("getLocalKbLayoutType"), 0u);
    // A stored type keeps the chooser closed; anything else would open it.
    EXPECT_TRUE(kbLayoutTypeChosen("ISO"));
    EXPECT_TRUE(kbLayoutTypeChosen("Not ISO"));
    EXPECT_FALSE(kbLayoutTypeChosen(""));
    EXPECT_FALSE(kbLayoutTypeChosen("iso"));
}

TEST(KbLayoutChooser, DirectCallOpensTheDialogAndAChoiceIsStored)
{
    Window w;
    showKBLayoutTypeChooser(*w.fx.instance, "Linux", *w.dialogs);
    w.settle();
    ASSERT_NE(w.dialog(), nullptr);
    auto* title = w.dialog()->findChild<QLabel*>("kbChooserTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), "Select local keyboard type (Linux)");
    EXPECT_LE(w.dialog()->width(), 500 + 2 * 32);
    auto* chooser = w.dialog()->findChild<QWidget*>("kbLayoutTypeChooser");
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->size(), QSize(360, 200));
    EXPECT_EQ(w.dialog()->findChild<QWidget*>("kbPanel:ISO")->width(), 176);
    EXPECT_EQ(w.dialog()->findChild<QWidget*>("kbDivider")->width(), 8);
    ASSERT_NE(w.radio("Not ISO"), nullptr);
    // The shared value has not been set in this window, so it is empty and matches neither radio.
    EXPECT_FALSE(w.radio("ISO")->isChecked());
    EXPECT_FALSE(w.radio("Not ISO")->isChecked());
    w.radio("Not ISO")->click();
    w.settle();
    EXPECT_EQ(w.fx.core.callCount("setLocalKbLayoutType"), 1u);
    EXPECT_EQ(w.type().get(), "Not ISO");
    EXPECT_TRUE(w.radio("Not ISO")->isChecked());
    // The picture selects too.
    w.dialog()->findChild<QWidget*>("kbPanel:ISO")->findChild<QAbstractButton*>("kbImage")->click();
    w.settle();
    EXPECT_EQ(w.type().get(), "ISO");
    EXPECT_TRUE(w.radio("ISO")->isChecked());
    // The first radio must let go when the other type is chosen, which depends on auto-exclusion
    // being off.
    EXPECT_FALSE(w.radio("Not ISO")->isChecked());
    // "Close" closes it.
    w.dialog()->findChild<QPushButton*>("dialogButton:Close")->click();
    w.settle();
    EXPECT_EQ(w.dialog(), nullptr);
}

TEST(KbLayoutChooser, ACoreThatDoesNotKeepTheTypeShowsItsReadBack)
{
    Window w;
    // The read now answers "ISO" whatever was written. Clicking "Not ISO" therefore sets the value
    // to "ISO", and `done` gets false because the type kept is not the type pressed.
    w.fx.core.answer("getLocalKbLayoutType", "ISO");
    showKBLayoutTypeChooser(*w.fx.instance, "Windows", *w.dialogs);
    w.settle();
    w.radio("Not ISO")->click();
    w.settle();
    EXPECT_EQ(w.type().get(), "ISO");
    EXPECT_TRUE(w.radio("ISO")->isChecked());
    EXPECT_FALSE(w.radio("Not ISO")->isChecked());
}

TEST(ToolbarPanelScreenshot, KeyboardLayoutChooser)
{
    Window w;
    // Set before opening: a direct call does not load the stored type, so this is what makes the
    // "ISO" panel appear chosen.
    w.type().set("ISO");
    showKBLayoutTypeChooser(*w.fx.instance, "Linux", *w.dialogs);
    w.settle();
    ASSERT_NE(w.dialog(), nullptr);
    EXPECT_FALSE(testing::screenshot(*w.fx.instance->window(), "kb_layout_chooser").empty());
}

// Both pictures render in librsvg too, not only in Qt's renderer.
TEST(KbLayoutChooser, PicturesRenderInLibrsvg)
{
    QTemporaryDir out;
    // The environment variable must name the root of the source tree, as the pictures are read
    // from disk here and not from the Qt resources.
    const QString source = QString(std::getenv("VARNO_SOURCE_DIR")) + "/ui/desktop/widgets/kb_layout_chooser/assets/";
    for (const char* name : {"kb_layout_iso", "kb_layout_not_iso"}) {
        QProcess rsvg;
        const QString png = out.filePath(QString(name) + ".png");
        rsvg.start("rsvg-convert", {"-o", png, source + name + ".svg"});
        // Also false when the program cannot be started, so a machine without rsvg-convert fails
        // at this line.
        ASSERT_TRUE(rsvg.waitForFinished(10000)) << name;
        EXPECT_EQ(rsvg.exitCode(), 0) << name << rsvg.readAllStandardError().toStdString();
        // Loads the result as well, since an exit code of 0 does not by itself show that a
        // readable image was written.
        EXPECT_FALSE(QImage(png).isNull()) << name;
    }
}

} // namespace
} // namespace ui
