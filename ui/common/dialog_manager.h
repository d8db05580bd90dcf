#pragma once

// Dialogs as overlays: one manager per session root and one for the window. It keeps the open
// dialogs by tag in insertion order, shows each in the overlay its OverlayKeyState names, over a
// mask, and gives an awaitable result that completes exactly once. A dialog shown under a tag
// that is taken stays on screen as an orphan: dismissAll completes and removes it too, and
// closing it never touches the newer dialog under its tag.

#include "dialog_future.h"
#include "overlay_host.h"
#include "overlay_key_state.h"

#include <rx.h>
#include <ui_instance.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class BackInterceptors;
class OverlayDialogManager;

// The full-size layer of one dialog: the mask and, centred on it, the dialog's view.
class DialogEntry : public QWidget
{
    Q_OBJECT

public:
    DialogEntry(QColor mask, bool clickMaskDismiss, std::function<void()> onMaskDismiss);

    // Swaps the view; the old one is deleted after the current event.
    void setView(QWidget* view);
    QWidget* view() const { return m_view; }
    QColor mask() const { return m_mask; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor m_mask;
    bool m_clickMaskDismiss;
    std::function<void()> m_onMaskDismiss;
    QPointer<QWidget> m_view;
};

namespace detail {

struct DialogBase
{
    virtual ~DialogBase() = default;
    // Completes with none unless completed already, then removes the entry.
    virtual void completeNone() = 0;

    std::string tag;
    QPointer<DialogEntry> entry;
};

} // namespace detail

// What a dialog's builder gets: rebuild it, close it, reach its overlay.
template <class T>
class DialogContext
{
public:
    using Builder = std::function<QWidget*(DialogContext<T>&)>;

    // Closes with the result or none; a second close does nothing.
    void close(std::optional<T> result = std::nullopt);
    // Builds the view again and swaps it in (a new focus scope: its Tab flag starts false).
    void rebuild();
    OverlayHost* overlay() const;
    std::string tag() const;

private:
    friend class OverlayDialogManager;
    struct Dialog;

    std::weak_ptr<Dialog> m_dialog;
    std::weak_ptr<bool> m_managerAlive;
    OverlayDialogManager* m_manager = nullptr;
    Builder m_builder;
};

template <class T>
struct DialogContext<T>::Dialog : detail::DialogBase
{
    std::shared_ptr<detail::DialogShared<T>> shared = std::make_shared<detail::DialogShared<T>>();
    DialogContext<T> context;

    void complete(std::optional<T> value)
    {
        shared->complete(std::move(value));
        removeEntry();
    }
    void completeNone() override { complete(std::nullopt); }
    void removeEntry()
    {
        if (entry) {
            if (auto* host = OverlayHost::of(entry)) {
                host->remove(entry);
            } else {
                entry->deleteLater();
            }
            entry = nullptr;
        }
    }
};

class OverlayDialogManager
{
public:
    static constexpr const char* kNoOverlayError =
        "[OverlayDialogManager] Failed to show dialog, _overlayState is null, call [setOverlayState] first";

    explicit OverlayDialogManager(UiInstance& instance);
    OverlayDialogManager(const OverlayDialogManager&) = delete;
    OverlayDialogManager& operator=(const OverlayDialogManager&) = delete;
    ~OverlayDialogManager();

    template <class T>
    DialogFuture<T> show(typename DialogContext<T>::Builder builder, std::optional<std::string> tag = std::nullopt,
                         bool clickMaskDismiss = false, bool backDismiss = false);

    void dismissAll();
    void dismissByTag(const std::string& tag);
    bool existing(const std::string& tag) const;
    // The tags of the stored dialogs in insertion order, and how many orphans are on screen.
    std::vector<std::string> tags() const;
    std::size_t orphanCount() const { return m_orphans.size(); }
    int tagCounter() const { return m_tagCounter; }

    // The loading box: a spinner, the translated text and Cancel (dismiss all, then onCancel).
    std::string showLoading(const std::string& text, std::function<void()> onCancel = {});

    OverlayKeyState& overlayKeyState() { return *m_overlayKeyState; }
    void setOverlayState(std::shared_ptr<OverlayKeyState> state) { m_overlayKeyState = std::move(state); }

