/*
 * Builds the grid of permission tiles for one client and carries a tap on a tile to the core. The
 * flags live in the server model's client; tiles hold copies, which refresh() writes and painting
 * reads. A left-button release on a changeable tile runs its onTap, which enters tap(), passes the
 * inherited gate and spawns the switch task. That task changes the model and emits its changed
 * signal rather than touching a tile, so it doesn't depend on the board still existing.
 */
#include "permission_board.h"

#include <icon_glyph.h>
#include <palette_roles.h>
#include <platform_ffi.h>
#include <toasts.h>
#include <translate_options.h>
#include <ui_log.h>

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>

namespace ui::cm {
namespace {

// Shows the new value, asks the core and puts the old value back when it refuses. Runs on the
// instance, not the board: the window may rebuild the board while the core answers.
Task<void> switchPermission(UiInstance& instance, QPointer<ServerModel> server, std::int32_t id, std::string key)
{
    // The model or the client may have gone between the tap and this task; then nothing is sent.
    Client* held = server ? server->findClient(id) : nullptr;
    if (!held) {
        co_return;
    }
    // The new value is derived from the flag as it stands now: a granted permission is switched to
    // false.
    const bool previous = permissionFlag(*held, key);
    const bool next = !previous;
    setPermissionFlag(*held, key, next);
    Q_EMIT server->changed();
    // `key` is a by-value parameter, so the coroutine's frame keeps it alive for the lambda during
    // the wait. `held` is not used after it, as the client list may have changed.
    auto switched =
        co_await callCore(instance, [id, &key, next](auto& core) { return core.cmSwitchPermission(id, key, next); });
    if (switched) {
        co_return;
    }
    log::warn("cm", "cmSwitchPermission " + key + " failed: " + switched.error().message);
    // Unless a reload brought the core's own value meanwhile.
    if (server) {
        // For a refused switch from true to false, a flag still false goes back to true. If it is
        // already true, a reload has set it, and neither the flag nor the signal is touched.
        if (Client* now = server->findClient(id); now && permissionFlag(*now, key) == next) {
            setPermissionFlag(*now, key, previous);
            Q_EMIT server->changed();
        }
    }
    showToast(instance, translate(instance, switched.error().message));
}

} // namespace

PermissionTileView::PermissionTileView(PermissionTile tile, QString label, QWidget* parent)
    : QWidget(parent)
    , m_tile(tile)
    , m_label(std::move(label))
{
    setObjectName(QString("permission_") + tile.key);
    setFixedSize(kSize, kSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (auto* icon = IconGlyph::label(tile.icon, 28, Qt::white, this)) {
        // Leaves clicks on the icon to the tile, whose release handler decides on the tap.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(icon, 0, Qt::AlignCenter);
    }
}

void PermissionTileView::setState(bool granted, bool changeable)
{
    m_granted = granted;
    m_changeable = changeable;
    setToolTip(permissionTooltip(m_label, granted));
    setCursor(changeable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QColor PermissionTileView::color() const
{
    return tileColor(m_granted, m_changeable);
}

void PermissionTileView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect(), 10, 10);
    painter.fillPath(path, color());
}

// Qt sends the release to the widget that took the press, even outside it, so dragging off the
// tile before letting go cancels the tap.
void PermissionTileView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_changeable && onTap) {
        onTap();
    }
}

void PermissionTileView::enterEvent(QEnterEvent* event)
{
    // The tiles' tooltips show without the style's delay.
    QToolTip::showText(event->globalPosition().toPoint(), toolTip(), this);
}

// The option is read once, at construction; "N" fixes the permissions for this board's lifetime.
PermissionBoard::PermissionBoard(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget* parent)
    : ClientView(instance, server, connId, parent)
    , m_changeable(buildinOption(instance, "enable-perm-change-in-accept-window") != "N")
{
    setObjectName("permissionBoard");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 14);
    column->setSpacing(10);
    auto* title = new QLabel(QString::fromStdString(translate(instance, "Permissions")), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(kSpacing);
    grid->setVerticalSpacing(kSpacing);
    const Client* c = client();
    // If the call fails, the empty list stands in and the board is built without the privacy mode
    // tile.
    const auto implementations =
        callCore(instance, [](auto& core) { return core.mainSupportedPrivacyModeImpls(); }).value_or(std::string("[]"));
    const auto list = permissionTiles(c ? c->type() : ClientType::remote, privacyModeSupported(implementations));
    // The set of tiles is settled here; later refreshes change only their states. Index 5 lands in
    // row 1, column 1.
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto* view = new PermissionTileView(list[i], QString::fromStdString(translate(instance, list[i].label)), this);
        view->onTap = [this, key = std::string(list[i].key)] { tap(key); };
        grid->addWidget(view, int(i) / kColumns, int(i) % kColumns);
        m_tiles.push_back(view);
    }
    // The empty fifth column takes the spare width, keeping the tiles together at the left.
    grid->setColumnStretch(kColumns, 1);
    column->addLayout(grid);
    // Spare height goes below the grid, so a single row stays under the title.
    column->addStretch(1);
    // Two rows of tiles at most: the board keeps one height for every client.
    setFixedHeight(column->contentsMargins().top() + title->sizeHint().height() + 10 + 2 * PermissionTileView::kSize +
                   kSpacing + column->contentsMargins().bottom());

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 40));
    setGraphicsEffect(shadow);
    // Must come after the tiles are made, since it gives them their first state.
    refresh();
}

// Returns null when this client has no such tile, as for "keyboard" on a camera client's board.
PermissionTileView* PermissionBoard::tile(const std::string& key) const
{
    for (auto* view : m_tiles) {
        if (view->tile().key == key) {
            return view;
        }
    }
    return nullptr;
}

// With the client gone, the tiles keep the state they showed last.
void PermissionBoard::refresh()
{
    const Client* c = client();
    if (!c) {
        return;
    }
    for (auto* view : m_tiles) {
        view->setState(permissionFlag(*c, view->tile().key), m_changeable);
    }
}

// The closure takes what the task needs instead of `this`, so it can run after the board is gone.
void PermissionBoard::tap(const std::string& key)
{
    gated([&instance = m_instance, server = m_server, id = m_connId, key] {
        instance.spawn(switchPermission(instance, server, id, key), "cmSwitchPermission");
    });
}

void PermissionBoard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect(), 10, 10);
    painter.fillPath(path, roles::surface(*this));
}

} // namespace ui::cm
