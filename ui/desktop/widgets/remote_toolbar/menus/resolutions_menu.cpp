/*
 * Builds the "Resolution" submenu from the session's current display and sends the chosen size to
 * the peer. List radios and the custom row go through onChanged, which remembers the choice and
 * drops sizes that are invalid or already in effect; the original and fit-local buttons call
 * changeResolution directly. That method spawns two independent tasks, the request itself and a
 * delayed check that fits the window. The session is held weakly and locked again for each action,
 * so a menu that outlives it does nothing.
 */
#include "resolutions_menu.h"

#include <ffi.h>
#include <platform_ffi.h>
#include <session_reads.h>
#include <state_global.h>
#include <translate_options.h>
#include <ui_log.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>

#include <cmath>

namespace ui {

namespace {

using toolbar::kLogTarget;

constexpr int kFieldWidth = 42;

std::string sizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// The integer parts of the rectangle's size; 0 x 0 without one.
ResolutionSize truncatedSize(const std::optional<QRectF>& rect)
{
    if (!rect) {
        return {};
    }
    return {int(rect->width()), int(rect->height())};
}

// The field writes each edit straight into `text`, which it holds by reference, so the string's
// owner must outlive the field. The initial text is set before the signal is connected and is not
// echoed back.
QLineEdit* sizeField(QString& text, const char* name)
{
    auto* field = new QLineEdit(text);
    field->setObjectName(name);
    field->setFrame(false);
    field->setFixedWidth(kFieldWidth);
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(kResolutionFieldPattern), field));
    QObject::connect(field, &QLineEdit::textChanged, field, [&text](const QString& typed) { text = typed; });
    return field;
}

// Closes the submenu that holds `row` and every menu above it.
void closeMenusAbove(QWidget& row)
{
    // Walks the QObject parents instead of closing one popup, because the row sits in a submenu
    // whose parent menus would otherwise stay open.
    for (QObject* o = row.parent(); o; o = o->parent()) {
        if (auto* menu = qobject_cast<QMenu*>(o)) {
            menu->close();
        }
    }
}

// The custom entry: a radio with the two size fields in its label; the fields keep the menu open.
class CustomResolutionEntry final : public ToolbarMenuChild
{
public:
    CustomResolutionEntry(UiInstance& instance, ResolutionsMenu& menu)
        : m_instance(instance)
        , m_menu(menu)
    {}

    void addTo(ToolbarMenuBuild& build) const override
    {
        ToolbarMenuWidgetRow([this, &ffi = build.ffi] {
            auto* row = new QWidget;
            row->setObjectName("customResolutionRow");
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(12, 0, 12, 0);
            auto* radio =
                new QRadioButton(QString::fromStdString(translate(m_instance, "resolution_custom_tip")) + " ");
            radio->setObjectName("customResolutionRadio");
            // A radio that is not auto-exclusive toggles off when clicked while checked. The click
            // handler therefore checks it again, so choosing the custom entry twice sends the
            // typed size again instead of clearing the mark.
            radio->setAutoExclusive(false);
            radio->setChecked(m_menu.groupValue() == ResolutionsMenu::kCustom);
            layout->addWidget(radio);
            layout->addWidget(sizeField(m_menu.customWidth(), "customResolutionWidth"));
            layout->addWidget(new QLabel(" x "));
            layout->addWidget(sizeField(m_menu.customHeight(), "customResolutionHeight"));
            // `clicked` fires for user clicks and click(), not for setChecked(), so neither the
            // initial state nor the re-check inside the handler triggers a change. The menu state
            // is captured by reference and has to outlive the row.
            QObject::connect(radio, &QRadioButton::clicked, row, [row, radio, &ffi, &menu = m_menu] {
                radio->setChecked(true);
                menuDismissCallback(ffi);
                menu.onChanged(std::string(ResolutionsMenu::kCustom));
                closeMenusAbove(*row);
            });
            return row;
        }).addTo(build);
    }

private:
    UiInstance& m_instance;
    ResolutionsMenu& m_menu;
};

// The check 3 s after a change: fit the window when the peer carried it out.
Task<void> fitAfterChange(std::weak_ptr<FFI> weak, std::shared_ptr<ScreenAdjustor> adjustor, UiInstance& instance,
                          ResolutionSize asked)
{
    // The wait holds the session weakly, so closing it meanwhile ends the check. If 1280x720 is
    // asked for and then 640x400 a second later, the first check finds 640x400 in effect and
    // stops, leaving the fit to the second.
    co_await instance.delay(ResolutionsMenu::kFitCheckDelayMs);
    auto root = weak.lock();
    if (!root || truncatedSize(root->ffiModel.rect) != asked) {
        co_return;
    }
    root.reset();
    const bool canAdjust = co_await adjustor->isWindowCanBeAdjusted();
    // Full screen and the maximized state are read after the awaited call, since they may change
    // during it. An unknown maximized state counts as maximized, which leaves the window alone.
    if (!canAdjust || stateGlobal(instance).fullscreen.get() || adjustor->isWindowMaximized().value_or(true)) {
        co_return;
    }
    co_await adjustor->doAdjustWindow();
}

} // namespace

