/*
 * Shows dialogs as masked layers in an overlay and tracks them until they close. The show template
 * in the header puts each new dialog in the manager's list through store, inserts its layer and
 * registers a back interceptor under its tag. Closing runs the other way: the dialog leaves the
 * list, its result is completed, its layer goes and then its interceptor. Displaced dialogs move
 * to a second list, which closing by tag does not reach. The mobile action bar is a separate
 * overlay entry whose visible flag is also kept in the core's local options.
 */
#include "dialog_manager.h"

#include "back_navigation.h"
#include "busy_indicator.h"
#include "custom_alert_dialog.h"
#include "theme.h"
#include "translate_options.h"

#include <platform_ffi.h>

#include <ui_log.h>

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::dialogs";
constexpr int kLoadingBoxWidth = 500;
constexpr int kLoadingContentWidth = 240;
constexpr int kLoadingTextPixels = 15;

} // namespace

DialogEntry::DialogEntry(QColor mask, bool clickMaskDismiss, std::function<void()> onMaskDismiss)
    : m_mask(mask)
    , m_clickMaskDismiss(clickMaskDismiss)
    , m_onMaskDismiss(std::move(onMaskDismiss))
{
    setObjectName("dialogEntry");
    auto* layout = new QGridLayout(this);
    // The margins keep the view at least 24 pixels from the edges, so some mask stays free to
    // click around a large dialog.
    layout->setContentsMargins(24, 24, 24, 24);
}

void DialogEntry::setView(QWidget* view)
{
    // A rebuild can be started by a widget inside the old view whose handler is still running, so
    // the view disappears now but is freed later.
    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
    }
    m_view = view;
    if (view) {
        // The cast holds because the constructor installs a QGridLayout. Adding the view also
        // makes this entry its parent, so it is deleted along with the layer.
        static_cast<QGridLayout*>(layout())->addWidget(view, 0, 0, Qt::AlignCenter);
        view->show();
    }
}

void DialogEntry::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), m_mask);
}

void DialogEntry::mousePressEvent(QMouseEvent* event)
{
    // An ignored press would travel on to the parent widget, so what lies under the mask could
    // react to it.
    event->accept();
}

void DialogEntry::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A release inside the view sets the inside mark: it never closes the dialog.
    const bool inside = m_view && m_view->geometry().contains(event->position().toPoint());
    // With show's callback this closes the dialog and removes this very layer, so nothing here may
    // use the entry after the call.
    if (!inside && m_clickMaskDismiss && m_onMaskDismiss) {
        m_onMaskDismiss();
    }
}

OverlayDialogManager::OverlayDialogManager(UiInstance& instance)
    : m_instance(instance)
    , m_overlayKeyState(std::make_shared<OverlayKeyState>(instance))
{
    backInterceptors(instance);
    m_backInterceptors = instance.registry().find<BackInterceptors>();
}

OverlayDialogManager::~OverlayDialogManager()
{
    // Nobody can wait any more (an instance ends its tasks first); the layers go with the window.
    for (auto& [tag, dialog] : m_dialogs) {
        // The interceptors are shared with the instance's registry and may outlive this manager,
        // so the tags still stored are taken out here.
        removeBackInterceptor(tag);
    }
}

QColor OverlayDialogManager::maskColor()
{
    const bool dark = MyTheme::brightness(m_instance) == Brightness::dark;
    // The alpha is cut to a whole number: 114 in the dark theme, 30 otherwise. It is read once per
    // entry, so an open dialog keeps its mask when the theme changes.
    return QColor(0, 0, 0, dark ? int(0.45 * 255) : int(0.12 * 255));
}

DialogEntry* OverlayDialogManager::makeEntry(bool clickMaskDismiss, std::function<void()> onMaskDismiss)
{
    return new DialogEntry(maskColor(), clickMaskDismiss, std::move(onMaskDismiss));
}

void OverlayDialogManager::store(const std::shared_ptr<detail::DialogBase>& dialog)
{
    auto it = std::find_if(m_dialogs.begin(), m_dialogs.end(), [&](const auto& e) { return e.first == dialog->tag; });
    if (it == m_dialogs.end()) {
        m_dialogs.emplace_back(dialog->tag, dialog);
        return;
    }
    // The new dialog takes over the old one's slot: with "t" and "b" stored, showing "t" again
    // still lists "t" before "b".
    m_orphans.push_back(std::move(it->second));
    it->second = dialog;
}

bool OverlayDialogManager::forget(const detail::DialogBase& dialog)
{
    // Compares addresses, not tags: an orphan has the same tag as the dialog that displaced it,
    // and a match by tag would drop the wrong one.
    auto it =
        std::find_if(m_dialogs.begin(), m_dialogs.end(), [&](const auto& e) { return e.second.get() == &dialog; });
    if (it != m_dialogs.end()) {
        m_dialogs.erase(it);
        return true;
    }
    std::erase_if(m_orphans, [&](const auto& o) { return o.get() == &dialog; });
    // False tells close to leave the interceptor alone, since the tag may belong to a newer dialog
    // by now.
    return false;
}

void OverlayDialogManager::addBackInterceptor(const std::string& tag, std::function<void()> closeOnBack)
{
    // Every back request is swallowed while the dialog is open; it closes only with backDismiss.
    m_backInterceptors->add(tag, [closeOnBack = std::move(closeOnBack)] {
        if (closeOnBack) {
            closeOnBack();
        }
        return true;
    });
}

