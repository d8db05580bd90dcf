#pragma once

// The peer tab page in the main window over the demo core (PeersViewFixture): the page made on
// demand, so a test can script the core first, and helpers that read what the page stored.

#include <peer_tab_page.h>
#include <testing/peers_view_fixture.h>

#include <QApplication>

#include <memory>
#include <optional>
#include <string>

namespace ui::testing {

class PeerTabPageFixture : public PeersViewFixture
{
protected:
    ~PeerTabPageFixture() override { page.reset(); }

    PeerTabPage& show(int width = 800, int height = 500)
    {
        page = std::make_unique<PeerTabPage>(instance(), window());
        page->setGeometry(0, 0, width, height);
        page->show();
        settle();
        return *page;
    }
    PeerTabModel& tabs() { return root->peerTabModel; }
    std::optional<std::string> uiOption(const std::string& key) const { return f.core.option("local_ui", key); }
    std::optional<std::string> localOption(const std::string& key) const { return f.core.option("local", key); }
    void fix(const std::string& key) { f.core.setOption("fixed", key, "Y"); }
    bool shown(QWidget& part) const { return page && part.isVisibleTo(page.get()); }
    // The open popup menu of the program, if any.
    static QWidget* openPopup() { return QApplication::activePopupWidget(); }

    std::unique_ptr<PeerTabPage> page;
};

} // namespace ui::testing
