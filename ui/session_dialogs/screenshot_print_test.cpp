// The screenshot's answer and the incoming print job against the stand-in core: the error box,
// the save dialog in a later task with its epoch-seconds name, the action codes, the demo peer's
// saved PNG (checked by python3), the printer list's size and what OK and Cancel store and send.

#include "screenshot_print.h"

#include <session_dialog_fixture.h>

#include <ffi.h>
#include <scripted_file_picker.h>
#include <shared_states.h>
#include <toolbar_controls.h>

#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>

namespace ui {
namespace {

// Fixed so the suggested file name can be compared as exact text.
constexpr std::int64_t kNow = 1700000123;

// Sets a scripted picker, a fixed clock and the shell's two hooks before each test, so a test can
// start either from the function itself or from the event that reaches it through the shell.
class ScreenshotAndPrint : public testing::SessionDialogFixture
{
protected:
    using Json = nlohmann::ordered_json;

    ScreenshotAndPrint()
    {
        // picker is declared further down but already exists here, because member initialisers run
        // before the constructor's body.
        instance().registry().put<FilePicker>("", picker, true);
        wallClock(instance()).nowSeconds = [] { return kNow; };
        auto& shell = sessionShell(instance());
        shell.screenshot = [](const bridge::SessionId& session, OverlayDialogManager& manager, std::string msg) {
            showScreenshotResult(session, manager, msg);
        };
        shell.printerRequest = showPrintJobDialog;
    }

    // Returns with the dialog on screen: settle() lets the spawned task get past loading the
    // printer options.
    void printJob(Json job = {{"id", 7}, {"path", "/tmp/job.xps"}})
    {
        instance().spawn(showPrintJobDialog(session->sessionId, sessionManager(), std::move(job)), "test: print");
        settle();
    }
    // Names run from "Printer 0" to count minus 1, given to the core as JSON text; call it before
    // printJob, whose dialog lists them.
    void printers(int count)
    {
        Json names = Json::array();
        for (int i = 0; i < count; ++i) {
            names.push_back("Printer " + std::to_string(i));
        }
        f.core.answer("mainGetPrinterNames", names.dump());
    }

    std::shared_ptr<testing::ScriptedFilePicker> picker = std::make_shared<testing::ScriptedFilePicker>();
};

TEST_F(ScreenshotAndPrint, AnErrorAnswerCancelsTheBusyTimeAndShowsItsText)
{
    bool expired = false;
    // A timer that records its own firing shows the difference between cancelled and merely not
    // yet due.
    session->ffiModel.screenshotTimer = f.scheduler->singleShot(30000, [&expired] { expired = true; });
    session->ffiModel._handleScreenshot(Json{{"name", "screenshot"}, {"msg", "No display to capture"}},
                                        session->sessionId);
    settle();
    EXPECT_FALSE(session->ffiModel.screenshotTimer.active());
    ASSERT_NE(dialog(), nullptr);
    bool shown = false;
    for (auto* label : dialog()->findChildren<QLabel*>()) {
        shown = shown || label->text() == "No display to capture";
    }
    EXPECT_TRUE(shown);
    // The full 30000 pass after the answer, so a timer still running would have fired by now.
    advance(30000);
    EXPECT_FALSE(expired);
}

TEST_F(ScreenshotAndPrint, SaveAsOpensTheSaveDialogInALaterTaskAndCopyAndCancelSendTheirCodes)
{
    // Empty text is the core's success answer, so no error box follows.
    f.core.answer("sessionHandleScreenshot", "");
    picker->script(QStringList{"/tmp/shot.png"});
    showScreenshotResult(session->sessionId, sessionManager(), "");
    settle();
    EXPECT_EQ(buttons(), (std::vector<QString>{"Save as...", "Copy to clipboard", "Cancel"}));
    button("Save as...")->click();
    // The press posts the save dialog for a later turn, so the picker has not been asked before
    // settle().
    EXPECT_TRUE(picker->calls.empty()) << "not inside the press";
    settle();
    ASSERT_EQ(picker->calls.size(), 1u);
    EXPECT_EQ(picker->calls[0].argument, "screenshot_1700000123.png");
    EXPECT_EQ(picker->calls[0].title, "Take screenshot");
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(callsOf("sessionHandleScreenshot"),
              std::vector<std::string>{"sessionHandleScreenshot(" + sid() + ", 0:/tmp/shot.png)"});

    struct Case
    {
        const char* press;
        const char* code;
    };
    // The one scripted path is used up, so this "Save as..." ends without a path and gives the
    // same code as Cancel.
    for (const auto& c : {Case{"Save as...", "2"}, Case{"Copy to clipboard", "1"}, Case{"Cancel", "2"}}) {
        SCOPED_TRACE(c.press);
        // Earlier calls are cleared so that the list compared below holds this press alone.
        f.core.clearCalls();
        showScreenshotResult(session->sessionId, sessionManager(), "");
        settle();
        press(c.press);
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_EQ(callsOf("sessionHandleScreenshot"),
                  std::vector<std::string>{"sessionHandleScreenshot(" + sid() + ", " + c.code + ")"});
    }

    // The call itself succeeds here and its returned text is the error, the path where
    // saveScreenshotAs reads the answer's value and opens a box.
    f.core.answer("sessionHandleScreenshot", "Disk full");
    picker->script(QStringList{"/tmp/shot.png"});
    showScreenshotResult(session->sessionId, sessionManager(), "");
    settle();
    press("Save as...");
    ASSERT_NE(dialog(), nullptr) << "the core's error is shown";
    f.core.clearScript("sessionHandleScreenshot");
}

// Runs the whole path with the demo peer: connect, press the toolbar entry, receive the picture,
// save it and check the bytes outside the program.
TEST_F(ScreenshotAndPrint, TheDemoPeersScreenshotIsSavedAsAValidPng)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("demo.png");
    picker->script(QStringList{path});
    auto live = FFI::create(instance());
    ConnectionTypeState::init(instance().registry(), "987654321");
    ASSERT_TRUE(live->start("987654321"));
    // Each step lets the peer act once and settle() lets the client handle it; after three the
    // peer info must be set, as asserted below.
    for (int i = 0; i < 3; ++i) {
        standin_core::stepDemoPeer(live->sessionId.toString());
        settle();
    }
    ASSERT_TRUE(live->ffiModel.pi().isSet.get());
    f.core.answer("sessionGetCommonSync", "true");
    std::function<void()> take;
    for (const auto& entry : toolbarControls("987654321", live)) {
        if (entry.label == "Take screenshot") {
            take = entry.onPressed;
        }
    }
    ASSERT_TRUE(take) << "the toolbar offers the screenshot";
    take();
    settle();
    // The press starts the busy timer and the peer's next step must stop it.
    EXPECT_TRUE(live->ffiModel.screenshotTimer.active());
    standin_core::stepDemoPeer(live->sessionId.toString());
    settle();
    EXPECT_FALSE(live->ffiModel.screenshotTimer.active()) << "the answer came";
    ASSERT_NE(button("Save as..."), nullptr);
    press("Save as...");
    ASSERT_TRUE(QFile::exists(path));