void OverlayDialogManager::removeBackInterceptor(const std::string& tag)
{
    m_backInterceptors->remove(tag);
}

void OverlayDialogManager::dismissAll()
{
    // Both lists are emptied before the first completion, so code reached from one finds no stored
    // dialogs and cannot disturb the loops. The local lists keep the dialogs alive meanwhile.
    auto dialogs = std::move(m_dialogs);
    auto orphans = std::move(m_orphans);
    m_dialogs.clear();
    m_orphans.clear();
    for (auto& [tag, dialog] : dialogs) {
        dialog->completeNone();
        removeBackInterceptor(tag);
    }
    for (auto& orphan : orphans) {
        orphan->completeNone();
    }
}

void OverlayDialogManager::dismissByTag(const std::string& tag)
{
    auto it = std::find_if(m_dialogs.begin(), m_dialogs.end(), [&](const auto& e) { return e.first == tag; });
    if (it == m_dialogs.end()) {
        return;
    }
    // The pointer is moved out before the erase, which could otherwise destroy the dialog before
    // it is completed.
    auto dialog = std::move(it->second);
    m_dialogs.erase(it);
    dialog->completeNone();
    removeBackInterceptor(tag);
}

bool OverlayDialogManager::existing(const std::string& tag) const
{
    return std::any_of(m_dialogs.begin(), m_dialogs.end(), [&](const auto& e) { return e.first == tag; });
}

std::vector<std::string> OverlayDialogManager::tags() const
{
    std::vector<std::string> out;
    for (const auto& [tag, dialog] : m_dialogs) {
        out.push_back(tag);
    }
    return out;
}

std::string OverlayDialogManager::showLoading(const std::string& text, std::function<void()> onCancel)
{
    // Drawn here rather than in show because the caller gets it back. The number is used up even
    // when show finds no overlay.
    const std::string tag = nextTag();
    auto cancel = [this, alive = std::weak_ptr<bool>(m_alive), onCancel = std::move(onCancel)] {
        // The button and the dialog frame hold copies of this callback, so the manager may be gone
        // when one runs.
        if (alive.expired()) {
            return;
        }
        // Runs before onCancel, so a dialog that onCancel opens is not dismissed with the old
        // ones.
        dismissAll();
        if (onCancel) {
            onCancel();
        }
    };
    (void)show<bool>(
        [this, text, cancel](DialogContext<bool>&) -> QWidget* {
            auto* content = new QWidget();
            content->setObjectName("loadingContent");
            content->setMaximumWidth(kLoadingContentWidth);
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            column->addSpacing(30);
            column->addWidget(new BusyIndicator(m_instance.scheduler(), content), 0, Qt::AlignHCenter);
            column->addSpacing(20);
            auto* label = new QLabel(QString::fromStdString(translate(m_instance, text)), content);
            label->setObjectName("loadingText");
            // Without this QLabel would guess the format and render text that looks like markup.
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            QFont font = MyTheme::current(m_instance).text.bodyMedium;
            font.setPixelSize(kLoadingTextPixels);
            label->setFont(font);
            column->addWidget(label);
            column->addSpacing(20);
            column->addWidget(dialogButton(m_instance, "Cancel", cancel, {}, content), 0, Qt::AlignHCenter);
            AlertDialogSpec spec;
            spec.content = content;
            spec.contentBoxConstraints = BoxConstraints::upTo(kLoadingBoxWidth);
            spec.onCancel = cancel;
            return new CustomAlertDialog(m_instance, std::move(spec));
        },
        tag);
    return tag;
}

void OverlayDialogManager::setMobileActionsOverlayVisible(bool visible, bool store)
{
    if (store) {
        // Not awaited: the flag follows at once, the store catches up.
        m_instance.spawn(
            [](UiInstance& instance, std::string value) -> Task<void> {
                // Instance and value come in as parameters, not captures: the coroutine frame
                // keeps parameters, while the lambda object is gone once the full expression ends.
                // So &value stays valid across the wait.
                auto written = co_await callCore(
                    instance, [&value](auto& core) { return core.setLocalUiOption("showMobileActions", value); });
                if (!written) {
                    // A failed write is only logged; the flag set below keeps its new value.
                    log::warn(kLogTarget, "setLocalUiOption showMobileActions failed: " + written.error().message);
                }
            }(m_instance, visible ? "Y" : "N"),
            "setLocalUiOption showMobileActions");
    }
    mobileActionsVisible.set(visible);
}

void OverlayDialogManager::loadMobileActionsOverlayVisible()
{
    // A failed read becomes an empty string, and only an exact "N" hides the bar, so it is shown
    // by default.
    const std::string stored = callCore(m_instance, [](auto& core) {
                                   return core.getLocalUiOption("showMobileActions");
                               }).value_or(std::string());
    mobileActionsVisible.set(stored != "N");
}

void OverlayDialogManager::hideMobileActionsOverlay(bool store)
{
    if (!mobileActionsOverlayEntry) {
        return;
    }
    QWidget* entry = mobileActionsOverlayEntry;
    // Cleared before the removal, so a nested call returns at the check above.
    mobileActionsOverlayEntry = nullptr;
    if (auto* host = OverlayHost::of(entry)) {
        host->remove(entry);
    } else {
        entry->deleteLater();
    }
    setMobileActionsOverlayVisible(false, store);
}

} // namespace ui
