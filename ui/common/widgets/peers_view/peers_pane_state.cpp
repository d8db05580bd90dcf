/*
 * Keeps the pane's search text, search field and sort key in the window's registry, so each is
 * made at first use and shared afterwards. Edits flow from the field into the text, not back.
 */
#include "peers_pane_state.h"

#include <platform_ffi.h>

#include <memory>

namespace ui {

namespace {

// One tag serves the three entries, which differ in type.
constexpr const char* kTag = "peers pane";

} // namespace

Rx<QString>& peerSearchText(UiInstance& instance)
{
    return instance.registry().permanent<Rx<QString>>(kTag);
}

QLineEdit& peerSearchTextController(UiInstance& instance)
{
    return instance.registry().permanent<QLineEdit>(kTag, [&instance] {
        auto edit = std::make_shared<QLineEdit>(peerSearchText(instance).get());
        Rx<QString>* text = &peerSearchText(instance);
        QObject::connect(edit.get(), &QLineEdit::textChanged, text, [text](const QString& t) { text->set(t); });
        return edit;
    });
}

Rx<std::string>& peerSort(UiInstance& instance)
{
    return instance.registry().permanent<Rx<std::string>>(kTag, [&instance] {
        auto stored = callCore(instance, [](auto& core) { return core.getLocalUiOption("peer-sorting"); });
        // Without a stored value the key starts empty.
        return std::make_shared<Rx<std::string>>(stored ? *stored : std::string());
    });
}

} // namespace ui
