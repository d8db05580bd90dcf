/*
 * Builds the Network section from the core's options and writes changes back. Each build reads the
 * options afresh, makes an optional lock card and a guarded card of rows, and leaves a place in
 * that card for switches that depend on an asynchronous answer about the server. Changing a switch
 * starts a write and then a refresh, so the widgets show what was stored and hold no state of
 * their own. The lock flag is the exception: it lives in the section, outlasts the widgets and is
 * read by each row as it is built.
 */
#include "network_settings.h"

#include "proxy_dialog.h"

#include <ffi.h>
#include <future_view.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <platform_ffi.h>
#include <remote_block.h>
#include <server_settings.h>
#include <theme.h>
#include <translate_options.h>

#include <ui_log.h>

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::settings";

QString translated(UiInstance& instance, const std::string& key)
{
    return QString::fromStdString(translate(instance, key));
}

// Returned without a parent; the layout it is added to takes ownership.
QWidget* divider()
{
    auto* line = new QFrame;
    line->setObjectName("networkDivider");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// A row that runs its tap action on a click while enabled.
class TileRow : public QWidget
{
public:
    // A row without an action, such as one that only carries a switch, keeps the normal cursor and
    // ignores clicks.
    explicit TileRow(std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        if (m_onTap) {
            setCursor(Qt::PointingHandCursor);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acting on release, and only inside the row, lets the user cancel by dragging off before
        // letting go.
        if (isEnabled() && m_onTap && event->button() == Qt::LeftButton &&
            rect().contains(event->position().toPoint())) {
            // The base handler still runs on this row afterwards, so an action must not delete the
            // row directly. The actions used here only spawn tasks.
            m_onTap();
        }
        QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

// The option is text, "Y" or "N", and the switch is read back by comparing with "Y". A failed
// write is logged and goes no further.
Task<void> storeUdp(UiInstance& instance, bool disable)
{
    const std::string value = disable ? "Y" : "N";
    // The lambda refers to a local of this coroutine, which stays alive in the coroutine's frame
    // until the core has answered.
    auto stored =
        co_await callCore(instance, [&value](auto& core) { return core.mainSetOption("disable-udp", value); });
    if (!stored) {
        log::warn(kLogTarget, "storing disable-udp failed: " + stored.error().message);
    }
}

} // namespace

NetworkSection::NetworkSection(UiInstance& instance, QWidget* parent)
    : SectionBody(instance, parent)
    , m_lock(instance)
{
    // Called here and not from the base constructor, where the virtual fill() would not yet reach
    // this class and m_lock would not exist.
    rebuild();
}

void NetworkSection::unlock()
{
    // The flag must change before the rebuild, because fill() and the rows read it while they are
    // built.
    m_lock.locked = false;
    rebuild();
}

void NetworkSection::fill(QVBoxLayout& column)
{
    // The unlock callback may run after the section has been destroyed; the guarded pointer then
    // turns it into a no-op.
    QPointer<NetworkSection> self(this);
    if (QWidget* lockCard = settingsLockCard(instance(), m_lock.locked, [self] {
            if (self) {
                self->unlock();
            }
        })) {
        column.addWidget(lockCard);
    }
    if (QWidget* card = network()) {
        // The guard blocks the card as a whole, while each row is also disabled on its own so that
        // it looks inert. Both follow the same flag and change together on a rebuild.
        auto* guard = preventMouseKeyBuilder(m_lock.locked, card);
        guard->setObjectName("networkGuard");
        column.addWidget(guard);
    }
}

QWidget* NetworkSection::listTile(Tile tile)
{
    // Only the action is moved out; the other fields of the tile are still read below.
    auto* row = new TileRow(std::move(tile.onTap));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    const QColor colour = MyTheme::current(instance()).scheme.onSurfaceVariant;
    layout->addWidget(IconGlyph::label(tile.icon, 20, colour));
    auto* title = new QLabel(translated(instance(), tile.title));
    // Plain text keeps a translation from being interpreted as markup.
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPointSize(14);
    title->setFont(font);
    layout->addWidget(title);
    if (tile.showTooltip) {
        auto* help = IconGlyph::label(icons::kInfo, 16, colour);
        help->setObjectName("tileHelp");
        layout->addWidget(help);
        row->setToolTip(tile.tooltipMessage);
    }
    // The stretch pushes the trailing widget to the right edge.
    layout->addStretch(1);
    if (tile.trailing) {
        layout->addWidget(tile.trailing);
    }
    // The name uses the untranslated title, for example "networkTile:Use WebSocket", so lookups do
    // not depend on the language.
    row->setObjectName(QString::fromStdString("networkTile:" + tile.title));
    row->setEnabled(!m_lock.locked);
    return row;
}

QWidget* NetworkSection::switchWidget(char32_t icon, const std::string& title, QString tooltip, const std::string& key)
{
    auto* toggle = new QCheckBox;
    toggle->setObjectName("switch");
    // Set before the signal is connected; otherwise showing the stored value would itself count as
    // a change and start a write.
    toggle->setChecked(mainGetBoolOptionSync(instance(), key));
    // Two separate reasons to disable: the section is locked, or the option is fixed, which
    // unlocking does not change.
    toggle->setEnabled(!m_lock.locked && !isOptionFixed(instance(), key));
    UiInstance& ui = instance();
    connect(toggle, &QCheckBox::toggled, this, [this, &ui, key](bool on) {
        writeThenRefresh(mainSetBoolOption(ui, key, on), "settings: network switch");
    });
    return listTile(
        {.icon = icon, .title = title, .showTooltip = true, .tooltipMessage = std::move(tooltip), .trailing = toggle});
}

QWidget* NetworkSection::network()
{
    UiInstance& ui = instance();
    const bool hideServer = buildinOption(ui, "hide-server-settings") == "Y";
    const bool hideProxy = buildinOption(ui, "hide-proxy-settings") == "Y";
    const bool hideWebSocket = buildinOption(ui, "hide-websocket-settings") == "Y";
    // With all three rows hidden there is no card at all, so the TLS and UDP switches go with it,
    // whatever server is in use.
    if (hideServer && hideProxy && hideWebSocket) {
        return nullptr;
    }
    auto* card = new SettingsCard(ui, "Network", {});
    bool first = true;
    // Puts a divider before each row except the first one shown. With the server row hidden, the
    // proxy row gets none and the WebSocket row gets one.
    auto add = [&card, &first](QWidget* row) {
        if (!first) {
            card->add(divider());
        }
        first = false;
        card->add(row);
    };
    QPointer<NetworkSection> self(this);
    if (!hideServer) {
        add(listTile({.icon = icons::kComputer, .title = "ID/Relay Server", .onTap = [&ui, self] {
                          // Looked up at the time of the click, since there may be no root by
                          // then; in that case the click does nothing.
                          FFI* root = globalFFI(ui);
                          if (!root) {
                              return;
                          }
                          ui.spawn(showServerSettings(ui, root->dialogManager(),
                                                      [self] {
                                                          // The dialog can outlive this section, so its
                                                          // callback checks before refreshing.
                                                          if (self) {
                                                              self->refresh();
                                                          }
                                                      }),
                                   "settings: server");
                      }}));
    }
    if (!hideProxy) {
        add(listTile({.icon = icons::kLink, .title = "Socks5/Http(s) Proxy", .onTap = [&ui] {
                          ui.spawn(changeSocks5Proxy(ui), "settings: proxy");
                      }}));
    }
    if (!hideWebSocket) {
        add(switchWidget(icons::kSettingsNetwork, "Use WebSocket",
                         translated(ui, "websocket_tip") + "\n\n" + translated(ui, "server-oss-not-support-tip"),
                         "allow-websocket"));
    }
    // A failed answer shows what a pending one shows: nothing.
    auto usingPublic = [](UiInstance& in) -> Task<std::optional<bool>> {
        // The instance is a parameter and not a capture: a coroutine lambda's captures live in the
        // lambda object, which is gone once network() returns, while parameters are kept in the
        // coroutine's frame.
        auto answer = co_await callCore(in, [](auto& core) { return core.mainIsUsingPublicServer(); });
        if (!answer) {
            log::warn(kLogTarget, "mainIsUsingPublicServer failed: " + answer.error().message);
            co_return std::nullopt;
        }
        co_return *answer;
    };
    auto* body = futureBuilder<std::optional<bool>>(
        ui, usingPublic(ui), [self](const std::optional<bool>& isPublic) -> QWidget* {
            // This tests whether there is an answer, not what it says. An answer of false still
            // builds the body, and that is the case that shows the extra switches.
            return self && isPublic ? self->publicServerBody(*isPublic) : new QWidget;
        });
    body->setObjectName("publicServerBody");
    card->add(body);
    return card;
}

QWidget* NetworkSection::publicServerBody(bool usingPublicServer)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    // On the public server the body stays an empty widget, without even a divider.
    if (usingPublicServer) {
        return body;
    }
    UiInstance& ui = instance();
    column->addWidget(divider());
    column->addWidget(switchWidget(icons::kLock, "Allow insecure TLS fallback",
                                   translated(ui, "allow-insecure-tls-fallback-tip"), "allow-insecure-tls-fallback"));
    // If the core cannot answer, the copy counts as not outgoing-only and the UDP switch is shown.
    const bool outgoingOnly = callCore(ui, [](auto& core) { return core.isOutgoingOnly(); }).value_or(false);
    if (outgoingOnly) {
        return body;
    }
    column->addWidget(divider());
    auto* toggle = new QCheckBox;
    toggle->setObjectName("switch");
    const std::string stored =
        callCore(ui, [](auto& core) { return core.mainGetOptionSync("disable-udp"); }).value_or(std::string());
    // Checked means UDP is off. Anything but "Y", including a failed read, shows as unchecked.
    toggle->setChecked(stored == "Y");
    toggle->setEnabled(!m_lock.locked && !isOptionFixed(ui, "disable-udp"));
    connect(toggle, &QCheckBox::toggled, this,
            [this, &ui](bool on) { writeThenRefresh(storeUdp(ui, on), "settings: disable udp"); });
    column->addWidget(listTile(
        {.icon = icons::kSettingsNetwork,
         .title = "Disable UDP",
         .showTooltip = true,
         .tooltipMessage = translated(ui, "disable-udp-tip") + "\n\n" + translated(ui, "server-oss-not-support-tip"),
         .trailing = toggle}));
    return body;
}

} // namespace ui