ResolutionsMenu::ResolutionsMenu(std::string peerId, std::weak_ptr<FFI> root, std::shared_ptr<ScreenAdjustor> adjustor)
    : m_peerId(std::move(peerId))
    , m_root(std::move(root))
    , m_adjustor(std::move(adjustor))
{
    if (auto live = m_root.lock()) {
        const auto size = truncatedSize(scaledRect(*live));
        // Without a rectangle the fields stay empty instead of showing "0", and an empty field
        // parses to no size.
        if (scaledRect(*live)) {
            m_customWidth = QString::number(size.width);
            m_customHeight = QString::number(size.height);
        }
        loadLocalResolution(*live);
    }
}

// A physical display needs at least two listed sizes to offer a choice, whereas a virtual one is
// offered the menu even with a single entry because a size can be typed. A current display of -1
// names no single display to change.
bool ResolutionsMenu::visible(const FFI& root) const
{
    const auto& model = root.ffiModel;
    return model.keyboard() && (model.isVirtualDisplayResolution() || model.pi().resolutions.size() >= 2) &&
           model.pi().currentDisplay != -1;
}

std::optional<QRectF> ResolutionsMenu::scaledRect(const FFI& root) const
{
    const auto& rect = root.ffiModel.rect;
    if (!rect) {
        return std::nullopt;
    }
    const double scale = root.ffiModel.pi().scaleOfDisplay(root.ffiModel.pi().currentDisplay);
    return QRectF(rect->left(), rect->top(), rect->width() / scale, rect->height() / scale);
}

// A virtual display takes the local size as it is; a physical one needs an exact match in the
// peer's list. With a local 2560x1440 and a list of 1920x1080 and 1280x720 there is no best fit.
// Whenever a value is returned it equals m_local.
std::optional<ResolutionSize> ResolutionsMenu::bestFitResolution(const FFI& root) const
{
    if (!m_local) {
        return std::nullopt;
    }
    if (root.ffiModel.isVirtualDisplayResolution()) {
        return m_local;
    }
    for (const auto& r : root.ffiModel.pi().resolutions) {
        if (r.width == m_local->width && r.height == m_local->height) {
            return ResolutionSize{r.width, r.height};
        }
    }
    return std::nullopt;
}

// Having no best fit counts as fitting, because the caller uses false to mean that the fit-local
// entry should be shown.
bool ResolutionsMenu::isRemoteResolutionFitLocal(const FFI& root) const
{
    auto best = bestFitResolution(root);
    if (!best) {
        return true;
    }
    auto rect = scaledRect(root);
    return rect && truncatedSize(rect) == *best;
}

void ResolutionsMenu::setGroupValue(const FFI& root)
{
    const int display = root.ffiModel.pi().currentDisplay;
    if (display == -1) {
        return;
    }
    // The remembered value matters here just for the custom choice. Otherwise the selection comes
    // from the size in effect, so a list entry the peer did not carry out is not shown as
    // selected.
    if (stateGlobal(root.instance).getLastResolutionGroupValue(m_peerId, display) ==
        std::optional<std::string>(kCustom)) {
        m_groupValue = kCustom;
        return;
    }
    const auto size = truncatedSize(scaledRect(root));
    m_groupValue = sizeText(size.width, size.height);
}

