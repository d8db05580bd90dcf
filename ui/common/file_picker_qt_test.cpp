/*
 * Drives real file dialogs through QtFilePicker. A test spawns a coroutine that writes its answer
 * into the test's locals, finds the visible dialog, ends it, and pumps until the coroutine sets
 * its flag. Pumping turns both the scheduler, where the resume is posted, and Qt's events, which
 * the dialog lives on. The scripted picker at the end needs neither.
 */
#include "file_picker.h"

#include <app_harness.h>
#include <scripted_file_picker.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

namespace ui {
namespace {

using testing::InstanceFixture;

// The open file dialog, once the event loop has shown it.
QFileDialog* openDialog()
{
    // A dialog with a parent is still a window and so is listed here. The visibility check passes
    // over finished dialogs that wait for their deferred deletion.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

class FilePickerQt : public ::testing::Test
{
protected:
    void SetUp() override { f.init(); }

    // Runs the scheduler and Qt's events until `done` or a second of real time passed.
    template <class Done>
    bool pump(Done done)
    {
        // `done` is asked before each round and once more after the loop, so a change made in the
        // last round still counts.
        for (int i = 0; i < 100 && !done(); ++i) {
            f.scheduler->runPending();
            QTest::qWait(10);
        }
        return done();
    }

    InstanceFixture f;
};

TEST_F(FilePickerQt, AClosedPickerAnswersNoneAndRunsNoNestedLoop)
{
    QtFilePicker picker(*f.instance);
    bool postedRan = false;
    bool ended = false;
    // Starts with a value, so that nullopt at the end proves the task wrote its answer.
    std::optional<QString> answer = QStringLiteral("unset");
    f.scheduler->singleShot(0, [&postedRan] { postedRan = true; });
    // The locals are passed as parameters, not captured: parameters live in the coroutine frame,
    // while captures live in the lambda object, a temporary that is gone after this statement.
    f.instance->spawn([](QtFilePicker& p, std::optional<QString>& out, bool& end) -> Task<void> {
        out = co_await p.pickFolder("Choose a folder", QDir::tempPath());
        end = true;
    }(picker, answer, ended));
    // spawn returned while the dialog is open: nothing waited inside it.
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Choose a folder");
    EXPECT_FALSE(ended);
    ASSERT_TRUE(pump([&postedRan] { return postedRan; }));
    EXPECT_TRUE(dialog->isVisible()) << "the zero-delay task ran while the picker was open";
    // Only posts the resume, so `ended` turns true in the pump below and not within this call.
    dialog->reject();
    ASSERT_TRUE(pump([&ended] { return ended; }));
    EXPECT_EQ(answer, std::nullopt);
}

TEST_F(FilePickerQt, AChosenPathComesBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QtFilePicker picker(*f.instance);
    std::optional<QString> answer;
    bool ended = false;
    // `start` is taken by value because dir.path() gives a temporary, and the frame needs a string
    // of its own.
    f.instance->spawn([](QtFilePicker& p, QString start, std::optional<QString>& out, bool& end) -> Task<void> {
        out = co_await p.pickSaveFile("Save as", start + "/report.txt");
        end = true;
    }(picker, dir.path(), answer, ended));
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    dialog->selectFile(dir.path() + "/report.txt");
    // What the Save button does.
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(pump([&ended] { return ended; }));
    ASSERT_TRUE(answer.has_value());
    // Comparing the name alone leaves out the folder's spelling, which may differ where the
    // temporary path runs through a symbolic link.
    EXPECT_EQ(QFileInfo(*answer).fileName(), "report.txt");
}

TEST_F(FilePickerQt, AnInstanceEndingWhileItsPickerIsOpenResumesNothing)
{
    auto picker = std::make_unique<QtFilePicker>(*f.instance);
    bool ended = false;
    f.instance->spawn([](QtFilePicker& p, bool& end) -> Task<void> {
        co_await p.pickFiles("Files");
        end = true;
    }(*picker, ended));
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Turns null when the dialog is destroyed, which a raw pointer could not show.
    QPointer<QFileDialog> watched(dialog);
    f.instance.reset();
    // The frame disposes of its dialog with deleteLater(), so the event loop has to run before the
    // dialog is gone.
    QTest::qWait(20);
    EXPECT_TRUE(watched.isNull()) << "the picking frame took its dialog with it";
    // A resume still in the queue would run here and set `ended`.
    f.scheduler->runPending();
    EXPECT_FALSE(ended);
}

TEST(FilePickerFake, AnswersFromItsScriptAndRecordsTheAsks)
{
    ManualScheduler scheduler;
    TaskSet tasks;
    testing::ScriptedFilePicker picker;
    // One answer for two asks: pickFiles() uses it up and pickFolder() gets none.
    picker.script(QStringList{"/tmp/a", "/tmp/b"});
    std::optional<QStringList> files;
    std::optional<QString> folder = QStringLiteral("unset");
    tasks.spawn([](testing::ScriptedFilePicker& p, auto& outFiles, auto& outFolder) -> Task<void> {
        outFiles = co_await p.pickFiles("Files");
        outFolder = co_await p.pickFolder("Folder", "/home");
    }(picker, files, folder));
    // Nothing is pumped first, since the scripted answers let the task run to its end inside
    // spawn().
    EXPECT_EQ(files, QStringList({"/tmp/a", "/tmp/b"}));
    EXPECT_EQ(folder, std::nullopt);
    ASSERT_EQ(picker.calls.size(), 2u);
    EXPECT_EQ(picker.calls[1].kind, "folder");
    EXPECT_EQ(picker.calls[1].argument, "/home");
}

} // namespace
} // namespace ui
