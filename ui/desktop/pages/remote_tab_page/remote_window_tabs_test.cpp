/*
 * Checks what a session window's tab shows: the line break in the fingerprint tooltip, the badge
 * image, the order and gaps of the row, and when the context menu opens. The table tests call the
 * text and asset functions directly. The others build a TabsWindow with one tab, change the peer's
 * shared states in the registry, settle, and then read the widgets. The states are found by peer
 * key, so a change under kPeer is what reaches the label.
 */
#include "connection_badge.h"
#include "connection_tab_label.h"
#include "remote_tab_fixture.h"

#include <shared_states.h>
#include <tab_strip.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QTextDocument>

namespace ui {
namespace {

using testing::RemoteTabFixture;

// Up to 40 characters stay on one line. Longer text breaks once in these cases: a blank at index
// 39 is replaced by the line break, otherwise the break goes in after the 40th character.
TEST(RemoteWindowTabs, FingerprintTooltipText)
{
    const QString forty = QString(40, QLatin1Char('a'));
    struct Case
    {
        const char* name;
        QString fingerprint;
        QString shown;
    };
    // The first grouped row has eight groups of four plus a blank, 40 characters, so index 39 is a
    // blank and vanishes in the break. In the last row three groups fill 33 places and index 39 is
    // the "a" of "456789a", which stays on the first line.
    const Case cases[] = {
        {"empty", "", "N/A"},
        {"40 on one line", forty, forty},
        {"41 with a blank at 39", QString(39, 'a') + " b", QString(39, 'a') + "\nb"},
        {"41 with a letter at 39", forty + "b", forty + "\nb"},
        {"grouped by blanks", "AB12 CD34 EF56 GH78 IJ90 KL12 MN34 OP56 QR78 ST90",
         "AB12 CD34 EF56 GH78 IJ90 KL12 MN34 OP56\nQR78 ST90"},
        {"grouped, a letter at 39", "ABCDEFGHIJ KLMNOPQRST UVWXYZ0123 456789abcde fgh",
         "ABCDEFGHIJ KLMNOPQRST UVWXYZ0123 456789a\nbcde fgh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fingerprintTooltipText(c.fingerprint).toStdString(), c.shown.toStdString());
        // Undoes the break to prove that no other character is lost. For 39 letters, a blank and
        // "b", removing the line break leaves 40 characters, and the blank put back at 39 restores
        // the 41 of the input.
        QString kept = c.shown;
        kept.remove('\n');
        // The size check comes first and also keeps at(39) within range for the short rows.
        if (c.fingerprint.size() > 40 && c.fingerprint.at(39) == ' ') {
            kept.insert(39, ' ');
        }
        // The empty fingerprint is left out: its "N/A" is a replacement text and cannot be turned
        // back into the input.
        if (!c.fingerprint.isEmpty()) {
            EXPECT_EQ(kept.toStdString(), c.fingerprint.toStdString())
                << "nothing but the blank at the break is dropped";
        }
    }
}

TEST(RemoteWindowTabs, BadgeAssetNames)
{
    struct Case
    {
        bool secure;
        bool direct;
        const char* asset;
    };
    // The four rows cover each combination of the two flags.
    const Case cases[] = {
        {true, true, "assets/secure.svg"},
        {true, false, "assets/secure_relay.svg"},
        {false, true, "assets/insecure.svg"},
        {false, false, "assets/insecure_relay.svg"},
    };
    for (const auto& c : cases) {
        ConnectionType type;
        type.setSecure(c.secure);
        type.setDirect(c.direct);
        type.setStreamType("TCP");
        EXPECT_EQ(connectionBadgeAsset(type).toStdString(), c.asset);
        // The name must also resolve in Qt's resources, so an image renamed or dropped there fails
        // here and not as a blank badge.
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/") + c.asset)) << c.asset << " is shipped";
    }
}

// A framed window with one tab. The decorator has to be in the options before frame() takes them,
// and the tab is added afterwards so that it gets decorated.
struct TabsWindow : RemoteTabFixture
{
    TabsWindow()
    {
        DesktopTabOptions options;
        ConnectionTabOptions tabOptions;
        // Reads the member each time it is asked, so a test can flip peerInfoArrived after the
        // window is built.
        tabOptions.canOpenMenu = [this](const std::string&) { return peerInfoArrived; };
        tabOptions.menuItems = [](const std::string& key) {
            return std::vector<TabMenuEntry>{{"Close " + key, [] {}}};
        };
        options.tabDecorator = connectionTabDecorator(instance(), tabOptions);
        frame(std::move(options));
        addTab(kPeer);
    }
    ConnectionTabLabel* label()
    {
        for (auto* pill : tabs->strip()->pills()) {
            if (pill->key() == kPeer) {
                return pill->findChild<ConnectionTabLabel*>();
            }
        }
        return nullptr;
    }
    // Dereferences the lookup, so the peer's state must exist; adding the tab in the constructor
    // comes first for that reason.
    ConnectionType& type() { return *ConnectionTypeState::find(instance().registry(), kPeer); }
    void connect(bool secure, bool direct, const std::string& stream)
    {
        type().setSecure(secure);
        type().setDirect(direct);
        type().setStreamType(stream);
        settle();
    }
    // The tooltip as a person reads it.
    static QString shownText(const QString& tooltip)
    {
        // Parsing the tooltip as rich text turns escaped characters back into what is displayed;
        // markup that had slipped through unescaped would disappear from the result and fail the
        // comparison.
        QTextDocument document;
        document.setHtml(tooltip);
        return document.toPlainText();
    }

    static constexpr const char* kPeer = "123456789";
    bool peerInfoArrived = true;
};

TEST(RemoteWindowTabs, TheBadgeShowsOnceTheConnectionIsKnownWithTheFingerprintTooltip)
{
    TabsWindow w;
    ConnectionTabLabel* label = w.label();
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->badge()->isVisibleTo(label)) << "no connection type yet: icon and label only";
    EXPECT_FALSE(label->unreadBadge()->parentWidget()->isVisibleTo(label));

    // The stream type "Relay" is expected to read "(TCP)"; the empty one further down adds no
    // parentheses at all.
    w.connect(true, false, "Relay");
    ASSERT_TRUE(label->badge()->isVisibleTo(label));
    EXPECT_EQ(label->badge()->size(), QSize(18, 18));
    EXPECT_EQ(TabsWindow::shownText(label->badge()->toolTip()).toStdString(),
              "Relayed and encrypted connection (TCP)\nFingerprint:\nN/A");

    // Tags and entity count as ordinary characters towards the 40: the text up to "IJ90 " takes
    // 38, "KL" fills the line and "12" starts the next.
    FingerprintState::find(w.instance().registry(), TabsWindow::kPeer)
        ->set("<b>AB12</b> CD34 &amp; EF56 GH78 IJ90 KL12 MN34 OP56 QR78");
    w.settle();
    EXPECT_EQ(TabsWindow::shownText(label->badge()->toolTip()).toStdString(),
              "Relayed and encrypted connection (TCP)\nFingerprint:\n<b>AB12</b> CD34 &amp; EF56 GH78 IJ90 KL\n12 "
              "MN34 OP56 QR78")
        << "the peer's text is shown literally";

    w.connect(false, true, "");
    EXPECT_EQ(TabsWindow::shownText(label->badge()->toolTip()).section('\n', 0, 0).toStdString(),
              "Direct and unencrypted connection");
}

TEST(RemoteWindowTabs, TheRowIsIconBadgeLabelUnreadAndTheUnreadBadgeFollowsTheCount)
{
    TabsWindow w;
    w.connect(true, true, "TCP");
    ConnectionTabLabel* label = w.label();
    ASSERT_NE(label, nullptr);
    auto* pill = qobject_cast<TabPill*>(label->parentWidget());
    ASSERT_NE(pill, nullptr);
    auto* icon = pill->findChild<QLabel*>("tabIcon");
    auto count = UnreadChatCountState::find(w.instance().registry(), TabsWindow::kPeer);
    EXPECT_FALSE(label->unreadBadge()->isVisibleTo(label)) << "no unread message";
    count->set(3);
    w.settle();
    ASSERT_TRUE(label->unreadBadge()->isVisibleTo(label));
    // Positions are valid only after a layout pass, and the unread badge has just appeared, so
    // both layouts are run by hand, the outer one first.
    pill->layout()->activate();
    label->layout()->activate();
    // Maps into the label's coordinates, since the widgets compared need not share a parent.
    auto x = [label](QWidget* widget) { return widget->mapTo(label, QPoint(0, 0)).x(); };
    QWidget* text = pill->labelView();
    if (icon) {
        EXPECT_LT(x(icon), x(label->badge()));
    }
    // 18 is the badge's width, so the difference is the bare gap between the two.
    EXPECT_EQ(x(text) - (x(label->badge()) + 18), 5) << "5 px after the badge";
    EXPECT_EQ(x(label->unreadBadge()) - (x(text) + text->width()), 4) << "4 px before the unread badge";
}

TEST(RemoteWindowTabs, TheMenuOpensOnARightClickOnlyWithThePeerInfo)
{
    TabsWindow w;
    w.connect(true, true, "TCP");
    ConnectionTabLabel* label = w.label();
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->menu(), nullptr);
    QWidget* text = w.tabs->strip()->pills().front()->labelView();
    auto rightClick = [&] {
        // The press goes to the text widget, where a user would hit the tab. sendEvent delivers at
        // once, so an event on the stack will do and the menu can be checked right after.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), QPointF(text->mapToGlobal(QPoint(4, 4))),
                          Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(text, &press);
    };
    w.peerInfoArrived = false;
    rightClick();
    EXPECT_FALSE(label->menu()->menu().isVisible());
    w.peerInfoArrived = true;
    rightClick();
    EXPECT_TRUE(label->menu()->menu().isVisible());
    ASSERT_EQ(label->menu()->entries().size(), 1u);
    EXPECT_EQ(label->menu()->entries().front().label, std::string("Close ") + TabsWindow::kPeer);
    // Closes the popup before the window that owns it goes out of scope.
    label->menu()->menu().close();
}

} // namespace
} // namespace ui
