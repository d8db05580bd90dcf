/*
 * Drives the dialog frame inside a real window, shown by the dialog manager as in the program. The
 * keyboard tests send keys to whichever widget holds the focus and compare counters raised by the
 * frame's callbacks and its buttons, which tells a submit from a button press. The layout tests
 * look at the scroll range instead, since a range of 0 means that all the content has room.
 * Showing a dialog is followed by settling or advancing time, because focus and layout arrive
 * later than the call.
 */
#include "custom_alert_dialog.h"
#include "dialog_manager.h"

#include <window_fixture.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace ui {
namespace {

// The callbacks only count and do not close the dialog, so a frame stays open after Escape or
// Enter and a test can go on sending keys to it.
class AlertDialogKeys : public testing::WindowFixture
{
protected:
    // A frame with Cancel and OK buttons; each counts its presses.
    CustomAlertDialog* showFrame(bool withCancel, bool withSubmit)
    {
        (void)manager.show<int>([this, withCancel, withSubmit](DialogContext<int>& ctx) -> QWidget* {
            // Kept so that a test can ask for a rebuild from outside the builder.
            context = &ctx;
            AlertDialogSpec spec;
            spec.title = new QLabel("Title");
            spec.content = new QLabel("Body");
            spec.actions = {dialogButton(
                                *instance, "Cancel", [this] { ++cancelPressed; }, DialogButtonOptions::outline()),
                            dialogButton(*instance, "OK", [this] { ++okPressed; })};
            if (withCancel) {
                spec.onCancel = [this] { ++cancelled; };
            }
            if (withSubmit) {
                spec.onSubmit = [this] { ++submitted; };
            }
            return new CustomAlertDialog(*instance, std::move(spec));
        });
        settle();
        return frame();
    }
    // Looked up afresh at each call, because a rebuild puts a new frame in place of the old one.
    CustomAlertDialog* frame() { return window()->findChild<CustomAlertDialog*>(); }
    QWidget* focused() { return window()->focusWidget(); }

    OverlayDialogManager manager{*instance};
    DialogContext<int>* context = nullptr;
    int cancelled = 0, submitted = 0, okPressed = 0, cancelPressed = 0;
};

TEST_F(AlertDialogKeys, FocusArrivesAfterTheFrame)
{
    // Nothing inside took the focus before, so the frame itself gets it. The other key tests start
    // from this state.
    auto* dialog = showFrame(true, true);
    EXPECT_EQ(focused(), dialog) << "the zero-delay request gave the frame focus";
}

TEST_F(AlertDialogKeys, EscapeCancelsAndIsSwallowedWithoutOnCancel)
{
    showFrame(true, false);
    QTest::keyClick(focused(), Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);

    // The first frame is still open after its Escape, so it has to go before frame() can find the
    // second.
    manager.dismissAll();
    settle();
    showFrame(false, false);
    int reachedWindow = 0;
    struct Spy : QObject
    {
        int& count;
        explicit Spy(int& c)
            : count(c)
        {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Counts key presses that travel up to the window; returning false only watches and
            // does not stop them.
            count += e->type() == QEvent::KeyPress;
            return false;
        }
    } spy(reachedWindow);
    window()->installEventFilter(&spy);
    QTest::keyClick(focused(), Qt::Key_Escape);
    EXPECT_EQ(reachedWindow, 0) << "swallowed";
    EXPECT_NE(frame(), nullptr) << "nothing closed";
    window()->removeEventFilter(&spy);
}

TEST_F(AlertDialogKeys, EnterAndNumpadEnterSubmit)
{
    struct Case
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {{"Enter", Qt::Key_Return, Qt::NoModifier},
                          {"numpad Enter", Qt::Key_Enter, Qt::KeypadModifier}};
    showFrame(true, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = submitted;
        QTest::keyClick(focused(), c.key, c.modifiers);
        // A click is a press and a release, so exactly one more shows that the release does not
        // submit again.
        EXPECT_EQ(submitted, before + 1);
    }
    // The submit came from the frame's own callback, not from a press of OK.
    EXPECT_EQ(okPressed, 0);
}

TEST_F(AlertDialogKeys, TabThenEnterPressesTheFocusedButton)
{
    showFrame(true, true);
    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_NE(qobject_cast<QPushButton*>(focused()), nullptr);
    EXPECT_EQ(focused()->objectName(), "dialogButton:Cancel") << "the first control of the frame";
    EXPECT_TRUE(frame()->tabUsed());
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused()->objectName(), "dialogButton:OK");
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused()->objectName(), "dialogButton:Cancel") << "Tab stays inside the frame";
    // The focus is on Cancel after three Tabs. Enter now presses that button, although the frame
    // does have an onSubmit.
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(cancelPressed, 1);
    EXPECT_EQ(submitted, 0);
}

