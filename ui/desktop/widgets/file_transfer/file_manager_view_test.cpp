/*
 * Builds file-transfer panes in a shown window, acts on them with clicks, keys, wheel turns and
 * time, and checks what they show and which core calls they make. A test usually builds the panes,
 * puts a listing straight into a controller, acts on a widget and then settles, so that queued
 * tasks and events have run before it looks. Waits are passed by advancing the scheduler's clock,
 * not by sleeping. The end-to-end fixture reads real temporary folders instead, through a peer
 * whose answers come back over the scheduler. The panes refer to controllers and a dialog manager
 * that the fixture owns, so they have to be destroyed before those.
 */
#include "file_manager_view.h"
#include "file_transfer_dialog_views.h"
#include "pane_session_links.h"

#include <control.h>
#include <fs_peer.h>
#include <ft_test_root.h>
#include <log_capture.h>
#include <overlay_host.h>
#include <popup_menu.h>
#include <screenshot.h>
#include <shared_result.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>

namespace ui::ft {
namespace {

using standin_core::Answer;
using testing::fileDirEvent;
using testing::listingJson;

// Both panes of a session in a shown window, over the test root. Menus are recorded and answered
// by the test: each stays "open" until the test closes it.
class FtPaneView : public ::testing::Test
{
protected:
    // The platform and version describe the peer. The version decides whether a row offers Rename,
    // so a derived fixture passes an older one to start below that limit.
    explicit FtPaneView(std::string platform = "Windows", std::string version = "1.4.0")
        : root(std::move(platform), std::move(version))
    {
        MyTheme::applyToWindow(instance(), ThemeMode::light);
        window()->resize(1000, 700);
        window()->show();
        // QApplication::focusWidget() reports a widget only while its window is active, and the
        // location bar test compares against it.
        QApplication::setActiveWindow(window());
        installRootOverlay(instance());
        settle();
    }
    ~FtPaneView() override
    {
        // The panes hold references to the manager and to the controllers in root, which are
        // destroyed after this body. Left to the window, the panes would outlive the manager. A
        // test that never called build() leaves m_page null, and deleting null does nothing.
        delete m_page;
        root.settle();
    }

