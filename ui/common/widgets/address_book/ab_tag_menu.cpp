/*
 * Builds the entries of the tag header's and the tag chip's menus and carries out their actions.
 * abTagHeaderEntries turns a list of keys into entries, abTagChipEntries makes those of one tag,
 * and showAbMenu turns a set of entries into items and spawns the task that shows them. Actions
 * run after the builder has returned, so they hold the tag by value, and those that need the model
 * look it up through abModel when they run and do nothing if it is null. The colour picker sits in
 * a registry slot of the instance, which setColorPicker can refill.
 */
#include "ab_tag_menu.h"

#include "ab_add_dialogs.h"
#include "address_book_rules.h"

#include <common_dialogs.h>
#include <ffi.h>
#include <fire_core.h>
#include <popup_menu.h>
#include <spawn_then.h>
#include <translate_options.h>
#include <url_opener.h>

#include <QColorDialog>
#include <QPointer>

namespace ui {

namespace {

class QtColorPicker final : public ColorPicker
{
public:
    // Runs the dialog's own event loop until it closes, so other code can run meanwhile. A cancel
    // returns `start`, which the caller sees as an unchanged colour.
    QColor pick(QWidget* parent, QColor start) override
    {
        // The dialog's own basic palette and HSV picker; cancel gives an invalid colour.
        const QColor picked = QColorDialog::getColor(start, parent, {}, QColorDialog::DontUseNativeDialog);
        return picked.isValid() ? picked : start;
    }
};

// Wraps the picker so that a newly made slot already holds the Qt one and colorPicker has
// something to return before setColorPicker is ever called.
struct ColorPickerSlot
{
    std::shared_ptr<ColorPicker> picker = std::make_shared<QtColorPicker>();
};

// Gives null when the instance has no root object, so callers check the result before use.
AbModel* abModel(UiInstance& instance)
{
    FFI* root = globalFFI(instance);
    return root ? &root->abModel : nullptr;
}

Task<bool> optionIsOn(UiInstance& instance, std::string key)
{
    auto value = callCore(instance, [&key](auto& core) { return core.mainGetLocalOption(key); });
    co_return value&& value.value() == "Y";
}

// Writes the option without waiting for it, then sets the model's flag at once.
Task<void> writeThenSet(UiInstance& instance, std::string key, Rx<bool> AbModel::*flag, bool on)
{
    // Worked out up front and captured by value, as the spawned write can outlive this coroutine.
    const std::string value = abOptionValue(instance, on);
    instance.spawn(fireCore(instance, "mainSetLocalOption",
                            [key, value](auto& core) { return core.mainSetLocalOption(key, value); }),
                   "mainSetLocalOption");
    // The flag is set whatever becomes of the write. The member pointer lets one function serve
    // both sortTags and filterByIntersection.
    if (AbModel* model = abModel(instance)) {
        (model->*flag).set(on);
    }
    // Nothing is awaited above, so this statement is what makes the function a coroutine, as its
    // Task return type needs.
    co_return;
}

// Unlike writeThenSet, this writes no option itself: it hands the value to the model and waits
// until the model's setter is done.
Task<void> setSync(UiInstance& instance, bool on)
{
    if (AbModel* model = abModel(instance)) {
        co_await model->setShouldAsync(on);
    }
}

// A switch over a local option: the getter reads the option, `apply` stores the new value.
std::shared_ptr<MenuEntryBase> optionSwitch(UiInstance& instance, const std::string& key, const std::string& text,
                                            std::function<Task<void>(bool)> apply)
{
    MenuEntryOptions options;
    options.dismissOnClicked = true;
    // Checked once, when the entry is built; nothing here updates it afterwards, so a change shows
    // up in the next menu built.
    options.enabled = std::make_shared<Rx<bool>>(!isOptionFixed(instance, key));
    return MenuEntrySwitch::create(
        instance, [&instance, key] { return optionIsOn(instance, key); }, std::move(apply), translate(instance, text),
        std::move(options));
}

std::optional<QString> renameError(UiInstance& instance, const std::string& tag, const QString& text)
{
    // Trimmed just as the rename action trims, so the name checked is the name sent.
    const std::string name = text.trimmed().toStdString();
    if (name.empty()) {
        return QString::fromStdString(translate(instance, "Can not be empty"));
    }
    AbModel* model = abModel(instance);
    // The tag's own name isn't treated as taken: for "work", typing "work" passes, while "home" is
    // refused if the book has it. Without a model this check is skipped.
    if (model && name != tag && model->current().tagContainBy(name)) {
        return QString::fromStdString(translate(instance, "Already exists"));
    }
    return std::nullopt;
}

} // namespace

ColorPicker& colorPicker(UiInstance& instance)
{
    // Returns a reference into the slot without sharing ownership, so it must not be kept across a
    // call of setColorPicker. Both functions must use the same key to reach the same slot.
    return *instance.registry().permanent<ColorPickerSlot>("abColorPicker").picker;
}

void setColorPicker(UiInstance& instance, std::shared_ptr<ColorPicker> picker)
{
    instance.registry().permanent<ColorPickerSlot>("abColorPicker").picker = std::move(picker);
}

MenuConfig abMenuConfig()
{
    return MenuConfig{.height = 20, .dividerHeight = 3, .boxWidth = std::nullopt, .commonColor = 0xFF2F628C};
}

std::shared_ptr<MenuEntryButton> getEntry(UiInstance& instance, const std::string& key, std::function<void()> action)
{
    MenuEntryOptions options;
    options.dismissOnClicked = true;
    return std::make_shared<MenuEntryButton>(menuText(translate(instance, key)), std::move(action), std::move(options));
}

std::string abOptionValue(UiInstance& instance, bool on)
{
    if (on) {
        return "Y";
    }
    return isCustomClient(instance) ? "N" : "";
}

std::shared_ptr<MenuEntryBase> sortMenuItem(UiInstance& instance)
{
    return optionSwitch(instance, "sync-ab-tags", "Sort tags", [&instance](bool on) {
        return writeThenSet(instance, "sync-ab-tags", &AbModel::sortTags, on);
    });
}

std::shared_ptr<MenuEntryBase> syncMenuItem(UiInstance& instance)
{
    return optionSwitch(instance, "sync-ab-with-recent-sessions", "Sync with recent sessions",
                        [&instance](bool on) { return setSync(instance, on); });
}

std::shared_ptr<MenuEntryBase> filterMenuItem(UiInstance& instance)
{
    return optionSwitch(instance, "filter-ab-by-intersection", "Filter by intersection", [&instance](bool on) {
        return writeThenSet(instance, "filter-ab-by-intersection", &AbModel::filterByIntersection, on);
    });
}

Task<void> openAbWebConsole(UiInstance& instance)
{
    auto server = co_await callCore(instance, [](auto& core) { return core.mainGetApiServer(); });
    // A failed call leaves no value, and then nothing opens.
    if (server) {
        // Only an http or https address opens; any other is ignored without a word.
        urlOpener(instance).open(server.value());
    }
}

MenuEntries abTagHeaderEntries(UiInstance& instance)
{
    AbModel* model = abModel(instance);
    if (!model) {
        return {};
    }
    MenuEntries entries;
    // Which keys appear depends on the legacy mode and on whether the current book can be written.
    // The branches compare the untranslated keys, so their spelling must match that of
    // abTagMenuEntries; an empty key stands for a divider.
    for (const std::string& key : abTagMenuEntries(model->legacyMode.get(), model->current().canWrite())) {
        if (key.empty()) {
            entries.push_back(std::make_shared<MenuEntryDivider>());
        } else if (key == "Add ID") {
            entries.push_back(getEntry(instance, key, [&instance] { addIdToCurrentAb(instance); }));
        } else if (key == "Add Tag") {
            entries.push_back(getEntry(instance, key, [&instance] { abAddTag(instance); }));
        } else if (key == "Unselect all tags") {
            entries.push_back(getEntry(instance, key, [&instance] {
                // Looked up again at the click instead of capturing `model`, which was fetched
                // when the menu was built.
                if (AbModel* m = abModel(instance)) {
                    m->unsetSelectedTags();
                }
            }));
        } else if (key == "Sort tags") {
            entries.push_back(sortMenuItem(instance));
        } else if (key == "Sync with recent sessions") {
            entries.push_back(syncMenuItem(instance));
        } else if (key == "Filter by intersection") {
            entries.push_back(filterMenuItem(instance));
        } else {
            // Takes every key not matched above, so a key newly added to abTagMenuEntries opens
            // the web console until it gets a branch of its own.
            entries.push_back(getEntry(instance, key, [&instance] {
                instance.spawn(openAbWebConsole(instance), "address book: web console");
            }));
        }
    }
    return entries;
}

MenuEntries abTagChipEntries(UiInstance& instance, const std::string& tag)
{
    MenuEntries entries;
    entries.push_back(getEntry(instance, "Rename", [&instance, tag] {
        RenameOptions options;
        options.validator = [&instance, tag](const QString& text) { return renameError(instance, tag, text); };
        renameDialog(
            instance, QString::fromStdString(tag),
            [&instance, tag](const QString& renamed) {
                // Typing "  work " for the tag "work" gives the same name after trimming, so no
                // rename is started.
                const std::string name = renamed.trimmed().toStdString();
                AbModel* model = abModel(instance);
                if (model && name != tag) {
                    spawnThen(
                        instance, model->renameTag(tag, name), [](bool) {}, "address book: rename tag");
                }
            },
            std::move(options));
    }));
    entries.push_back(getEntry(instance, "Change Color", [&instance, tag] {
        AbModel* model = abModel(instance);
        if (!model) {
            return;
        }
        const QColor start = QColor::fromRgba(model->getCurrentAbTagColor(tag));
        const QColor picked = colorPicker(instance).pick(instance.window(), start);
        // The picker may have run a loop of its own: the model is looked up again.
        model = abModel(instance);
        // A cancelled pick equals `start` and so causes no call, just like choosing the same
        // colour again. The validity check covers pickers that return an invalid colour.
        if (model && picked.isValid() && picked.rgba() != start.rgba()) {
            spawnThen(
                instance, model->setTagColor(tag, picked.rgba()), [](bool) {}, "address book: tag colour");
        }
    }));
    // The deletion starts straight from the click, with no dialog in between.
    entries.push_back(getEntry(instance, "Delete", [&instance, tag] {
        if (AbModel* model = abModel(instance)) {
            spawnThen(
                instance, model->deleteTag(tag), [](bool) {}, "address book: delete tag");
        }
    }));
    return entries;
}

void showAbMenu(UiInstance& instance, QWidget& context, MenuEntries entries, QRect anchor)
{
    // Has to come before the spawn below, which moves `entries` away.
    auto items = buildMenuItems(instance, entries, abMenuConfig());
    // The lambda captures nothing and takes all it needs as parameters: these are kept in the
    // coroutine's frame, while captures would vanish with the temporary lambda. The QPointer turns
    // null if the widget is destroyed before the task starts, and then no menu opens.
    instance.spawn(
        [](UiInstance& instance, QPointer<QWidget> context, PopupMenuItems items, QRect anchor,
           MenuEntries entries) -> Task<void> {
            if (!context) {
                co_return;
            }
            // The entries live as long as their menu.
            auto closed = co_await showMenu(instance, *context, std::move(items), anchor, 8);
            (void)closed;
            (void)entries;
        }(instance, QPointer<QWidget>(&context), std::move(items), anchor, std::move(entries)),
        "address book: menu");
}

} // namespace ui