TEST_F(AlertDialogKeys, ARebuildResetsTheTabFlag)
{
    showFrame(true, true);
    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_TRUE(frame()->tabUsed());
    // The builder runs again and makes a new frame, whose flag starts out false. Enter therefore
    // submits again instead of going to a button.
    context->rebuild();
    settle();
    ASSERT_NE(frame(), nullptr);
    EXPECT_FALSE(frame()->tabUsed());
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(submitted, 1);
}

TEST_F(AlertDialogKeys, OtherKeysPassAndButtonsWithoutActionAreDisabled)
{
    showFrame(false, false);
    // The focus is on the frame, not on a button, so the passed-on Enter presses nothing.
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(submitted + okPressed + cancelPressed, 0) << "no onSubmit: Enter passes on";
    auto* disabled = dialogButton(*instance, "Close", {});
    EXPECT_FALSE(disabled->isEnabled());
    EXPECT_EQ(disabled->text(), "Close");
    // The button has no parent that would delete it.
    delete disabled;
}

TEST_F(AlertDialogKeys, ContentStyledByTheWindowFitsWithoutScrolling)
{
    QLabel* late = nullptr;
    (void)manager.show<int>([this, &late](DialogContext<int>&) -> QWidget* {
        // A line edit grows when the window's sheet styles it, after the frame measured it.
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->addWidget(new QLabel("Name"));
        column->addWidget(new QLineEdit("Office PC"));
        late = new QLabel("A line shown later");
        // Hidden, the label takes no room in the layout, so the first measurement leaves it out.
        late->hide();
        column->addWidget(late);
        AlertDialogSpec spec;
        spec.content = content;
        return new CustomAlertDialog(*instance, std::move(spec));
    });
    advance(300);
    auto* scroll = window()->findChild<QScrollArea*>("dialogContentScroll");
    ASSERT_NE(scroll, nullptr);
    // The range tells of overflow even while the bar itself is switched off, so cut-off content
    // would be noticed here.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    // Showing the label sends the content a layout request, and the frame answers by measuring it
    // again.
    late->show();
    advance(300);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the room grows with the content";
}

TEST_F(AlertDialogKeys, WrappedTextKeepsTheButtonsInsideTheFrame)
{
    // A text whose own width fits the frame, and one far wider that wraps at the frame's width.
    const std::vector<QString> texts = {
        "The display in view was unplugged: the primary display is shown instead.",
        QString("The display in view was unplugged: the primary display is shown instead. ").repeated(6)};
    for (const QString& body : texts) {
        (void)manager.show<int>([this, body](DialogContext<int>&) -> QWidget* {
            auto* text = new QLabel(body);
            // Wrapping makes the height depend on the width, which is the case the frame measures
            // separately.
            text->setWordWrap(true);
            AlertDialogSpec spec;
            spec.content = text;
            spec.contentBoxConstraints = BoxConstraints::upTo(300);
            // An empty lambda is still a callback, so the button is enabled.
            spec.actions = {dialogButton(*instance, "Close", [] {})};
            return new CustomAlertDialog(*instance, std::move(spec));
        });
        advance(300);
        auto* scroll = frame()->findChild<QScrollArea*>("dialogContentScroll");
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "every wrapped line shows: " << body.size();
        auto* close = frame()->findChild<QPushButton*>("dialogButton:Close");
        ASSERT_NE(close, nullptr);
        // The layout made the frame the button's parent, so the button's geometry and the frame's
        // rect are in the same coordinates.
        EXPECT_TRUE(frame()->rect().contains(close->geometry())) << "the button sits inside the frame";
        // The dialog is removed before the next text, so that frame() finds the new one.
        manager.dismissAll();
        advance(300);
    }
}

} // namespace
} // namespace ui
