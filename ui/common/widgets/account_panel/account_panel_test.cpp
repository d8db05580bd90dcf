// What both account tabs of the peer pane get from their shared frame.

#include <account_panel.h>
#include <address_book_panel.h>
#include <my_group_panel.h>
#include <testing/peer_card_fixture.h>
#include <user_model.h>

#include <QApplication>
#include <QEvent>
#include <QPushButton>

#include <functional>
#include <memory>

namespace ui {
namespace {

using AccountPanelTabs = testing::PeerCardFixture;

TEST_F(AccountPanelTabs, ALanguageChangeTranslatesLoginAgain)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<AccountPanel>()> make;
    };
    const Case cases[] = {
        {"the address book", [&] { return std::make_unique<AddressBook>(instance(), QMargins(), window()); }},
        {"the group", [&] { return std::make_unique<MyGroup>(instance(), QMargins(), window()); }},
    };
    root->userModel.userName.set("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.core.clearScript("translate");
        auto panel = c.make();
        panel->show();
        settle();
        ASSERT_EQ(panel->loginButton()->text().toStdString(), "Login");
        f.core.answer("translate", "Connexion");
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(window(), &change);
        EXPECT_EQ(panel->loginButton()->text().toStdString(), "Connexion");
    }
}

} // namespace
} // namespace ui
