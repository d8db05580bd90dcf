#pragma once

// The address-book panel in the main window over books set up directly (PeerCardFixture), a user
// signed in as "ann", a recording URL opener and a scripted colour picker.

#include <ab_tag_menu.h>
#include <address_book_panel.h>
#include <address_book_tag.h>
#include <api_server_suite.h>
#include <task_runner.h>
#include <testing/peer_card_fixture.h>
#include <url_opener.h>
#include <user_model.h>

#include <QLabel>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui::testing {

// Answers every pick with `answer`, or the start colour when none is set (a cancel).
class ScriptedColorPicker final : public ColorPicker
{
public:
    QColor pick(QWidget*, QColor start) override
    {
        starts.push_back(start);
        return answer ? *answer : start;
    }
    std::optional<QColor> answer;
    std::vector<QColor> starts;
};

class AbPanelFixture : public PeerCardFixture
{
protected:
    AbPanelFixture()
    {
        root->userModel.userName.set("ann");
        setUrlOpener(instance(), opener);
        setColorPicker(instance(), picker);
    }
    ~AbPanelFixture() override { panel.reset(); }

    AddressBook& show()
    {
        panel = std::make_unique<AddressBook>(instance(), QMargins(12, 0, 3, 0), window());
        panel->setGeometry(0, 0, 800, 600);
        panel->show();
        settle();
        return *panel;
    }
    // Runs what changed and lays the panel out.
    void update()
    {
        settle();
        if (panel) {
            panel->rebuildNow();
        }
        settle();
    }
    bool shown(QWidget* part) const { return part && panel && part->isVisibleTo(panel.get()); }
    std::vector<std::string> chipNames() const
    {
        std::vector<std::string> names;
        for (auto* chip : panel->tagChips()) {
            names.push_back(chip->name());
        }
        return names;
    }
    AddressBookTag* chip(const std::string& name) const
    {
        for (auto* c : panel->tagChips()) {
            if (c->name() == name) {
                return c;
            }
        }
        return nullptr;
    }
    // The entries' labels as a user reads them, "-" for a divider.
    static std::vector<std::string> labels(const MenuEntries& entries)
    {
        std::vector<std::string> shown;
        for (const auto& entry : entries) {
            if (std::dynamic_pointer_cast<MenuEntryDivider>(entry)) {
                shown.push_back("-");
            } else if (auto toggle = std::dynamic_pointer_cast<MenuEntrySwitchBase>(entry)) {
                shown.push_back(toggle->text);
            } else if (auto button = std::dynamic_pointer_cast<MenuEntryButton>(entry)) {
                std::unique_ptr<QWidget> child(button->childBuilder(MenuTextStyle{}));
                auto* label = qobject_cast<QLabel*>(child.get());
                shown.push_back(label ? label->text().toStdString() : "?");
            }
        }
        return shown;
    }
    template <class E = MenuEntryBase>
    static std::shared_ptr<E> entry(const MenuEntries& entries, const std::string& label)
    {
        const auto shown = labels(entries);
        auto it = std::find(shown.begin(), shown.end(), label);
        return it == shown.end() ? nullptr : std::dynamic_pointer_cast<E>(entries[std::size_t(it - shown.begin())]);
    }
    bool choose(const MenuEntries& entries, const std::string& label)
    {
        auto button = entry<MenuEntryButton>(entries, label);
        if (!button) {
            return false;
        }
        button->action();
        settle();
        return true;
    }

    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    std::shared_ptr<ScriptedColorPicker> picker = std::make_shared<ScriptedColorPicker>();
    std::unique_ptr<AddressBook> panel;
};

// The same, with the books' requests going to the scripted account server (one per suite, reset
// per test) under the token "tok-panel" of "ann".
class AbServedPanelFixture : public WithApiServer<AbPanelFixture>
{
protected:
    using Json = nlohmann::ordered_json;

    void SetUp() override
    {
        ASSERT_TRUE(server->running());
        serveSignedIn("tok-panel");
    }
    bool waitFor(const std::function<bool()>& done)
    {
        return pumpUntil(*f.scheduler, [&] {
            settle();
            return done();
        });
    }
};

} // namespace ui::testing