    // The mobile action bar of a session page.
    Rx<bool> mobileActionsVisible{true};
    QPointer<QWidget> mobileActionsOverlayEntry;
    // Writes "showMobileActions" when `store` (not awaited), then sets the flag.
    void setMobileActionsOverlayVisible(bool visible, bool store = true);
    void loadMobileActionsOverlayVisible();
    // Removes the bar's entry and clears the flag; nothing without an entry.
    void hideMobileActionsOverlay(bool store = true);

    UiInstance& instance() { return m_instance; }
    // Expires with the manager: work that finishes later checks it before touching the manager.
    std::weak_ptr<bool> lifetime() const { return m_alive; }

private:
    template <class T>
    friend class DialogContext;

    std::string nextTag() { return std::to_string(m_tagCounter++); }
    QColor maskColor();
    // Stores the dialog under its tag; one stored there before becomes an orphan.
    void store(const std::shared_ptr<detail::DialogBase>& dialog);
    // Takes the dialog out of the map (when it is the one stored) or of the orphans; true for
    // the map, whose back interceptor is then the dialog's own.
    bool forget(const detail::DialogBase& dialog);
    void addBackInterceptor(const std::string& tag, std::function<void()> closeOnBack);
    void removeBackInterceptor(const std::string& tag);
    DialogEntry* makeEntry(bool clickMaskDismiss, std::function<void()> onMaskDismiss);

    UiInstance& m_instance;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Held, not looked up: a session root may die while its instance's registry is cleared.
    std::shared_ptr<BackInterceptors> m_backInterceptors;
    std::shared_ptr<OverlayKeyState> m_overlayKeyState;
    std::vector<std::pair<std::string, std::shared_ptr<detail::DialogBase>>> m_dialogs;
    std::vector<std::shared_ptr<detail::DialogBase>> m_orphans;
    int m_tagCounter = 0;
};

template <class T>
DialogFuture<T> OverlayDialogManager::show(typename DialogContext<T>::Builder builder, std::optional<std::string> tag,
                                           bool clickMaskDismiss, bool backDismiss)
{
    OverlayHost* overlay = m_overlayKeyState->state();
    if (!overlay) {
        return DialogFuture<T>::failed(kNoOverlayError);
    }
    using Dialog = typename DialogContext<T>::Dialog;
    auto dialog = std::make_shared<Dialog>();
    dialog->tag = tag ? *tag : nextTag();
    dialog->shared->scheduler = &m_instance.scheduler();
    dialog->context.m_dialog = dialog;
    dialog->context.m_managerAlive = m_alive;
    dialog->context.m_manager = this;
    dialog->context.m_builder = std::move(builder);
    store(dialog);

    std::weak_ptr<Dialog> weak = dialog;
    auto closeNone = [weak] {
        if (auto d = weak.lock()) {
            d->context.close();
        }
    };
    dialog->entry = makeEntry(clickMaskDismiss, closeNone);
    overlay->insert(dialog->entry);
    dialog->entry->setView(dialog->context.m_builder(dialog->context));
    addBackInterceptor(dialog->tag, backDismiss ? std::function<void()>(closeNone) : std::function<void()>());
    return DialogFuture<T>(dialog->shared);
}

template <class T>
void DialogContext<T>::close(std::optional<T> result)
{
    auto dialog = m_dialog.lock();
    if (!dialog || m_managerAlive.expired()) {
        return;
    }
    // Keeps the dialog (and this context) alive while the manager lets go of it.
    auto keep = dialog;
    const bool stored = m_manager->forget(*dialog);
    dialog->complete(std::move(result));
    if (stored) {
        m_manager->removeBackInterceptor(dialog->tag);
    }
}

template <class T>
void DialogContext<T>::rebuild()
{
    auto dialog = m_dialog.lock();
    if (!dialog || !dialog->entry || m_managerAlive.expired()) {
        return;
    }
    dialog->entry->setView(m_builder(*this));
}

template <class T>
OverlayHost* DialogContext<T>::overlay() const
{
    auto dialog = m_dialog.lock();
    return dialog && dialog->entry ? OverlayHost::of(dialog->entry) : nullptr;
}

template <class T>
std::string DialogContext<T>::tag() const
{
    auto dialog = m_dialog.lock();
    return dialog ? dialog->tag : std::string();
}

} // namespace ui
