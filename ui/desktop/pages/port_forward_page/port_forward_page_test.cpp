/*
 * Checks the port text and stored-record parsers directly, then drives real port-forward pages
 * against a scripted core. Page tests set the core's answers first, open a tab, type and click
 * through widgets looked up by object name, and compare the shown rows with the calls the core
 * recorded. A reply can be held back and posted by hand, which lets a test look at the page
 * between a request and its answer. The answer for the peer record has to be in place before a
 * tunnel page opens, because creation already reads it.
 */
#include "port_forward_page.h"

#include "testing/port_forward_instance.h"

#include <dialog_manager.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace ui {
namespace {

// Default id and tab key. The tests that spell out "pf_987654321" or the log line with this id
// depend on the same digits.
constexpr const char* kPeer = "987654321";
// Each entry is local port, host, remote port. The order matters too: a test that clicks the
// second remove button expects local port 2222.
constexpr const char* kTwoRules = R"({"port_forwards":[[8080,"localhost",80],[2222,"db",22]]})";

// Reply port of the first held call of `method`, which has nothing to do with the forwarded ports.
// It is -1 when no call is held, so front() is not reached on an empty list; callers assert on the
// post that follows.
std::int64_t heldPort(std::string_view method)
{
    const auto ports = standin_core::heldPorts(standin_core::symbolOf(method));
    return ports.empty() ? -1 : ports.front();
}

// Pages of a port-forward window; the tab controller is the window's, without its frame.
class PortForwardPageTest : public ::testing::Test, public testing::PortForwardInstance
{
protected:
    PortForwardPageTest()
    {
        controller.onSelected = [this](const std::string& key) { selections.push_back(key); };
    }
    // Pages go first because they keep a plain pointer to the controller. A test that deletes a
    // page itself clears the controller beforehand, so this loop does not meet that page again.
    // The last settle() lets work started by the page destructors run while the instance in the
    // base class still exists.
    ~PortForwardPageTest() override
    {
        for (const auto& tab : controller.state().tabs) {
            delete tab.page.data();
        }
        controller.clear();
        settle();
    }

    // A tab of the peer with its page, selected, shown in the window.
    PortForwardPage* open(bool isRDP = false, const std::string& id = kPeer)
    {
        PortForwardPageArgs args;
        args.id = id;
        args.isRDP = isRDP;
        auto* page = new PortForwardPage(instance(), args, &controller, window());
        page->resize(window()->size());
        page->show();
        TabInfo tab;
        // The peer id doubles as the tab key, so controller.widget(kPeer) and the recorded
        // selections can be matched against page ids. Two tabs open at once therefore need
        // different ids.
        tab.key = id;
        tab.label = id;
        tab.page = page;
        controller.add(std::move(tab));
        settle();
        return page;
    }
    template <class W>
    W* child(PortForwardPage* page, const char* name)
    {
        // Gives null when the page has no such widget, which the RDP test uses to prove that the
        // add row is absent.
        return page->findChild<W*>(name);
    }
    // The rows as "local host remote", in order.
    std::vector<std::string> rows(PortForwardPage* page)
    {
        std::vector<std::string> out;
        // findChildren follows the order of the child lists, so the result shows the order of the
        // table as well as its content. The fixed RDP row has another object name and is not
        // collected.
        for (auto* row : page->findChildren<QWidget*>("portForwardRule")) {
            out.push_back(row->findChild<QLabel*>("ruleLocalPort")->text().toStdString() + " " +
                          row->findChild<QLabel*>("ruleRemoteHost")->text().toStdString() + " " +
                          row->findChild<QLabel*>("ruleRemotePort")->text().toStdString());
        }
        return out;
    }
    // Asks isHidden() and not isVisible(), since the latter is also false when a parent is hidden,
    // as for a page whose tab is not in front.
    bool bannerShown(PortForwardPage* page) { return !child<QWidget>(page, "listeningPrompt")->isHidden(); }
    void typeRule(PortForwardPage* page, const QString& local, const QString& host, const QString& remote)
    {
        // Key presses go through the inputs' own filtering as a user's would. They add to text
        // already there, so an input has to be empty beforehand.
        QTest::keyClicks(child<QLineEdit>(page, "localPortInput"), local);
        QTest::keyClicks(child<QLineEdit>(page, "remoteHostInput"), host);
        QTest::keyClicks(child<QLineEdit>(page, "remotePortInput"), remote);
    }
    void clickAdd(PortForwardPage* page)
    {
        child<QPushButton>(page, "addPortForward")->click();
        settle();
    }
    std::string session(PortForwardPage* page) { return page->ffi()->sessionId.toString(); }