    QProcess python;
    // Walks the chunks, each 12 bytes plus its body, and checks every CRC over kind and body. The
    // unpacked size must be one filter byte per row plus 4 bytes per pixel: 720 * (1280 * 4 + 1) =
    // 3687120.
    python.start("python3", {"-c", R"(import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, size = 8, b'', None
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    assert zlib.crc32(kind + body) == struct.unpack('>I', data[pos + 8 + n:pos + 12 + n])[0]
    if kind == b'IHDR':
        size = struct.unpack('>II', body[:8])
    elif kind == b'IDAT':
        idat += body
    pos += 12 + n
w, h = size
assert len(zlib.decompress(idat)) == h * (w * 4 + 1)
print(w, h)
)",
                             path});
    ASSERT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(), "1280 720");
    live->ffiModel.screenshotTimer.cancel();
    instance().spawn(live->close(), "test: close");
    settle();
}

TEST_F(ScreenshotAndPrint, ThePrinterListIsThreeToEightRowsHigh)
{
    struct Case
    {
        int printers;
        int height;
        bool scrolls;
    };
    // At 30 pixels a row, 0 printers give the minimum of 3 rows, 5 fit exactly, and 12 are cut to
    // 8 with the rest scrolled.
    for (const auto& c : {Case{0, 90, false}, Case{5, 150, false}, Case{12, 240, true}}) {
        SCOPED_TRACE(c.printers);
        printers(c.printers);
        printJob();
        auto* list = part<QListWidget>("printerList");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), c.printers);
        EXPECT_EQ(list->height(), c.height);
        EXPECT_EQ(list->verticalScrollBar()->maximum() > 0, c.scrolls);
        // The old dialog must be gone before the next pass looks for a printerList.
        sessionManager().dismissAll();
        settle();
    }
}

// The passes build on each other: the core keeps its options between them, so the third dialog
// opens with what the second stored.
TEST_F(ScreenshotAndPrint, OkSendsThePrinterOfTheActionAndCancelStoresDismissOnly)
{
    printers(2);
    f.core.setOption("local", "printer-selected-name", "Printer 1");
    printJob();
    press("OK");
    EXPECT_EQ(callsOf("sessionPrinterResponse"),
              std::vector<std::string>{"sessionPrinterResponse(" + sid() + ", 7, /tmp/job.xps, )"})
        << "the default printer's empty name, even with one highlighted";
    EXPECT_FALSE(f.core.option("local", "printer-incomming-job-action").has_value()) << "nothing stored";

    f.core.clearCalls();
    printJob();
    part<QRadioButton>("printAction:selected")->click();
    settle();
    // The radio's click rebuilt the dialog, so the checkbox is looked up only now.
    part<QCheckBox>("printSaveSettings")->setChecked(true);
    settle();
    EXPECT_EQ(f.core.option("local", "allow-printer-dialog-save"), "Y") << "stored at once";
    press("OK");
    EXPECT_EQ(callsOf("sessionPrinterResponse"),
              std::vector<std::string>{"sessionPrinterResponse(" + sid() + ", 7, /tmp/job.xps, Printer 1)"});
    EXPECT_EQ(f.core.option("local", "printer-incomming-job-action"), "selected");
    EXPECT_EQ(f.core.option("local", "printer-selected-name"), "Printer 1");

    f.core.clearCalls();
    printJob();
    part<QCheckBox>("printDontShowAgain")->setChecked(true);
    settle();
    press("Cancel");
    EXPECT_TRUE(callsOf("sessionPrinterResponse").empty());
    EXPECT_EQ(f.core.option("local", "printer-incomming-job-action"), "dismiss");

    // First an id given as text, then a path given as a number; each must leave the dialog open
    // and send nothing.
    for (const Json& bad : {Json{{"id", "7"}, {"path", "/tmp/job.xps"}}, Json{{"id", 7}, {"path", 3}}}) {
        SCOPED_TRACE(bad.dump());
        printJob(bad);
        press("OK");
        EXPECT_TRUE(callsOf("sessionPrinterResponse").empty()) << "fails before sending";
        EXPECT_NE(dialog(), nullptr);
        sessionManager().dismissAll();
        settle();
    }
}

} // namespace
} // namespace ui
