/*
 * Keeps the session bar in step with its session by replacing the whole view: each rebuild reads
 * the session's facts and the cached audio flag into a fresh spec and builds a new view from it.
 * The view's callbacks lead back to the session, to the shared chat and menu flags, or to the
 * core. The two member coroutines may be suspended when the widget dies, so they work from locals
 * and a guarded pointer afterwards. View style and quality only feed the menu entries, which are
 * computed on demand, so they can change without a rebuild.
 */
#include "session_toolbar.h"

#include <platform_ffi.h>
#include <theme.h>
#include <translate_options.h>
#include <ui_log.h>

#include <QVBoxLayout>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::session_toolbar";

// A core call nobody waits for; its failure is logged with the action.
void startCall(UiInstance& instance, Task<CoreResult<void>> call, std::string action)
{
    // The lambda captures nothing and takes both values as parameters, because a coroutine keeps
    // its parameters in its own frame. Captures would live in the temporary closure, which is gone
    // once this statement ends.
    instance.spawn(
        [](Task<CoreResult<void>> call, std::string action) -> Task<void> {
            const auto result = co_await std::move(call);
            if (!result) {
                log::warn(kLogTarget, action + " failed: " + result.error().message);
            }
        }(std::move(call), std::move(action)),
        "session bar call");
}

// Headers and dividers keep the empty default value, which matches no branch in onMenuSelected().
SessionMenuEntry entry(SessionMenuEntry::Kind kind, std::string label = {}, std::string value = {},
                       bool checked = false)
{
    SessionMenuEntry e;
    e.kind = kind;
    e.label = std::move(label);
    e.value = std::move(value);
    e.checked = checked;
    return e;
}

SessionMenuEntry header(std::string label)
{
    return entry(SessionMenuEntry::Kind::header, std::move(label));
}

SessionMenuEntry divider()
{
    return entry(SessionMenuEntry::Kind::divider);
}

SessionMenuEntry choice(std::string label, std::string value, bool checked)
{
    return entry(SessionMenuEntry::Kind::choice, std::move(label), std::move(value), checked);
}

} // namespace

// sendSystemKeys() decides on the same platform and sasEnabled facts, so the two must change
// together. For "Windows" with sasEnabled false, this names Ctrl+Shift+Esc and that method sends
// exactly those keys.
std::optional<std::string> systemKeysLabel(const SessionPeerFacts& peer, bool viewOnly, bool keyboard)
{
    if (viewOnly || !keyboard) {
        return std::nullopt;
    }
    if (peer.platform == "Mac OS") {
        return "Force Quit (⌘⌥Esc)";
    }
    if (peer.platform == "Windows") {
        return peer.sasEnabled ? "Send Ctrl+Alt+Del" : "Task Manager (Ctrl+Shift+Esc)";
    }
    if (peer.platform == "Linux") {
        return "Send Ctrl+Alt+Del";
    }
    // Platform names are compared exactly, so an empty or unfamiliar name, or "Android", gets no
    // entry.
    return std::nullopt;
}

