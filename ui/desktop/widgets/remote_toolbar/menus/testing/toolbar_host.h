/*
 * Puts toolbar items into a real window and steps the event loop by hand. add() places an item,
 * layOut() sizes and centres the row, clickCentre() and open() press through the window, and each
 * of them ends in settle(), so a test sees finished results without waiting. The neighbours' hooks
 * are replaced on construction by ones that write to neighbourCalls; some of them then forward to
 * the hook they replaced.
 */
#pragma once

// The remote toolbar's test host: a shown window holding toolbar items over a started session
// root of a remote-desktop or camera connection, as the camera window will host them, with the
// menus' neighbours recorded. Time is virtual; core replies are taken at each step.

#include <icon_menu_button.h>
#include <menu_neighbours.h>
#include <session_menu_fixture.h>
#include <theme.h>
#include <toolbar_theme.h>

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QTest>
#include <QWidgetAction>

#include <string>
#include <vector>

namespace ui::testing {

class ToolbarHost : public SessionMenuFixture
{
public:
    explicit ToolbarHost(helpers::ConnType type = helpers::ConnType::RemoteDesktop)
    {
        // Set before any item is added, so items that depend on the connection kind see the right
        // one.
        root->connType = type;
        MyTheme::applyToWindow(*instance, ThemeMode::light);
        window()->resize(800, 600);
        window()->show();
        QApplication::setActiveWindow(window());
        toolbar = new QWidget(window());
        toolbar->setObjectName("remoteToolbar");
        applyToolbarTheme(*instance, *toolbar);
        toolbar->setAutoFillBackground(true);
        row = new QHBoxLayout(toolbar);
        row->setContentsMargins(8, 0, 8, 0);
        row->setSpacing(0);
        recordNeighbours();
        settle();
    }

    QWidget* window() { return instance->window(); }

    template <class Item>
    Item* add(Item* item)
    {
        // The row is the toolbar's layout, so adding the item makes it a child of the toolbar,
        // which then owns it.
        row->addWidget(item);
        layOut();
        return item;
    }
    void layOut()
    {
        // Drops the cached size hints, so a replaced button counts at its new size. The toolbar is
        // then centred at the top: 200 px wide in an 800 px window, it starts at x = 300.
        row->invalidate();
        row->activate();
        toolbar->adjustSize();
        toolbar->move((window()->width() - toolbar->width()) / 2, 0);
        toolbar->show();
        settle();
    }
    // One step often posts the next, such as a reply that rebuilds a button whose predecessor then
    // waits for deletion, hence four rounds. Deferred deletions are sent explicitly because
    // processEvents() alone does not carry them out.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            scheduler->runPending();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void clickCentre(QWidget* widget)
    {
        // The press goes to the native window at the mapped position, so masks and widgets lying
        // on top take part as they do for a user. The widget must be laid out first.
        QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {},
                          widget->mapTo(window(), widget->rect().center()));
        settle();
    }
    // Opens a submenu button's menu and lets its asynchronous groups arrive.
    QMenu* open(IconSubmenuButton* button)
    {
        // EXPECT_NE records the failure but does not return, so null is tested again before the
        // click.
        EXPECT_NE(button, nullptr);
        if (!button) {
            return nullptr;
        }
        clickCentre(button);
        settle();
        return &button->menu();
    }
    // The menu's entries: texts, "--" for dividers and "[name]" for widget rows.
    static std::vector<std::string> entries(QMenu* menu)
    {
        std::vector<std::string> out;
        for (QAction* a : menu->actions()) {
            // Separators are tested first. Visibility is not looked at, so hidden actions are
            // listed too.
            if (a->isSeparator()) {
                out.push_back("--");
            } else if (auto* w = qobject_cast<QWidgetAction*>(a); w && w->defaultWidget()) {
                out.push_back("[" + w->defaultWidget()->objectName().toStdString() + "]");
            } else {
                out.push_back(a->text().toStdString());
            }
        }
        return out;
    }
    // Returns the first entry whose text matches exactly. A missing one is recorded as a failure
    // and gives null, which the caller must not use.
    static QAction* action(QMenu* menu, const std::string& text)
    {
        for (QAction* a : menu->actions()) {
            if (a->text().toStdString() == text) {
                return a;
            }
        }
        ADD_FAILURE() << "no entry " << text;
        return nullptr;
    }
    void closeMenus()
    {
        // The search goes through all levels below the window, so menus nested in other widgets
        // are closed as well.
        for (auto* menu : window()->findChildren<QMenu*>()) {
            menu->close();
        }
        settle();
    }

    QWidget* toolbar = nullptr;
    QHBoxLayout* row = nullptr;
    std::vector<std::string> neighbourCalls;
    // The core's calls when checkDesktopKeyboardMode ran.
    std::vector<std::string> callsAtKeyboardModeCheck;
    // Empty until the check has run with a live session.
    std::optional<bool> pointerInsideAtKeyboardModeCheck;
    bool closeCancelled = false;

private:
    void recordNeighbours()
    {
        auto& n = remoteMenuNeighbours(*instance);
        n.checkDesktopKeyboardMode = [this](std::weak_ptr<FFI> weak) -> Task<void> {
            neighbourCalls.push_back("checkDesktopKeyboardMode");
            // The calls are copied at this moment, so a test can tell which ones came before the
            // check.
            callsAtKeyboardModeCheck = core.calls();
            if (auto live = weak.lock()) {
                pointerInsideAtKeyboardModeCheck = live->inputModel.pointerInside;
            }
            co_return;
        };
        // The original hook is copied before it is replaced, and the copy is captured by value;
        // calling n.setViewOnly from the new hook would call itself without end.
        auto setViewOnly = n.setViewOnly;
        n.setViewOnly = [this, setViewOnly](FFI& root, const std::string& peerId, bool on) {
            neighbourCalls.push_back(std::string("setViewOnly ") + (on ? "true" : "false"));
            setViewOnly(root, peerId, on);
        };
        auto setShowMyCursor = n.setShowMyCursor;
        n.setShowMyCursor = [this, setShowMyCursor](FFI& root, bool on) {
            neighbourCalls.push_back(std::string("setShowMyCursor ") + (on ? "true" : "false"));
            setShowMyCursor(root, on);
        };
        // This hook and the next only record and do not forward, so no monitor is really opened.
        n.openMonitorInTheSameTab = [this](int display, FFI&, const PeerInfo&, bool updateCursorPos) {
            neighbourCalls.push_back("same tab " + std::to_string(display) +
                                     (updateCursorPos ? " cursor" : " no cursor"));
        };
        n.openMonitorInNewTabOrWindow = [this](int display, const std::string&, const PeerInfo&) {
            neighbourCalls.push_back("new window " + std::to_string(display));
        };
        n.showConnEndAuditDialogCloseCanceled = [this](std::shared_ptr<FFI>) -> Task<bool> {
            neighbourCalls.push_back("note");
            // Read when the dialog is asked for, so a test can change the answer between two
            // presses.
            co_return closeCancelled;
        };
        n.trackpadSpeedDialog = [this](const bridge::SessionId&, std::shared_ptr<FFI>) {
            neighbourCalls.push_back("trackpad speed");
        };
    }
};

} // namespace ui::testing
