#pragma once

// The window-wide root's address-book model against the scripted account server, signed in as
// "ann", with a root overlay so that toasts can be read with their colour.

#include <ab_model.h>

#include <overlay_host.h>
#include <theme.h>

#include "../../testing/account_fixture.h"

#include <QLabel>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

namespace ui::testing {

class AbFixture : public AccountFixture
{
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        MyTheme::applyToWindow(*f.instance, ThemeMode::light);
        f.instance->window()->resize(800, 600);
        installRootOverlay(*f.instance);
        token = signIn();
        root->userModel.userName.set("ann");
    }

    AbModel& model() { return root->abModel; }
    std::shared_ptr<Ab> ab(const std::string& name) { return std::dynamic_pointer_cast<Ab>(model().bookNamed(name)); }
    std::shared_ptr<Ab> personal() { return ab(kPersonalAddressBookName); }
    static Json peer(const std::string& id, Json extra = Json::object())
    {
        Json p{{"id", id}, {"alias", "alias " + id}, {"tags", Json::array()}};
        for (const auto& [k, v] : extra.items()) {
            p[k] = v;
        }
        return p;
    }
    static Json peers(int count, const std::string& prefix = "p")
    {
        Json list = Json::array();
        for (int i = 0; i < count; ++i) {
            list.push_back(peer(prefix + std::to_string(i)));
        }
        return list;
    }
    // The server's books: the personal one "pg" and the given shared profiles.
    void serve(Json books, Json profiles = Json::array(), Json extra = Json::object())
    {
        Json ab{{"personal", "pg"}, {"settings", Json::object()}, {"profiles", profiles}, {"books", books}};
        for (const auto& [k, v] : extra.items()) {
            ab[k] = v;
        }
        server->setState({{"ab", ab}});
    }
    // The list pull, and the current book's pull that it may leave running on its own.
    void pullList()
    {
        run(model().pullAb(ForcePullAb::listAndCurrent));
        settle();
    }
    // Until no book pulls and the detached steps ran.
    void settle()
    {
        EXPECT_TRUE(pumpUntil(*f.scheduler, [this] {
            const auto& books = model().addressbooks.get();
            return std::none_of(books.begin(), books.end(), [](const auto& b) { return b->pulling; });
        }));
        f.scheduler->runUntilIdle();
    }
    std::vector<std::string> toasts()
    {
        std::vector<std::string> texts;
        for (auto* label : f.instance->window()->findChildren<QLabel*>("toast")) {
            texts.push_back(label->text().toStdString());
        }
        return texts;
    }
    bool lastToastRed()
    {
        auto labels = f.instance->window()->findChildren<QLabel*>("toast");
        return !labels.empty() && labels.back()->palette().color(QPalette::WindowText) == QColor(Qt::red);
    }
    // The texts handed to mainSaveAb, in order.
    std::vector<std::string> savedCaches();

    std::string token;
};

} // namespace ui::testing
