#pragma once

// A shown connection-manager window whose root view is the real page, fed through the core's
// events; the core holds no connection at start.

#include "card_fixture.h"

#include <connection_card.h>
#include <controlled_panel.h>
#include <desktop_server_page.h>

#include <QAbstractButton>

namespace ui::testing {

class WindowFixture : public CardFixture
{
public:
    WindowFixture()
    {
        core.answer("cmGetClientsState", "[]");
        page = mount(new cm::DesktopServerPage(*instance));
        settle();
        host.log.clear();
        core.clearCalls();
    }

    cm::ConnectionManager& manager() { return *page->manager(); }
    // The card the window shows, of the kind asked for; null otherwise.
    template <class Card>
    Card* shownCard()
    {
        auto* card = manager().card();
        return card ? dynamic_cast<Card*>(card->card()) : nullptr;
    }
    // Runs only what is due now: the cards' and panels' timers wait for `advance`.
    void refresh() { settle(); }
    // A client through the core's event; "disconnected": true ends it afterwards, as the core does.
    void add(int id, const std::string& peerId, nlohmann::ordered_json changes = nlohmann::ordered_json::object())
    {
        const bool ended = changes.value("disconnected", false);
        changes.erase("disconnected");
        server().addConnection(clientEvent(clientJson(id, peerId, std::move(changes))));
        settle();
        if (ended) {
            end(id);
        }
    }
    // The core's removal without close: the session ended, the record stays.
    void end(int id)
    {
        server().onClientRemove({{"id", std::to_string(id)}, {"close", "false"}});
        settle();
    }
    // Presses the button of the window with this text.
    bool press(const QString& text)
    {
        for (auto* button : window()->findChildren<QAbstractButton*>()) {
            if (button->text() == text && button->isVisible()) {
                button->click();
                settle();
                return true;
            }
        }
        return false;
    }
    // The window's close event, as the host sends it for the close button or a close().
    void closeEvent()
    {
        windowEvents(window()).deliver(host::WindowEvent::Close);
        settle();
    }
    std::size_t count(const std::string& prefix) const { return host.logOf(prefix).size(); }

    cm::DesktopServerPage* page = nullptr;
};

} // namespace ui::testing