SessionToolbar::SessionToolbar(std::shared_ptr<SessionToolbarSession> session, Rx<bool>& chatOpen, Rx<bool>& menuOpen,
                               SessionToolbarOptions options, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_chatOpen(chatOpen)
    , m_menuOpen(menuOpen)
    , m_options(std::move(options))
{
    setObjectName("sessionToolbar");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (RxBase* value : m_session->observed()) {
        connect(value, &RxBase::changed, this, &SessionToolbar::rebuild);
    }
    // Only the chat flag is observed. The menu flag is written by the bar itself, and rebuilding
    // on its change would tear down the menu that has just opened.
    connect(&m_chatOpen, &RxBase::changed, this, &SessionToolbar::rebuild);
    // The first view is built from the defaults, with the sound shown as on. The refresh started
    // next rebuilds it only if the core reports the audio as disabled.
    rebuild();
    m_session->instance().spawn(refreshDisplayOpts(), "session bar refresh");
}

// With nothing shown the bar asks for no room. The updateGeometry() calls in rebuild() make the
// surrounding layout ask again.
QSize SessionToolbar::sizeHint() const
{
    return m_shown ? m_shown->sizeHint() : QSize(0, 0);
}

void SessionToolbar::rebuild()
{
    UiInstance& instance = m_session->instance();
    // The old view may be inside the click that asked for this rebuild.
    if (m_shown) {
        // Deletion waits for the event loop, so the old widget is hidden now to free its place in
        // the layout for the new one.
        m_shown->hide();
        m_shown->deleteLater();
        m_shown = nullptr;
        m_view = nullptr;
    }
    const auto peer = m_session->peer();
    if (!peer.arrived) {
        updateGeometry();
        return;
    }
    SessionToolbarViewSpec spec;
    spec.axis = m_options.axis;
    spec.floating = m_options.floating;
    spec.displays = peer.displays;
    spec.display = peer.currentDisplay;
    spec.mic = m_session->micOn();
    spec.sound = !m_audioDisabled;
    spec.chat = m_chatOpen.get();
    // Callbacks that need just the session hold their own reference to it. Those that capture this
    // rely on the shown widget being a child of the bar.
    spec.onDisplay = [session = m_session](int display) { session->openMonitor(display); };
    spec.onMic = [session = m_session] { session->toggleMic(); };
    spec.onSound = [this] { toggleAudio(); };
    spec.onChat = [this] { m_chatOpen.set(!m_chatOpen.get()); };
    spec.onHangUp = [session = m_session] { session->close(); };
    spec.menuItems = [this] { return menuItems(); };
    spec.onMenuOpened = [this] {
        m_menuOpen.set(true);
        m_session->instance().spawn(refreshDisplayOpts(), "session bar refresh");
    };
    spec.onMenuCanceled = [this] { m_menuOpen.set(false); };
    spec.onMenuSelected = [this](const std::string& value) {
        m_session->instance().spawn(onMenuSelected(value), "session bar choice");
    };
    // Capturing a reference by reference binds to the UiInstance itself, not to the local name, so
    // the callback still works after rebuild() has returned.
    spec.translate = [&instance](const std::string& key) { return translate(instance, key); };
    spec.brightness = MyTheme::brightness(instance);
    m_view = new SessionToolbarView(std::move(spec));
    // m_view stays the inner view while m_shown is the outermost widget. A builder has to place
    // the view inside the widget it returns, since the next rebuild deletes only m_shown.
    m_shown = m_options.overlayBuilder ? m_options.overlayBuilder(m_view) : m_view;
    m_shown->setParent(this);
    layout()->addWidget(m_shown);
    // setParent() hides the widget, so it has to be shown again.
    m_shown->show();
    updateGeometry();
}

// The prefixes in the values are what onMenuSelected() takes apart, so "vs:" and "q:" must match
// there. A cached style or quality that equals none of the choices leaves that section without a
// check mark.
std::vector<SessionMenuEntry> SessionToolbar::menuItems()
{
    UiInstance& instance = m_session->instance();
    auto tr = [&instance](const std::string& key) { return translate(instance, key); };
    const auto id = m_session->sessionId();
    // Read from the core on each call, with no cached copy. A failed read shows the entry
    // unchecked.
    const bool fileCopy = callCore(instance, [&](auto& core) {
                              return core.sessionGetToggleOptionSync(id, "enable-file-copy-paste");
                          }).value_or(false);
    std::vector<SessionMenuEntry> items{
        header(tr("Display")),
        choice(tr("Adaptive"), "vs:adaptive", m_viewStyle == "adaptive"),
        choice(tr("Original size"), "vs:original", m_viewStyle == "original"),
        divider(),
        header(tr("Quality")),
        choice(tr("Best"), "q:best", m_imageQuality == "best"),
        choice(tr("Balance"), "q:balanced", m_imageQuality == "balanced"),
        choice(tr("Speed"), "q:low", m_imageQuality == "low"),
        divider(),
        header(tr("Files")),
        choice(tr("File copy (Ctrl+C / Ctrl+V)"), "fcp", fileCopy),
    };
    // The divider is added only together with the action, so the menu has either 11 or 13 entries.
    if (const auto label = systemKeysLabel(m_session->peer(), m_session->viewOnly(), m_session->keyboard())) {
        items.push_back(divider());
        auto keys = entry(SessionMenuEntry::Kind::action, tr(*label), "cad");
        keys.icon = ":/session_toolbar/keyboard.svg";
        items.push_back(std::move(keys));
    }
    return items;
}

// All three values are read before the first one is stored, so a failure at any step leaves the
// cached set as it was.
Task<void> SessionToolbar::refreshDisplayOpts()
{
    QPointer<SessionToolbar> self(this);
    // Keeps the session alive across the suspensions, even if the bar and its own reference go
    // meanwhile.
    auto session = m_session;
    UiInstance& instance = session->instance();
    const auto id = session->sessionId();
    const auto style = co_await callCore(instance, [&](auto& core) { return core.sessionGetViewStyle(id); });
    if (!self) {
        co_return;
    }
    if (!style) {
        log::warn(kLogTarget, "reading the view style failed: " + style.error().message);
        co_return;
    }
    const auto quality = co_await callCore(instance, [&](auto& core) { return core.sessionGetImageQuality(id); });
    if (!self) {
        co_return;
    }
    if (!quality) {
        log::warn(kLogTarget, "reading the image quality failed: " + quality.error().message);
        co_return;
    }
    // This read is synchronous, so self cannot have gone since the last check.
    const auto audio =
        callCore(instance, [&](auto& core) { return core.sessionGetToggleOptionSync(id, "disable-audio"); });
    if (!audio) {
        log::warn(kLogTarget, "reading the audio toggle failed: " + audio.error().message);
        co_return;
    }
    // The result wraps an optional: failure was handled above, and an absent value becomes an
    // empty string.
    self->m_viewStyle = style->value_or("");
    self->m_imageQuality = quality->value_or("");
    // Compared before the flag is overwritten. After toggleAudio() has already flipped it, a core
    // that agrees causes no second rebuild.
    const bool audioChanged = self->m_audioDisabled != *audio;
    self->m_audioDisabled = *audio;
    // The menu's entries are read as it opens; only the sound toggle shows a refreshed value,
    // and rebuilding under an open menu would close it.
    if (audioChanged) {
        self->rebuild();
    }
}

// Takes the string by value so that it lives in the coroutine's frame; the view's callback only
// has a reference to it. A refresh follows success and failure alike, so the check marks return to
// what the core holds.
Task<void> SessionToolbar::onMenuSelected(std::string value)
{
    m_menuOpen.set(false);
    QPointer<SessionToolbar> self(this);
    auto session = m_session;
    UiInstance& instance = session->instance();
    const auto id = session->sessionId();
    // The prefix picks the setter and the rest is its argument: "vs:original" passes "original",
    // "q:low" passes "low".
    if (value.starts_with("vs:")) {
        const auto style = value.substr(3);
        const auto set = co_await callCore(instance, [&](auto& core) { return core.sessionSetViewStyle(id, style); });
        if (set) {
            // Runs only once the core has accepted the style, and through the local session, since
            // the bar may be gone by now.
            co_await session->updateViewStyle();
        } else {
            log::warn(kLogTarget, "setting the view style failed: " + set.error().message);
        }
    } else if (value.starts_with("q:")) {
        const auto quality = value.substr(2);
        const auto set =
            co_await callCore(instance, [&](auto& core) { return core.sessionSetImageQuality(id, quality); });
        if (!set) {
            log::warn(kLogTarget, "setting the image quality failed: " + set.error().message);
        }
    } else if (value == "fcp") {
        const auto set = co_await callCore(
            instance, [&](auto& core) { return core.sessionToggleOption(id, "enable-file-copy-paste"); });
        if (!set) {
            log::warn(kLogTarget, "toggling file copy failed: " + set.error().message);
        }
    } else if (value == "cad") {
        // This branch has not suspended since the method began, so no self check comes before the
        // member call.
        sendSystemKeys();
    }
    if (self) {
        instance.spawn(self->refreshDisplayOpts(), "session bar refresh");
    }
}

// Flips the cached flag without waiting for the core, so the button answers at once. If the call
// fails, a later refresh restores the core's value.
void SessionToolbar::toggleAudio()
{
    UiInstance& instance = m_session->instance();
    const auto id = m_session->sessionId();
    startCall(instance, callCore(instance, [&](auto& core) { return core.sessionToggleOption(id, "disable-audio"); }),
              "toggling the sound");
    m_audioDisabled = !m_audioDisabled;
    rebuild();
}

// The last branch takes every remaining platform. Through the menu that means Linux, or Windows
// with sasEnabled, because systemKeysLabel() offers the entry to no others.
void SessionToolbar::sendSystemKeys()
{
    UiInstance& instance = m_session->instance();
    const auto id = m_session->sessionId();
    const auto peer = m_session->peer();
    if (peer.platform == "Mac OS") {
        startCall(instance,
                  callCore(instance,
                           [&](auto& core) {
                               // The last four flags choose the modifiers: the outer two are set
                               // here for Command and Option, the middle two in the Windows branch
                               // for Ctrl and Shift.
                               return core.sessionInputKey(id, "VK_ESCAPE", false, true, true, false, false, true);
                           }),
                  "sending Command+Option+Escape");
    } else if (peer.platform == "Windows" && !peer.sasEnabled) {
        startCall(instance,
                  callCore(instance,
                           [&](auto& core) {
                               return core.sessionInputKey(id, "VK_ESCAPE", false, true, false, true, true, false);
                           }),
                  "sending Ctrl+Shift+Escape");
    } else {
        startCall(instance, callCore(instance, [&](auto& core) { return core.sessionCtrlAltDel(id); }),
                  "sending Ctrl+Alt+Del");
    }
}

} // namespace ui