    // Declared before the controller, hence destroyed after it: the onSelected callback writes
    // here and must not outlive the vector.
    std::vector<std::string> selections;
    DesktopTabController controller{instance(), DesktopTabType::portForward};
};

// A port is 0 to 65535 in ASCII digits with no sign, blank or leading zero. 65529 and 65536 sit on
// either side of a digit-by-digit range check, "80\n" catches a pattern whose end anchor tolerates
// a final newline, and the last two cases hold Arabic-Indic digits, which Unicode-aware digit
// tests accept.
TEST(PortForwardRules, PortText)
{
    struct Case
    {
        const char* text;
        bool port;
    };
    const Case cases[] = {
        {"0", true},       {"7", true},    {"80", true},    {"65535", true},   {"65529", true},
        {"", false},       {"01", false},  {"00", false},   {"65536", false},  {"99999", false},
        {"100000", false}, {"a", false},   {"8a", false},   {"-1", false},     {"+80", false},
        {" 80", false},    {"80 ", false}, {"80\n", false}, {"\u0663", false}, {"8\u0660", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isPortText(QString::fromUtf8(c.text)), c.port);
    }
}

TEST(PortForwardRules, StoredRulesAreStrict)
{
    // Other keys of the record are ignored, and both ends of the port range as well as an empty
    // host are accepted.
    auto rules = decodePortForwards(R"({"port_forwards":[[8080,"localhost",80],[0,"",65535]],"info":{}})");
    ASSERT_TRUE(rules);
    EXPECT_EQ(*rules, (std::vector<PortForward>{{8080, "localhost", 80}, {0, "", 65535}}));
    // An empty list is a valid record with no rules, distinct from a refused one, which yields no
    // value.
    ASSERT_TRUE(decodePortForwards(R"({"port_forwards":[]})"));
    EXPECT_TRUE(decodePortForwards(R"({"port_forwards":[]})")->empty());

    // One bad entry refuses the whole record, even after a good one. Numbers must be integers:
    // 80.0, true and "8080" are not converted, and the largest unsigned 64-bit value must not wrap
    // into something acceptable.
    const char* refused[] = {
        "",
        "not json",
        R"([[8080,"localhost",80]])",
        R"({"id":"987654321"})",
        R"({"port_forwards":null})",
        R"({"port_forwards":{"8080":["localhost",80]}})",
        R"({"port_forwards":[[8080,"localhost",80],[70000,"db",22]]})",
        R"({"port_forwards":[[8080,"localhost",80],[2222,"db",-22]]})",
        R"({"port_forwards":[["8080","localhost",80]]})",
        R"({"port_forwards":[[8080,"localhost",80.0]]})",
        R"({"port_forwards":[[8080,"localhost",true]]})",
        R"({"port_forwards":[[8080,null,80]]})",
        R"({"port_forwards":[[8080,"localhost"]]})",
        R"({"port_forwards":[[8080,"localhost",80,1]]})",
        R"({"port_forwards":[[18446744073709551615,"h",80]]})",
    };
    for (const char* record : refused) {
        SCOPED_TRACE(record);
        EXPECT_FALSE(decodePortForwards(record));
    }
}

TEST_F(PortForwardPageTest, PortInputsKeepOnlyAPort)
{
    fixture.core.answer("mainGetPeerSync", kTwoRules);
    auto* page = open();
    struct Case
    {
        const char* typed;
        const char* shown;
    };
    // Text that stops being a port empties the field instead of losing its last character. With
    // "8a0" the 8 stands, the a makes "8a" and clears it, and the 0 then stands alone. With
    // "65536" the field holds 6553 until the final 6 clears it.
    const Case cases[] = {
        {"0", "0"}, {"01", ""}, {"65535", "65535"}, {"65536", ""}, {"a", ""}, {"", ""}, {"8a0", "0"},
    };
    for (const char* name : {"localPortInput", "remotePortInput"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.typed);
            auto* input = child<QLineEdit>(page, name);
            input->clear();
            QTest::keyClicks(input, QString::fromUtf8(c.typed));
            EXPECT_EQ(input->text().toStdString(), c.shown);
        }
    }
    auto* host = child<QLineEdit>(page, "remoteHostInput");
    QTest::keyClicks(host, "db.internal");
    EXPECT_EQ(host->text(), "db.internal") << "the host is free text";
    EXPECT_EQ(host->placeholderText(), "localhost");
}