    UiInstance& instance() { return *root.fixture.instance; }
    QWidget* window() { return instance().window(); }
    void settle()
    {
        // One pass is not enough: a finished task can post an event, and handling that event can
        // start another task. Work that needs more than three such turns is still pending
        // afterwards.
        for (int i = 0; i < 3; ++i) {
            root.settle();
            QCoreApplication::sendPostedEvents();
            // Without a running event loop a plain sendPostedEvents() leaves objects given to
            // deleteLater() alive, so their deletion is asked for by type. Lookups such as
            // findChild would otherwise still find them.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Moves the clock and then settles, so the callbacks of timers that came due have finished,
    // with the tasks and events they started, when this returns.
    void advance(std::int64_t ms)
    {
        root.advance(ms);
        settle();
    }

    // One request to show a menu. The pane's task stays suspended until `closed` is settled, so a
    // test can look at the pane while its menu counts as open.
    struct Menu
    {
        PopupMenuItems items;
        QPoint at;
        std::shared_ptr<SharedResult<bool>> closed;
        // One string per PopupMenuItem, made by joining the text of all its labels. Entries of
        // other types are skipped, so positions here can differ from positions in `items`.
        std::vector<QString> labels() const
        {
            std::vector<QString> out;
            for (const auto& item : items) {
                if (auto* button = dynamic_cast<PopupMenuItem*>(item.get())) {
                    QString text;
                    for (auto* label : button->findChildren<QLabel*>()) {
                        text += label->text();
                    }
                    out.push_back(text);
                }
            }
            return out;
        }
        // Chooses the item whose text holds `text`, then closes the menu as a choice does.
        void choose(const QString& text)
        {
            // The first entry with a matching label wins. The match is case-sensitive, which keeps
            // "Select All" from matching "Unselect All", where the s is small.
            for (const auto& item : items) {
                if (auto* button = dynamic_cast<PopupMenuItem*>(item.get())) {
                    for (auto* label : button->findChildren<QLabel*>()) {
                        if (label->text().contains(text)) {
                            // A switch entry's row takes the click, as the pointer finds it on top.
                            auto* row = button->findChild<QAbstractButton*>("menuEntrySwitch");
                            (row ? row : button)->click();
                            // Settled after the click, so the entry's action has run before the
                            // pane's waiting task can go on.
                            closed->settle(true);
                            return;
                        }
                    }
                }
            }
            // This marks the test as failed but does not stop it, and `closed` stays unsettled, so
            // the pane still regards the menu as open.
            ADD_FAILURE() << "no item " << text.toStdString();
        }
    };

    FileManagerView::Links links(FileController& controller)
    {
        FileManagerView::Links l;
        // Read from the peer at each call rather than copied, so a test can change the version
        // after the pane is built.
        l.list.peerVersion = [this] { return root.peer.version; };
        l.list.doubleClickInterval = [] { return std::int64_t(500); };
        // The menu is recorded before the wait, so a test finds it in `menus` while this task is
        // suspended. Both the vector and the coroutine hold the shared pointer, which keeps
        // `closed` alive for whichever needs it last.
        l.list.showMenu = [this](PopupMenuItems items, QPoint at) -> Task<void> {
            auto menu = std::make_shared<Menu>();
            menu->items = std::move(items);
            menu->at = at;
            menu->closed = std::make_shared<SharedResult<bool>>(*root.fixture.scheduler);
            menus.push_back(menu);
            co_await menu->closed->wait();
        };
        // The controller is captured by reference, which holds because the model in root outlives
        // the panes. The platform string is read when the task runs, not when the links are made.
        l.platform = [this, &controller]() -> Task<std::string> {
            co_return controller.isLocal ? localPlatform : remotePlatform;
        };
        // The pane's own controller is recognised by address, and the other one is captured as a
        // pointer by value, since this local is gone once links() returns. Its directory data is
        // read at each call, so a transfer goes to the folder the other pane shows at that moment.
        FileController* other =
            &controller == &root.model->localController ? &root.model->remoteController : &root.model->localController;
        l.otherSide = [other] { return other->directoryData(); };
        return l;
    }

    // The two panes side by side, the local one on the left.
    void build()
    {
        // Meant to be called once per test: a second call would overwrite m_page, and the
        // destructor deletes only the last page.
        m_page = new QWidget(window());
        m_page->resize(window()->size());
        auto* row = new QHBoxLayout(m_page);
        localPane = new FileManagerView(instance(), local(), manager, links(local()));
        remotePane = new FileManagerView(instance(), remote(), manager, links(remote()));
        row->addWidget(localPane);
        row->addWidget(remotePane);
        m_page->show();
        settle();
    }

    // The window and the page of panes on it.
    void resizeWindow(int width, int height)
    {
        // No layout ties the page to the window, so resizing the window alone would leave the
        // panes at their old size.
        window()->resize(width, height);
        m_page->resize(width, height);
        settle();
    }

    FileController& local() { return root.model->localController; }
    FileController& remote() { return root.model->remoteController; }

    // The tests pass kind 1 for folders, 3 for drives and 4 for files. The fixed default time
    // keeps the Modified column the same from run to run.
    static EntryPtr entry(const std::string& dir, const std::string& name, int kind, std::int64_t size = 0,
                          std::int64_t modified = 1'709'210'096)
    {
        auto e = std::make_shared<Entry>();
        e->name = name;
        // The root already ends in a slash, so "/" and "C:" give "/C:" and not "//C:", while
        // "/Users/a" and "notes.txt" give "/Users/a/notes.txt".
        e->path = dir == "/" ? "/" + name : dir + "/" + name;
        e->entryKind = kind;
        e->size = size;
        e->modifiedAt = modified;
        return e;
    }
    // Shows a listing in a pane directly, as a successful open would.
    void show(FileController& pane, const std::string& path, std::vector<EntryPtr> entries, bool isWindows = false)
    {
        // The options are set before the directory, so whatever reacts to the new directory
        // already finds the path style that belongs to it.
        auto options = pane.options.get();
        options.isWindows = isWindows;
        pane.options.set(options);
        auto dir = std::make_shared<FileDirectory>();
        dir->path = path;
        dir->entries = std::move(entries);
        pane.directory.set(dir);
        settle();
    }
    // Tests address these by position: 1 is Documents, 3 is notes.txt and 5 is the name with
    // markup in it, so a new entry belongs at the end. Each call makes new Entry objects, so
    // showing the list again replaces the entries even though the names are equal.
    std::vector<EntryPtr> usersA()
    {
        return {entry("/Users/a", "Desktop", 1),
                entry("/Users/a", "Documents", 1),
                entry("/Users/a", "Downloads", 1),
                entry("/Users/a", "notes.txt", 4, 2'048),
                entry("/Users/a", "photo.jpg", 4, 3'500'000),
                entry("/Users/a", "report <b>draft</b>.pdf", 4, 120'000)};
    }
    std::vector<std::string> labels(const std::vector<QAbstractButton*>& crumbs)
    {
        std::vector<std::string> out;
        for (auto* crumb : crumbs) {
            // A crumb drawn as an icon has no text, so its accessible name stands for it in the
            // comparison.
            out.push_back((crumb->text().isEmpty() ? crumb->accessibleName() : crumb->text()).toStdString());
        }
        return out;
    }
    std::vector<std::string> selected(FileController& pane)
    {
        return testing::entryNames(pane.selectedItems().items.get());
    }

    // The order of these members matters: the manager is built from the instance inside root, so
    // root has to come first, and is then destroyed after it.
    testing::FtTestRoot root;
    OverlayDialogManager manager{instance()};
    ui::testing::LogCapture logs;
    std::vector<std::shared_ptr<Menu>> menus;
    std::string localPlatform = "Mac OS";
    std::string remotePlatform = "Windows";
    FileManagerView* localPane = nullptr;
    FileManagerView* remotePane = nullptr;

private:
    QWidget* m_page = nullptr;
};

TEST_F(FtPaneView, CrumbsOfAPosixPathAWindowsDriveListAndAnEmptyPath)
{
    build();
    show(local(), "/Users/a", usersA());
    EXPECT_EQ(labels(localPane->crumbs()), (std::vector<std::string>{"/", "Users", "a"}));
    EXPECT_TRUE(localPane->crumbDropDown()->isVisible());
    localPane->crumbs()[1]->click();
    settle();
    const auto reads = root.callsOf("sessionReadLocalDirSync");
    ASSERT_FALSE(reads.empty());
    // The commas on both sides pin the whole argument. A search for "/Users" alone would also be
    // satisfied by a read of "/Users/a".
    EXPECT_NE(reads.back().find(", /Users,"), std::string::npos) << reads.back();

    show(remote(), "/", {entry("/", "C:", 3), entry("/", "D:", 3)}, true);
    EXPECT_EQ(labels(remotePane->crumbs()), std::vector<std::string>{"This PC"});
    show(remote(), "", {}, true);
    EXPECT_TRUE(remotePane->crumbs().empty());
    EXPECT_FALSE(remotePane->crumbDropDown()->isVisible()) << "no drop-down for an empty path";
}

TEST_F(FtPaneView, TheCrumbDropDownOfARemoteWindowsPaneWaitsForTheDrives)
{
    build();
    show(remote(), "C:\\Users", {}, true);
    remotePane->pressCrumbDropDown();
    settle();
    ASSERT_EQ(manager.tags().size(), 1u) << "\"Waiting\" while the drives are read";
    EXPECT_TRUE(menus.empty()) << "the menu opens after the answer";
    // The answer arrives as an event through the model, the way a peer's listing would. Only then
    // does the pane close the waiting dialog and ask for its menu.
    root.model->receiveFileDir(fileDirEvent(listingJson("/", {{"C:", 3}, {"D:", 3}}), false));
    settle();
    EXPECT_TRUE(manager.tags().empty()) << "closed by its tag";
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0]->labels(), (std::vector<QString>{"This PC", "C:", "D:"}));
    menus[0]->choose("D:");
    settle();
    EXPECT_NE(root.callsOf("sessionReadRemoteDir").back().find("D:\\"), std::string::npos);

    // The second round makes the read fail. The menu still opens, with "This PC" as its only
    // entry, and the error is logged once.
    standin_core::setAnswer("wire_session_read_remote_dir", Answer::failure("the peer is gone"));
    remotePane->pressCrumbDropDown();
    settle();
    EXPECT_TRUE(manager.tags().empty()) << "closed after a failure too";
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[1]->labels(), std::vector<QString>{"This PC"});
    EXPECT_EQ(logs.countPrefix("buildBread fetchDirectory err="), 1u);
}

TEST_F(FtPaneView, LocationBarModes)
{
    build();
    show(local(), "/Users/a", usersA());
    auto* pane = localPane;
    pane->tapLocationBar();
    settle();
    EXPECT_EQ(pane->locationMode.get(), LocationStatus::pathLocation);
    EXPECT_EQ(pane->locationField()->text(), "/Users/a");
    EXPECT_EQ(QApplication::focusWidget(), pane->locationField()) << "focused in the next turn";
    EXPECT_FALSE(pane->searchButton()->isEnabled()) << "a disabled close icon in path mode";
    // Focus has to move to another widget here, because path mode ends when the field loses focus.
    pane->list().list().setFocus();
    settle();
    EXPECT_EQ(pane->locationMode.get(), LocationStatus::bread) << "focus loss returns to the crumbs";
    EXPECT_EQ(logs.count("focus changed on local"), 1u);

    local().selectedItems().add(local().directory.get()->entries[0]);
    pane->pressSearchButton();
    settle();
    EXPECT_EQ(pane->locationMode.get(), LocationStatus::fileSearchBar);
    EXPECT_EQ(QApplication::focusWidget(), pane->locationField());
    // Of the six names only "Documents" contains "oc", so one row is left. The entry selected
    // above is "Desktop", which the filter hides.
    QTest::keyClicks(pane->locationField(), "oc");
    EXPECT_EQ(testing::entryNames(pane->list().model().shown()), std::vector<std::string>{"Documents"});
    EXPECT_TRUE(local().selectedItems().items.empty()) << "a search text clears the selection";
    pane->list().list().setFocus();
    settle();
    EXPECT_EQ(pane->locationMode.get(), LocationStatus::fileSearchBar) << "search mode stays on focus loss";
    pane->tapLocationBar();
    settle();
    EXPECT_EQ(pane->locationMode.get(), LocationStatus::bread);
    EXPECT_EQ(pane->searchText.get(), "oc") << "leaving search mode keeps the filter";

    // The first press goes from the crumbs to search mode with "oc" still in place. The second
    // acts as Clear: it empties the text and returns to the crumbs, so all six entries show again.
    pane->pressSearchButton();
    pane->pressSearchButton();
    settle();
    EXPECT_EQ(pane->searchText.get(), "") << "Clear";
    EXPECT_EQ(pane->locationMode.get(), LocationStatus::bread);
    EXPECT_EQ(pane->list().model().shown().size(), 6u);
}

TEST_F(FtPaneView, TransferAndDeleteFollowTheSelection)
{
    build();
    show(remote(), "/", {entry("/", "C:", 3), entry("/", "x", 4)}, true);
    // A reference into the listing that the controller's directory holds. It stays valid only as
    // long as no other listing is shown in this pane.
    const auto& entries = remote().directory.get()->entries;
    struct Case
    {
        std::vector<EntryPtr> selection;
        bool enabled;
        bool faded;
    };
    // With nothing selected the transfer button is disabled and faded. With only a drive it is
    // disabled but not faded, and with a file it is enabled. Delete is enabled in the same cases
    // as transfer.
    const Case cases[] = {{{}, false, true}, {{entries[0]}, false, false}, {{entries[1]}, true, false}};
    for (const auto& c : cases) {
        remote().selectedItems().selectAll(c.selection);
        settle();
        EXPECT_EQ(remotePane->transferButton()->isEnabled(), c.enabled) << c.selection.size();
        EXPECT_EQ(remotePane->transferButton()->property("faded").toBool(), c.faded) << c.selection.size();
        EXPECT_EQ(remotePane->deleteButton()->isEnabled(), c.enabled) << c.selection.size();
    }
}

TEST_F(FtPaneView, TheActionRowsAreMirrored)
{
    build();
    // Reads the order from the layout, not from positions on screen. An item without a widget is
    // the stretch between the two groups and is written as "|".
    const auto order = [](FileManagerView* pane) {
        std::vector<std::string> out;
        auto* layout = pane->actionRow()->layout();
        for (int i = 0; i < layout->count(); ++i) {
            auto* widget = layout->itemAt(i)->widget();
            out.push_back(widget ? widget->objectName().toStdString() : "|");
        }
        return out;
    };
    EXPECT_EQ(order(localPane), (std::vector<std::string>{"home", "createFolder", "delete", "more", "|", "transfer"}));
    EXPECT_EQ(order(remotePane), (std::vector<std::string>{"transfer", "|", "home", "createFolder", "delete", "more"}));
    EXPECT_EQ(localPane->transferButton()->text(), "Send");
    EXPECT_EQ(remotePane->transferButton()->text(), "Receive");
}

TEST_F(FtPaneView, TheMoreMenuShowsHiddenSelectsAllAndUnselects)
{
    build();
    show(local(), "/Users/a", usersA());
    // "Do" leaves only Documents and Downloads in the list, so the count of 6 below shows that
    // Select All works on the folder and not on the filtered rows.
    localPane->onSearchText("Do");
    localPane->pressMore({10, 10});
    ASSERT_EQ(menus.size(), 1u);
    menus[0]->choose("Select All");
    settle();
    EXPECT_EQ(selected(local()).size(), 6u) << "also the entries the filter hides";
    localPane->pressMore({10, 10});
    menus[1]->choose("Unselect All");
    // There is no settle before this check: the choice changes the selection during the click
    // itself.
    EXPECT_TRUE(selected(local()).empty());
    localPane->pressMore({10, 10});
    menus[2]->choose("Show Hidden Files");
    EXPECT_TRUE(local().options.get().showHidden);
}

TEST_F(FtPaneView, TheMoreMenuOpensAtThePressAndShowsHiddenFilesAsASwitch)
{
    build();
    show(local(), "/Users/a", usersA());
    auto* more = localPane->moreButton();
    QTest::mouseClick(more, Qt::LeftButton, {}, QPoint(3, 4));
    settle();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0]->at, more->mapToGlobal(QPoint(3, 4))) << "where the press was";
    // Returns the first switch box in the menu, or null if there is none. The cast on the last
    // line gives both returns the same type, which the lambda's deduced return type requires.
    const auto box = [](const Menu& menu) {
        for (const auto& item : menu.items) {
            if (auto* check = item->findChild<QCheckBox*>("menuSwitchBox")) {
                return check;
            }
        }
        return static_cast<QCheckBox*>(nullptr);
    };
    ASSERT_NE(box(*menus[0]), nullptr) << "Show Hidden Files is a switch entry";
    EXPECT_FALSE(box(*menus[0])->isChecked());
    menus[0]->choose("Show Hidden Files");
    settle();
    EXPECT_TRUE(local().options.get().showHidden);
    // A new menu is built at each press, so its switch is read from the pane's options as they are
    // now and not from the earlier menu.
    localPane->pressMore({10, 10});
    settle();
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_TRUE(box(*menus[1])->isChecked()) << "the switch shows the pane's state";
    menus[1]->choose("Show Hidden Files");
    settle();
    EXPECT_FALSE(local().options.get().showHidden);
}

TEST_F(FtPaneView, TheWheelOverTheCrumbsMovesThemByAQuarterOfItsDelta)
{
    build();
    show(local(), "/Users/a/Documents/projects/2026/reports/quarterly/final/appendix/tables", {});
    auto* scroller = localPane->crumbScroller();
    auto* bar = scroller->horizontalScrollBar();
    // The largest value reached below is 30, so a maximum above 40 makes sure that the end of the
    // bar does not cut a step short.
    ASSERT_GT(bar->maximum(), 40);
    // The clock is not advanced in this test, so the delayed scroll to the last crumb does not
    // start and disturb the values.
    bar->setValue(0);
    const auto wheel = [&](int deltaY) {
        const QPointF at(10, 10);
        QWheelEvent event(at, scroller->viewport()->mapToGlobal(at), QPoint(), QPoint(0, deltaY), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(scroller->viewport(), &event);
    };
    // 120 / 4 moves the bar from 0 to 30, and -40 / 4 brings it back to 20. The last turn would
    // lead to 20 - 100 = -80, which the scroll bar holds at its minimum of 0.
    wheel(120);
    EXPECT_EQ(bar->value(), 30);
    wheel(-40);
    EXPECT_EQ(bar->value(), 20);
    wheel(-400);
    EXPECT_EQ(bar->value(), 0) << "held at the start";
}

TEST_F(FtPaneView, TheCrumbsScrollToTheirEndAfterADirectoryChange)
{
    build();
    show(local(), "/Users/a/Documents/projects/2026/reports/quarterly/final/appendix/tables", {});
    auto* bar = localPane->crumbScroller()->horizontalScrollBar();
    bar->setValue(0);
    ASSERT_GT(bar->maximum(), 0) << "the crumbs overflow the bar";
    advance(199);
    EXPECT_EQ(bar->value(), 0) << "the wait of 200 ms";
    // 199 + 201 makes 400 ms since the directory change: 200 ms of waiting and 200 ms of movement,
    // so this is the first moment at which the end is certain to be reached.
    advance(201);
    EXPECT_EQ(bar->value(), bar->maximum()) << "scrolled in 200 ms";
}

TEST_F(FtPaneView, CreateFolderJoinsTheNameToThePanesFolder)
{
    build();
    show(remote(), "C:\\Users", {}, true);
    remotePane->findChild<QAbstractButton*>("createFolder")->click();
    settle();
    // The dialog is looked up from the window and not from the pane, because it is shown in the
    // overlay over the whole window.
    auto* dialog = window()->findChild<QWidget*>(kCreateFolderDialogName);
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setText("new");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    const auto calls = root.callsOf("sessionCreateDir");
    ASSERT_EQ(calls.size(), 1u);
    // The pane's folder is a Windows path, so the name is joined with a backslash.
    EXPECT_NE(calls[0].find("C:\\Users\\new"), std::string::npos) << calls[0];
}

// A pane with the session's links: the platform and the double-click interval from the core.
TEST_F(FtPaneView, TheSideHeaderSpinsUntilTheCoreNamesThePlatform)
{
    // Has to be set before the pane exists, since the pane asks for its platform without any
    // action of the test. The reply is then held until it is posted below, which keeps the spinner
    // up.
    standin_core::setReplyMode("wire_session_get_platform", standin_core::ReplyMode::Manual);
    root.fixture.core.answer("getDoubleClickTime", 500);
    auto* pane = new FileManagerView(instance(), remote(), manager,
                                     sessionPaneLinks(instance(), *root.model, remote(), *window()), window());
    pane->show();
    settle();
    EXPECT_NE(pane->sideHeader()->findChild<QWidget*>("platformSpinner"), nullptr);
    const auto held = standin_core::heldPorts("wire_session_get_platform");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_NE(root.callsOf("sessionGetPlatform").at(0).find("true"), std::string::npos) << "isRemote";
    standin_core::postValue(held[0], standin_core::CoreValue::text("Windows"));
    settle();
    EXPECT_EQ(pane->sideHeader()->findChild<QWidget*>("platformSpinner"), nullptr);
    EXPECT_NE(pane->sideHeader()->findChild<QWidget*>("platformImage"), nullptr);
    // New folders, modes and selections rebuild parts of the pane, never its side header.
    show(remote(), "C:\\Users", {entry("C:\\Users", "a", 1)}, true);
    remote().selectedItems().add(remote().directory.get()->entries[0]);
    pane->tapLocationBar();
    settle();
    EXPECT_EQ(root.callsOf("sessionGetPlatform").size(), 1u) << "asked once per pane";
    // This pane is not on m_page, so the fixture's destructor would not delete it before the
    // manager it refers to.
    delete pane;
}

// The list of a pane through its widgets: clicks, the header and the context menu.
class FtPaneListWidget : public FtPaneView
{
protected:
    // The peer starts just below 1.3.0, the first version for which a row offers Rename.
    FtPaneListWidget()
        : FtPaneView("Linux", "1.2.9")
    {}
    // Clicks the middle of the row on the list's viewport, which is the widget that receives mouse
    // events in an item view. The clock does not move, so two calls in a row count as a double
    // click.
    void click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        auto& list = localPane->list().list();
        const QRect rect = list.visualRect(list.model()->index(row, 0));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, rect.center());
        settle();
    }
};

TEST_F(FtPaneListWidget, ClicksSelectAndADoubleClickOpens)
{
    build();
    show(local(), "/Users/a", usersA());
    click(3);
    EXPECT_EQ(selected(local()), std::vector<std::string>{"notes.txt"});
    // 600 ms is longer than the interval of 500 ms from the links, so the next click is not taken
    // as the second half of a double click.
    advance(600);
    click(5, Qt::ShiftModifier);
    EXPECT_EQ(selected(local()), (std::vector<std::string>{"notes.txt", "photo.jpg", "report <b>draft</b>.pdf"}));
    advance(600);
    click(1);
    click(1);
    settle();
    EXPECT_TRUE(selected(local()).empty()) << "a double click clears the selection";
    const auto reads = root.callsOf("sessionReadLocalDirSync");
    ASSERT_FALSE(reads.empty());
    EXPECT_NE(reads.back().find("/Users/a/Documents"), std::string::npos);
}

TEST_F(FtPaneListWidget, TheHeaderArrowFollowsTheSortAndFlips)
{
    build();
    show(local(), "/Users/a", usersA());
    auto& list = localPane->list();
    // The arrow is true for ascending, false for descending and empty for a column that the list
    // is not sorted by.
    EXPECT_EQ(list.headerArrow(SortBy::name), true);
    EXPECT_EQ(list.headerArrow(SortBy::size), std::nullopt);
    auto* name = list.header().childAt(10, 10);
    ASSERT_NE(name, nullptr);
    QTest::mouseClick(name, Qt::LeftButton);
    EXPECT_FALSE(local().sortAscending) << "the sorted column flips";
    EXPECT_EQ(list.headerArrow(SortBy::name), false) << "at once";
    // The point 10 px from the right edge falls in the last column, Size, whatever the widths of
    // the columns before it.
    auto* size = list.header().childAt(list.header().width() - 10, 10);
    QTest::mouseClick(size, Qt::LeftButton);
    EXPECT_EQ(local().sortBy.get(), SortBy::size);
    EXPECT_TRUE(local().sortAscending) << "another column starts ascending";
    EXPECT_EQ(list.headerArrow(SortBy::size), true);
    EXPECT_EQ(list.headerArrow(SortBy::name), std::nullopt);
}

TEST_F(FtPaneListWidget, ColumnBordersDragUntilTheMinimum)
{
    build();
    auto& widths = localPane->list().widths();
    // The share is taken of the window's 1000 px and not of the pane's own width, which gives 115.
    EXPECT_DOUBLE_EQ(widths.name, 0.115 * 1000) << "the window's width at the first layout";
    auto* border = localPane->list().header().findChild<QWidget*>("columnBorder");
    ASSERT_NE(border, nullptr);
    // Sends press, move and release straight to the border. The move carries no button of its own
    // but reports the left one as held, as a real drag does.
    const auto drag = [border](int dx) {
        const QPointF start(1, 5);
        QMouseEvent press(QEvent::MouseButtonPress, start, border->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                          {});
        QApplication::sendEvent(border, &press);
        const QPointF end = start + QPointF(dx, 0);
        QMouseEvent move(QEvent::MouseMove, end, border->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(border, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, end, border->mapToGlobal(end), Qt::LeftButton, {}, {});
        QApplication::sendEvent(border, &release);
    };
    drag(30);
    EXPECT_DOUBLE_EQ(widths.name, 145);
    EXPECT_DOUBLE_EQ(widths.modified, 85);
    // What one column gains the other loses: the first drag made 115 into 145 and 85. Another 80
    // would leave Modified with 5, so the drag is refused and both widths stay.
    drag(80);
    EXPECT_DOUBLE_EQ(widths.name, 145) << "Modified would fall below the minimum";
    resizeWindow(2000, 700);
    // The window went from 1000 to 2000 px, so the dragged width of 145 doubles to 290 and is not
    // reset to the default share.
    EXPECT_DOUBLE_EQ(widths.name, 290) << "a wider window scales the columns";
}

TEST_F(FtPaneListWidget, TooltipsShowThePeersTextAfter500Ms)
{
    build();
    show(local(), "/Users/a", usersA());
    auto& list = localPane->list();
    const QRect row = list.list().visualRect(list.model().index(5));
    list.hover(QPoint(20, row.center().y()));
    advance(499);
    EXPECT_TRUE(list.shownTooltip().isEmpty());
    advance(1);
    EXPECT_EQ(list.shownTooltip(), "report &lt;b&gt;draft&lt;/b&gt;.pdf") << "the characters, not bold";
    // 10 px past the end of the Name column lies in Modified. Moving to another cell starts a new
    // wait of 500 ms.
    list.hover(QPoint(int(list.widths().name) + 10, row.center().y()));
    advance(500);
    EXPECT_EQ(list.shownTooltip().toStdString(), modifiedCellText(*local().directory.get()->entries[5]))
        << "the Modified cell's text";
}

TEST_F(FtPaneListWidget, NoRenameForAnOlderPeerOrADrive)
{
    build();
    show(local(), "/Users/a", usersA());
    auto& list = localPane->list();
    list.secondaryClick(3, {100, 100});
    EXPECT_TRUE(menus.empty()) << "1.2.9 is older than 1.3.0";
    // The link reads the version at each click, so the pane already built now offers Rename.
    root.peer.version = "1.3.0";
    list.secondaryClick(3, {100, 100});
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0]->labels(), std::vector<QString>{"Rename"});
    EXPECT_TRUE(list.model().data(list.model().index(3), FileListModel::MenuOpenRole).toBool()) << "the row is marked";
    // The folder is read again while the menu is open: the mark goes when it closes.
    show(local(), "/Users/a", usersA());
    // Closes the menu without choosing an entry, as a dismissal would. The mark has to go even
    // though the marked row now belongs to a new listing.
    menus[0]->closed->settle(true);
    settle();
    EXPECT_FALSE(list.model().data(list.model().index(3), FileListModel::MenuOpenRole).toBool());
    show(local(), "/", {entry("/", "C:", 3)}, true);
    list.secondaryClick(0, {100, 100});
    EXPECT_EQ(menus.size(), 1u) << "no menu for a drive";
    EXPECT_TRUE(selected(local()).empty()) << "a secondary click never selects";
}

TEST_F(FtPaneListWidget, OddNamesArePaintedElidedInRowsOf30Px)
{
    build();
    const std::string rtl = "\u202Egnp.exe";
    // The first literal is split because a hex escape takes every hex digit that follows: written
    // in one piece, \x01 would swallow the "be" of "bell".
    const std::vector<std::string> names = {std::string("tab\tnew\nline\x01"
                                                        "bell"),
                                            rtl, std::string(10'000, 'w'), "\u05E9\u05DC\u05D5\u05DD \u200F(1).txt"};
    std::vector<EntryPtr> entries;
    for (const auto& name : names) {
        entries.push_back(entry("/odd", name, 4, 1));
    }
    show(local(), "/odd", entries);
    auto& list = localPane->list().list();
    // Rendering into an image makes the list paint these names now. The pixels are not compared;
    // the checks below are on the geometry of the rows.
    QImage image(list.viewport()->size(), QImage::Format_ARGB32);
    list.viewport()->render(&image);
    for (int row = 0; row < int(names.size()); ++row) {
        const QRect rect = list.visualRect(list.model()->index(row, 0));
        EXPECT_EQ(rect.height(), 30) << row;
        EXPECT_LE(rect.width(), list.viewport()->width()) << row;
        // Tops at 0, 30, 60 and 90 show that the line break in the first name does not make its
        // row taller.
        EXPECT_EQ(rect.top(), row * 30) << row;
    }
    EXPECT_EQ(list.model()->data(list.model()->index(2, 0), Qt::DisplayRole).toString().size(), 10'000)
        << "the model keeps the whole name; only the painting elides it";
}

// Both panes against FsPeer, a remote computer made of a folder: a double click opens a folder,
// a Shift range over a filtered list selects only the shown entries, and Receive copies them.
class FtPaneEndToEnd : public FtPaneView
{
protected:
    FtPaneEndToEnd()
        : FtPaneView("Linux", "1.4.0")
    {
        // All folders and files exist before the peer is installed and the model asks for them.
        // Each remote file holds its own name as content.
        std::filesystem::create_directories(localDir);
        for (const char* name : {"apple.txt", "banana.txt", "cherry.txt", "date.txt"}) {
            std::filesystem::create_directories(remoteDir / "fruit");
            std::ofstream(remoteDir / "fruit" / name) << name;
        }
        root.fixture.core.answer("mainGetHomeDir", localDir.string());
        peer.install();
    }
    // Closes the tasks while the peer and the temporary folders still exist. The base destructor,
    // which settles once more, runs only after these members are gone.
    ~FtPaneEndToEnd() override { root.tasks.close(); }

    void settlePeer()
    {
        // Each round lets the peer answer and then delivers the answers, which may lead the model
        // to ask again. A chain of up to ten requests is followed to its end this way.
        for (int round = 0; round < 10; ++round) {
            peer.drain();
            settle();
        }
    }
    void step(std::int64_t ms)
    {
        root.fixture.scheduler->advance(ms);
        settlePeer();
    }
    void clickRemote(int row, Qt::KeyboardModifiers modifiers = {})
    {
        auto& list = remotePane->list().list();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers,
                          list.visualRect(list.model()->index(row, 0)).center());
        settlePeer();
    }

    // The paths below are built from this folder and the peer is built from the paths, so the
    // order must stay. It also removes the files only after the peer has been destroyed.
    QTemporaryDir folders;
    std::filesystem::path remoteDir = std::filesystem::path(folders.path().toStdString()) / "remote";
    std::filesystem::path localDir = std::filesystem::path(folders.path().toStdString()) / "local";
    standin_core::demo::FsPeer peer{
        [this](std::string json) { root.fixture.scheduler->post([this, json] { root.dispatch(json); }); }, remoteDir,
        localDir};
};

TEST_F(FtPaneEndToEnd, OpenFilterSelectAShiftRangeAndReceive)
{
    build();
    root.spawn(root.model->onReady());
    settlePeer();
    // The time passes in parts, with the peer served after each, so a request made by one timer is
    // answered before the next part begins.
    for (int wait : {100, 1000, 100, 1000}) {
        step(wait);
    }
    ASSERT_EQ(remote().directory.get()->path, remoteDir.string());
    ASSERT_EQ(remotePane->list().model().rowCount(), 1);
    clickRemote(0);
    clickRemote(0);
    ASSERT_EQ(remote().directory.get()->path, (remoteDir / "fruit").string()) << "opened by the double click";

    remotePane->onSearchText("a");
    settle();
    ASSERT_EQ(testing::entryNames(remotePane->list().model().shown()),
              (std::vector<std::string>{"apple.txt", "banana.txt", "date.txt"}));
    // Separates the next click from the double click above. Without it, the click could be paired
    // with an earlier one.
    step(600);
    clickRemote(0);
    clickRemote(2, Qt::ShiftModifier);
    EXPECT_EQ(selected(remote()), (std::vector<std::string>{"apple.txt", "banana.txt", "date.txt"}))
        << "cherry.txt is hidden by the filter";

    remotePane->transferButton()->click();
    settlePeer();
    step(100);
    // Three selected files make three jobs, one for each file and not one for the whole selection.
    EXPECT_EQ(root.model->jobController.jobTable.rows().size(), 3u);
    EXPECT_TRUE(selected(remote()).empty());
    for (const char* name : {"apple.txt", "banana.txt", "date.txt"}) {
        EXPECT_TRUE(std::filesystem::exists(localDir / name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(localDir / "cherry.txt"));
}

// A local POSIX pane at /Users/a with two selected rows and an open context menu, and a remote
// Windows pane at "/" with its drives, in <build>/screenshots/.
class FtPaneScreenshots : public FtPaneView
{};

TEST_F(FtPaneScreenshots, LocalAndRemotePanes)
{
    // The page takes its size from the window when it is built, so the resize has to come first.
    window()->resize(1300, 700);
    build();
    show(local(), "/Users/a", usersA());
    show(remote(), "/", {entry("/", "C:", 3), entry("/", "D:", 3)}, true);
    local().selectedItems().add(local().directory.get()->entries[3]);
    local().selectedItems().add(local().directory.get()->entries[4]);
    localPane->list().secondaryClick(4, {});
    settle();
    ASSERT_EQ(menus.size(), 1u);
    // The menu's card over the row, where the popup window would open.
    auto* card = new PopupMenu(instance(), std::move(menus[0]->items), localPane);
    const QRect row = localPane->list().list().visualRect(localPane->list().model().index(4));
    card->move(localPane->list().list().viewport()->mapTo(localPane, row.center()));
    card->adjustSize();
    card->show();
    // Lets timed changes, such as the crumbs' scroll of 400 ms in all, come to rest before the
    // pictures are taken.
    advance(1000);
    EXPECT_EQ(remotePane->list().model().rowCount(), 2);
    EXPECT_EQ(remotePane->list().list().visualRect(remotePane->list().model().index(1)).height(), kPaneRowHeight);
    for (const auto& path : {ui::testing::screenshot(*localPane, "ft_pane_local"),
                             ui::testing::screenshot(*remotePane, "ft_pane_remote")}) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
    EXPECT_EQ(localPane->sideHeader()->findChild<QWidget*>("platformSpinner"), nullptr) << "the platform is known";
}

} // namespace
} // namespace ui::ft
