/*
 * Checks the key region in a real window that also holds a shortcut, an action and a second field
 * that can take the focus. The fixture records what reaches each of them; the tests send synthetic
 * keys or move the focus and compare the records.
 */
#include "raw_key_focus_scope.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace ui::remote_input {
namespace {

// The callbacks capture this, so a Window has to stay where it was built.
struct Window
{
    std::vector<KeyEvent> keys;
    std::vector<bool> focus;
    int shortcuts = 0;
    int actions = 0;
    // Last, so that the focus-out of its teardown still finds the lists above.
    QWidget window;
    RawKeyFocusScope* scope;
    QLineEdit* next;

    Window()
    {
        auto* layout = new QVBoxLayout(&window);
        scope = new RawKeyFocusScope([this](const KeyEvent& key) { keys.push_back(key); },
                                     [this](bool focused) { focus.push_back(focused); });
        next = new QLineEdit;
        layout->addWidget(scope);
        layout->addWidget(next);
        auto* shortcut = new QShortcut(QKeySequence("Ctrl+Q"), &window);
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++shortcuts; });
        auto* action = new QAction(&window);
        action->setShortcut(QKeySequence("Ctrl+W"));
        window.addAction(action);
        QObject::connect(action, &QAction::triggered, [this] { ++actions; });
        window.show();
        window.activateWindow();
        scope->setFocus();
        // Lets the activation and the focus change take effect before a test reads the records.
        QApplication::processEvents();
    }
};

TEST(RawKeyRegion, EveryKeyReachesTheInputAndNoShortcutOrTabMoveSeesIt)
{
    Window w;
    ASSERT_TRUE(w.scope->hasFocus());
    QTest::keyPress(w.scope, Qt::Key_A);
    QTest::keyPress(w.scope, Qt::Key_A, Qt::NoModifier, -1);
    // Built by hand because the last argument, auto-repeat, has to be true.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a", true);
    QApplication::sendEvent(w.scope, &repeat);
    EXPECT_TRUE(repeat.isAccepted());
    QTest::keyRelease(w.scope, Qt::Key_A);
    QTest::keyClick(w.scope, Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(w.scope, Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(w.scope, Qt::Key_Tab);
    QTest::keyClick(w.scope, Qt::Key_Backtab, Qt::ShiftModifier);

    EXPECT_EQ(w.shortcuts, 0);
    EXPECT_EQ(w.actions, 0);
    EXPECT_TRUE(w.scope->hasFocus());
    // A lower bound, since QTest may add events for the modifier keys themselves. The first four
    // records are the A events in the order sent: down, down, repeat, up.
    ASSERT_GE(w.keys.size(), 10u);
    EXPECT_EQ(w.keys[0].kind, KeyEventKind::down);
    EXPECT_EQ(w.keys[2].kind, KeyEventKind::repeat);
    EXPECT_EQ(w.keys[3].kind, KeyEventKind::up);
    int tabs = 0;
    for (const auto& key : w.keys) {
        // Backtab has a key code of its own, so only the plain Tab click should count.
        tabs += key.logicalKey == Qt::Key_Tab && key.kind == KeyEventKind::down ? 1 : 0;
    }
    EXPECT_EQ(tabs, 1);

    // The same keys outside the region do fire the window's shortcut.
    w.next->setFocus();
    QTest::keyClick(w.next, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(w.shortcuts, 1);
}

TEST(RawKeyRegion, TheFocusCallbackSeesTrueAndFalse)
{
    Window w;
    // The setup already gave the region the focus; clearing leaves only the two moves below.
    w.focus.clear();
    w.next->setFocus();
    w.scope->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(w.focus, (std::vector<bool>{false, true}));
}

} // namespace
} // namespace ui::remote_input