TEST_F(PortForwardPageTest, StartsAPortForwardSessionOfItsModeAndShowsTheStoredRules)
{
    fixture.core.answer("mainGetPeerSync", kTwoRules);
    for (bool rdp : {false, true}) {
        SCOPED_TRACE(rdp ? "RDP" : "tunnel");
        // Drops the calls of the previous round, so the count of one sessionStart below belongs to
        // this page.
        fixture.core.clearCalls();
        auto* page = open(rdp, rdp ? "111" : kPeer);
        bool found = false;
        for (const auto& call : standin_core::calls()) {
            if (call.symbol != "wire_session_add_sync") {
                continue;
            }
            // Without this flag the argument checks would pass unnoticed if no session had been
            // added at all.
            found = true;
            for (const auto& argument : call.arguments) {
                if (argument.name == "isPortForward") {
                    EXPECT_EQ(argument.integer, 1);
                }
                if (argument.name == "isRdp") {
                    EXPECT_EQ(argument.integer, rdp ? 1 : 0);
                }
            }
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(fixture.core.callCount("sessionStart"), 1u);
        EXPECT_EQ(instance().registry().find<FFI>(std::string("pf_") + page->id()), page->ffi());
        EXPECT_EQ(logs.count(std::string("Port forward page init success with id ") + page->id()), 1u);
        EXPECT_EQ(selections.back(), page->id()) << "the window's title follows after the first frame";
        for (int tick = 0; tick < 3; ++tick) {
            EXPECT_TRUE(standin_core::stepDemoPeer(session(page)));
        }
        settle();
        EXPECT_EQ(standin_core::frameCounts(session(page), 0).gets, 0) << "the session has no video";
        EXPECT_FALSE(logs.mentions("frame size mismatch"));
    }
    // Looked up again by key after the RDP tab was opened on top, which also shows that the second
    // page left the tunnel's rows and banner alone.
    auto* tunnel = static_cast<PortForwardPage*>(controller.widget(kPeer));
    EXPECT_EQ(rows(tunnel), (std::vector<std::string>{"8080 localhost 80", "2222 db 22"}));
    EXPECT_TRUE(bannerShown(tunnel));
    EXPECT_EQ(child<QLabel>(tunnel, "listeningTitle")->text(), "Listening ...");
    // Plain text keeps the label from interpreting its content as rich text.
    EXPECT_EQ(child<QLabel>(tunnel, "listeningTip")->textFormat(), Qt::PlainText);
}

TEST_F(PortForwardPageTest, AddWithAnEmptyHostSendsLocalhostThenClearsTheInputsAndShowsTheRule)
{
    fixture.core.answer("mainGetPeerSync", R"({"port_forwards":[]})");
    auto* page = open();
    EXPECT_FALSE(bannerShown(page)) << "no rule, no banner";
    // Holds the reply, so the inputs can be checked while the add is still under way.
    standin_core::setReplyMode(standin_core::symbolOf("sessionAddPortForward"), standin_core::ReplyMode::Manual);
    typeRule(page, "8080", "", "80");
    clickAdd(page);
    EXPECT_EQ(callsOf("sessionAddPortForward"),
              std::vector<std::string>{"sessionAddPortForward(" + session(page) + ", 8080, localhost, 80)"});
    EXPECT_EQ(child<QLineEdit>(page, "localPortInput")->text(), "8080") << "kept until the core took it";

    // The new record has to be set before the reply is posted, because the reply is what makes the
    // page read it.
    fixture.core.answer("mainGetPeerSync", R"({"port_forwards":[[8080,"localhost",80]]})");
    ASSERT_TRUE(standin_core::postValue(heldPort("sessionAddPortForward"), standin_core::CoreValue::null()));
    settle();
    for (const char* input : {"localPortInput", "remoteHostInput", "remotePortInput"}) {
        EXPECT_TRUE(child<QLineEdit>(page, input)->text().isEmpty()) << input;
    }
    EXPECT_EQ(rows(page), std::vector<std::string>{"8080 localhost 80"});
    EXPECT_TRUE(bannerShown(page));

    typeRule(page, "2222", "  db  ", "22");
    clickAdd(page);
    // Manual mode is still on, so the second add needs its own reply; the first one has already
    // been answered.
    ASSERT_TRUE(standin_core::postValue(heldPort("sessionAddPortForward"), standin_core::CoreValue::null()));
    settle();
    EXPECT_EQ(callsOf("sessionAddPortForward").back(), "sessionAddPortForward(" + session(page) + ", 2222, db, 22)")
        << "the host is trimmed";
}

TEST_F(PortForwardPageTest, AddDoesNothingWithoutBothPortsOrWithABlankHost)
{
    fixture.core.answer("mainGetPeerSync", kTwoRules);
    auto* page = open();
    struct Case
    {
        const char* name;
        const char* local;
        const char* host;
        const char* remote;
    };
    // An empty host would become "localhost", but one made of blanks is refused, so the first case
    // differs from the accepted add by its three spaces alone.
    const Case cases[] = {
        {"a host of three blanks", "8080", "   ", "80"},
        {"no local port", "", "db", "22"},
        {"no remote port", "3389", "db", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Refused texts stay in the inputs, and typing appends: without clearing, the second case
        // would still have 8080 as its local port.
        for (auto* input : page->findChildren<QLineEdit*>()) {
            input->clear();
        }
        typeRule(page, c.local, c.host, c.remote);
        clickAdd(page);
        EXPECT_EQ(fixture.core.callCount("sessionAddPortForward"), 0u);
        EXPECT_EQ(child<QLineEdit>(page, "localPortInput")->text(), c.local) << "the inputs stay";
        EXPECT_EQ(child<QLineEdit>(page, "remoteHostInput")->text(), c.host);
        EXPECT_EQ(child<QLineEdit>(page, "remotePortInput")->text(), c.remote);
    }
}

TEST_F(PortForwardPageTest, FailingAddAndRemoveLeaveTheInputsAndTheTable)
{
    fixture.core.answer("mainGetPeerSync", kTwoRules);
    auto* page = open();
    fixture.core.fail("sessionAddPortForward", "refused");
    fixture.core.fail("sessionRemovePortForward", "refused");
    // Had the table been read again, it would show this one.
    fixture.core.answer("mainGetPeerSync", R"({"port_forwards":[]})");
    typeRule(page, "3389", "", "3389");
    clickAdd(page);
    EXPECT_EQ(fixture.core.callCount("sessionAddPortForward"), 1u);
    EXPECT_EQ(child<QLineEdit>(page, "localPortInput")->text(), "3389");
    EXPECT_EQ(child<QLineEdit>(page, "remotePortInput")->text(), "3389");

    // Index 1 is the second row, so the call has to name local port 2222: a rule is removed by its
    // local port, not by its position.
    page->findChildren<QToolButton*>("removePortForward").at(1)->click();
    settle();
    EXPECT_EQ(callsOf("sessionRemovePortForward"),
              std::vector<std::string>{"sessionRemovePortForward(" + session(page) + ", 2222)"});
    EXPECT_EQ(rows(page), (std::vector<std::string>{"8080 localhost 80", "2222 db 22"}));
    EXPECT_TRUE(logs.mentions("refused"));
}

TEST_F(PortForwardPageTest, RemovingTheLastRuleHidesTheBanner)
{
    fixture.core.answer("mainGetPeerSync", R"({"port_forwards":[[8080,"localhost",80]]})");
    auto* page = open();
    EXPECT_TRUE(bannerShown(page));
    standin_core::setReplyMode(standin_core::symbolOf("sessionRemovePortForward"), standin_core::ReplyMode::Manual);
    page->findChild<QToolButton*>("removePortForward")->click();
    settle();
    EXPECT_EQ(rows(page).size(), 1u) << "read again only once the core removed it";
    // Set while the removal is still held; the row seen above came from the earlier read, and the
    // posted reply triggers the next one.
    fixture.core.answer("mainGetPeerSync", R"({"port_forwards":[]})");
    ASSERT_TRUE(standin_core::postValue(heldPort("sessionRemovePortForward"), standin_core::CoreValue::null()));
    settle();
    EXPECT_TRUE(rows(page).empty());
    EXPECT_FALSE(bannerShown(page));
}

TEST_F(PortForwardPageTest, RdpShowsTheBannerAndTheNewRdpRowAndNeverReadsTheRecord)
{
    auto* page = open(true);
    EXPECT_TRUE(bannerShown(page));
    EXPECT_EQ(child<QPushButton>(page, "addPortForward"), nullptr) << "no add row";
    EXPECT_EQ(page->findChildren<QWidget*>("portForwardRdpRow").size(), 1u);
    EXPECT_EQ(child<QLabel>(page, "ruleRemoteHost")->text(), "localhost");
    EXPECT_EQ(child<QLabel>(page, "ruleRemotePort")->text(), "RDP");
    QStringList headers;
    for (auto* label : child<QWidget>(page, "portForwardHeader")->findChildren<QLabel*>()) {
        headers << label->text();
    }
    EXPECT_EQ(headers, (QStringList{"Local Port", "Remote Host", "Remote Port"})) << "no Action column";
    // Focus makes a tunnel page read the record again, so the zero count below covers activation
    // as well as creation.
    windowEvent(host::WindowEvent::Focus);
    EXPECT_EQ(fixture.core.callCount("mainGetPeerSync"), 0u);

    // The call is never answered, so the test also ends with the request outstanding and the page
    // must be destroyable in that state.
    standin_core::setReplyMode(standin_core::symbolOf("sessionNewRdp"), standin_core::ReplyMode::Never);
    child<QPushButton>(page, "newRdp")->click();
    settle();
    EXPECT_EQ(callsOf("sessionNewRdp"), std::vector<std::string>{"sessionNewRdp(" + session(page) + ")"});
}

TEST_F(PortForwardPageTest, TheTableIsReadAtCreationOnSelectionOnActivationAndAfterAddAndRemove)
{
    fixture.core.answer("mainGetPeerSync", kTwoRules);
    auto* page = open();
    const auto reads = [this] { return fixture.core.callCount("mainGetPeerSync"); };
    // A baseline and not a fixed number, because opening involves both creation and selection, and
    // either may read. Later checks count from here.
    const std::size_t created = reads();
    EXPECT_GE(created, 1u);
    windowEvent(host::WindowEvent::Focus);
    EXPECT_EQ(reads(), created + 1) << "the window came to the front";
    windowEvent(host::WindowEvent::Blur);
    EXPECT_EQ(reads(), created + 1);

    open(false, "111");
    // Opening the second tab reads for its own page and takes the selection away from the first,
    // so counting starts afresh.
    const std::size_t other = reads();
    controller.jumpTo(0);
    settle();
    EXPECT_EQ(reads(), other + 1) << "this tab selected again";
    controller.jumpTo(0);
    settle();
    EXPECT_EQ(reads(), other + 1) << "still selected: no new read";

    typeRule(page, "3389", "", "3389");
    clickAdd(page);
    page->findChild<QToolButton*>("removePortForward")->click();
    settle();
    // One read for the reselection, one after the add and one after the remove make three above
    // `other`; the repeated jump added none.
    EXPECT_EQ(reads(), other + 3);
}

TEST_F(PortForwardPageTest, MalformedRecordsKeepTheTable)
{
    fixture.core.answer("mainGetPeerSync", kTwoRules);
    auto* page = open();
    // The last three begin with a usable rule. Taking over just the good part would leave a single
    // row, which the comparison with both rows would catch.
    const char* records[] = {
        "",
        "{",
        R"({"id":"987654321"})",
        R"({"port_forwards":"8080"})",
        R"({"port_forwards":[[8080,"localhost",80],[2222,"db"]]})",
        R"({"port_forwards":[[8080,"localhost",80],[99999,"db",22]]})",
        R"({"port_forwards":[[8080,"localhost",80],["2222","db",22]]})",
    };
    for (const char* record : records) {
        SCOPED_TRACE(record);
        // Cleared per record, so the expected single log line is the one caused by this read.
        logs.clear();
        fixture.core.answer("mainGetPeerSync", record);
        windowEvent(host::WindowEvent::Focus);
        EXPECT_EQ(rows(page), (std::vector<std::string>{"8080 localhost 80", "2222 db 22"}));
        EXPECT_EQ(logs.countPrefix("The stored port forwards of 987654321 are not usable: "), 1u);
    }
    // A call that fails, as opposed to one returning an unusable record, must leave the table
    // alone too.
    fixture.core.fail("mainGetPeerSync", "no record");
    windowEvent(host::WindowEvent::Focus);
    EXPECT_EQ(rows(page).size(), 2u);
}

TEST_F(PortForwardPageTest, DisposeClosesTheSessionDismissesTheDialogsAndRemovesTheRegistration)
{
    fixture.core.answer("mainGetPeerSync", kTwoRules);
    auto* page = open();
    // This shared pointer keeps the root alive after the page is gone, so its state can be checked
    // once the close finishes. The session id is likewise taken while the page still exists.
    auto root = page->ffi();
    const std::string sessionId = session(page);
    root->dialogManager().showLoading("Connecting...");
    settle();
    ASSERT_FALSE(root->dialogManager().tags().empty());
    standin_core::setReplyMode(standin_core::symbolOf("sessionClose"), standin_core::ReplyMode::Manual);
    // Taken out of the controller before the delete, so the fixture's teardown does not delete the
    // page a second time.
    controller.clear();
    delete page;
    settle();
    EXPECT_EQ(callsOf("sessionClose"), std::vector<std::string>{"sessionClose(" + sessionId + ")"});
    EXPECT_EQ(instance().registry().find<FFI>("pf_987654321"), root) << "until the session is closed";

    // A new tab of the same peer meanwhile keeps its own registration.
    auto* next = open();
    // Completes the old session's close after the new tab has registered under the same name.
    // Removal has to compare the root and not just the key, or it would drop the new tab's
    // registration.
    ASSERT_TRUE(standin_core::postValue(heldPort("sessionClose"), standin_core::CoreValue::null()));
    settle();
    EXPECT_TRUE(root->closed);
    EXPECT_TRUE(root->dialogManager().tags().empty());
    EXPECT_EQ(instance().registry().find<FFI>("pf_987654321"), next->ffi());

    controller.clear();
    delete next;
    // Replies to sessionClose are still held, so the second close needs its own post before the
    // name becomes free.
    ASSERT_TRUE(standin_core::postValue(heldPort("sessionClose"), standin_core::CoreValue::null()));
    settle();
    EXPECT_EQ(instance().registry().find<FFI>("pf_987654321"), nullptr);
}

// No record is scripted here, so the rows come from the core's own demo peer. It starts with 8080
// and 2222; adding 3389 makes three rules, and adding 8080 again drops the old one and appends the
// new at the end, which makes 2222 the first row and the one removed by index 0.
TEST_F(PortForwardPageTest, TheDemoPeersRecordFollowsItsSessionsAddAndRemove)
{
    auto* page = open();
    EXPECT_EQ(rows(page), (std::vector<std::string>{"8080 localhost 80", "2222 db 22"}));
    typeRule(page, "3389", "", "3389");
    clickAdd(page);
    typeRule(page, "8080", "web", "8081");
    clickAdd(page);
    EXPECT_EQ(rows(page), (std::vector<std::string>{"2222 db 22", "3389 localhost 3389", "8080 web 8081"}))
        << "a rule on a local port in use replaces the old one";
    page->findChildren<QToolButton*>("removePortForward").at(0)->click();
    settle();
    EXPECT_EQ(rows(page), (std::vector<std::string>{"3389 localhost 3389", "8080 web 8081"}));
}

} // namespace
} // namespace ui