// The buttons and radios capture `this`, so this object must stay alive as long as the menu made
// from them. The group value is set first because the radios are built with it.
void ResolutionsMenu::addTo(ToolbarMenuChildren& out)
{
    auto root = m_root.lock();
    if (!root || !visible(*root)) {
        return;
    }
    setGroupValue(*root);
    auto& instance = root->instance;
    const auto& model = root->ffiModel;
    const auto& pi = model.pi();
    ToolbarMenuChildren entries;

    const bool originalKnownAndAway = model.isOriginalResolutionSet() && !model.isOriginalResolution();
    if (auto display = pi.tryGetDisplayIfNotAllDisplay(); display && originalKnownAndAway) {
        const ui::Resolution original{display->originalWidth, display->originalHeight};
        // The original size is offered only if the peer lists it, so the button cannot ask for a
        // size outside that list.
        if (std::find(pi.resolutions.begin(), pi.resolutions.end(), original) != pi.resolutions.end()) {
            entries.push_back(std::make_unique<ToolbarMenuItemButton>(
                QString::fromStdString(translate(instance, "resolution_original_tip") + " " +
                                       sizeText(original.width, original.height)),
                [this, original] { changeResolution(original.width, original.height); }));
        }
    }
    const bool fitLocalShown = !isRemoteResolutionFitLocal(*root);
    if (fitLocalShown) {
        const auto local = m_local.value_or(ResolutionSize{});
        entries.push_back(std::make_unique<ToolbarMenuItemButton>(
            QString::fromStdString(translate(instance, "resolution_fit_local_tip") + " " +
                                   sizeText(local.width, local.height)),
            [this] {
                // The best fit is worked out again at the click, since the peer's list or the
                // display may have changed after the label was written.
                if (auto live = m_root.lock()) {
                    if (auto best = bestFitResolution(*live)) {
                        changeResolution(best->width, best->height);
                    }
                }
            }));
    }
    const bool isVirtual = model.isVirtualDisplayResolution();
    if (isVirtual) {
        entries.push_back(std::make_unique<CustomResolutionEntry>(instance, *this));
    }
    // The divider follows these conditions, not the entries added: an original size missing from
    // the list still yields a divider.
    if (originalKnownAndAway || fitLocalShown || isVirtual) {
        entries.push_back(std::make_unique<ToolbarMenuDivider>());
    }
    // The values use the same "WxH" text as m_groupValue, so they can be matched as strings. While
    // that is "custom", no list entry equals it.
    for (const auto& r : pi.resolutions) {
        const std::string value = sizeText(r.width, r.height);
        entries.push_back(std::make_unique<RdoMenuButton<std::string>>(
            value, m_groupValue, [this](const std::string& chosen) { onChanged(chosen); },
            QString::fromStdString(value)));
    }
    out.push_back(
        std::make_unique<SubmenuButton>(QString::fromStdString(translate(instance, "Resolution")), std::move(entries)));
}

void ResolutionsMenu::onChanged(const std::optional<std::string>& value)
{
    auto root = m_root.lock();
    if (!root) {
        return;
    }
    const int display = root->ffiModel.pi().currentDisplay;
    if (display == -1) {
        return;
    }
    // The choice is stored before it is parsed, so "custom" is remembered even when the typed
    // fields yield no size and nothing is sent.
    stateGlobal(root->instance).setLastResolutionGroupValue(m_peerId, display, value);
    if (!value) {
        return;
    }
    // A side that does not parse, or is 0, sends nothing: the peer is never asked for 0 x 0.
    const auto size = *value == kCustom
                          ? parseResolutionFields(m_customWidth.toStdString(), m_customHeight.toStdString())
                          : parseResolutionValue(*value);
    if (!size || *size == truncatedSize(scaledRect(*root))) {
        return;
    }
    root.reset();
    changeResolution(size->width, size->height);
}

void ResolutionsMenu::changeResolution(int width, int height)
{
    auto root = m_root.lock();
    if (!root) {
        return;
    }
    const int display = root->ffiModel.pi().currentDisplay;
    if (display == -1) {
        return;
    }
    auto& instance = root->instance;
    // The values are passed as parameters because a coroutine copies these into its frame, while
    // captures would live in the lambda object, a temporary that is gone once this statement ends.
    instance.spawn(
        [](UiInstance& instance, bridge::SessionId session, int display, int width, int height) -> Task<void> {
            auto sent = co_await callCore(
                instance, [&](auto& core) { return core.sessionChangeResolution(session, display, width, height); });
            if (!sent) {
                log::warn(kLogTarget, "sessionChangeResolution failed: " + sent.error().message);
            }
        }(instance, root->sessionId, display, width, height),
        "change resolution");
    // The check is scheduled whether or not the request succeeds. It compares the size in effect
    // with the one asked for, so a refused request normally ends without a fit.
    instance.spawn(fitAfterChange(m_root, m_adjustor, instance, ResolutionSize{width, height}), "fit after resolution");
}

// Clearing the old value first means that each early return leaves no local size, which in turn
// hides the fit-local entry. A failed Wayland query is treated as not Wayland.
void ResolutionsMenu::loadLocalResolution(FFI& root)
{
    auto& instance = root.instance;
    m_local.reset();
    if (callCore(instance, [](auto& core) { return core.mainCurrentIsWayland(); }).value_or(false)) {
        QWidget* window = instance.window();
        const QScreen* screen = window ? window->screen() : nullptr;
        if (!screen) {
            log::debug(kLogTarget, "Failed to get local resolution on Wayland: the window has no screen");
            return;
        }
        const QRect frame = screen->geometry();
        m_local = ResolutionSize{frame.width(), frame.height()};
        return;
    }
    auto text = callCore(instance, [](auto& core) { return core.mainGetMainDisplay(); });
    if (!text) {
        log::debug(kLogTarget, "mainGetMainDisplay failed: " + text.error().message);
        return;
    }
    const auto answer = parseMainDisplay(*text);
    if (answer.error) {
        log::debug(kLogTarget, "Failed to decode " + *text + ", " + *answer.error);
        return;
    }
    // An empty answer is no error: it arrives here without a size, so m_local stays empty and
    // nothing is logged.
    m_local = answer.size;
}

} // namespace ui
