/*
 * Manages layers in two sibling widgets over one parent: the host itself and a pass layer for
 * content that ignores the pointer. Inserting, removing and a resize of the parent all lead to
 * relayout(), which drops dead layers, places the rest and then has updateInputRegion() set mask
 * and visibility. An event filter on the parent keeps size and stacking order current, and one on
 * inserted layers reports changed content. The root overlay is one such host on the instance's
 * window, found again through the instance's registry.
 */
#include "overlay_host.h"

#include <QEvent>
#include <QRegion>

#include <algorithm>
#include <map>

namespace ui {
namespace {

// Room between two stacked aligned layers.
constexpr int kStackGap = 8;

// The window owns the host as its child. When the window deletes it, the pointer turns null
// instead of dangling, and installRootOverlay() would then make a new host.
struct RootOverlay
{
    QPointer<OverlayHost> host;
};

} // namespace

// The parent must not be null: its size is read here and its events are filtered. Both widgets
// start hidden and are shown by updateInputRegion() once a layer needs them.
OverlayHost::OverlayHost(QWidget* parent)
    : QWidget(parent)
    , m_passLayer(new QWidget(parent))
{
    setObjectName("overlayHost");
    m_passLayer->setObjectName("overlayPassLayer");
    m_passLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Lets of() find the host from a layer that sits in the pass layer, whose parent is not an
    // OverlayHost.
    m_passLayer->setProperty("overlayHost", QVariant::fromValue<QObject*>(this));
    setGeometry(parent->rect());
    m_passLayer->setGeometry(parent->rect());
    hide();
    m_passLayer->hide();
    parent->installEventFilter(this);
}

OverlayHost::~OverlayHost()
{
    // The pass layer is the host's sibling, so deleting the host's children would not reach it. If
    // the parent has already deleted it, the pointer is null and the delete does nothing.
    delete m_passLayer.data();
}

void OverlayHost::insert(QWidget* layer, std::optional<QPointF> alignment, bool ignoresPointer)
{
    prune();
    // Reparenting hides a widget, hence the explicit show() below.
    layer->setParent(ignoresPointer ? m_passLayer.data() : this);
    if (ignoresPointer) {
        layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_layers.push_back(Layer{layer, alignment, ignoresPointer});
    layer->installEventFilter(this);
    layer->show();
    layer->raise();
    relayout();
    raiseAll();
}

void OverlayHost::insertPositioned(QWidget* layer)
{
    prune();
    // setParent() moves the widget to the new parent's origin, so its geometry is saved first and
    // put back afterwards.
    const QRect geometry = layer->geometry();
    layer->setParent(this);
    layer->setGeometry(geometry);
    m_layers.push_back(Layer{layer, std::nullopt, false, true});
    layer->show();
    layer->raise();
    relayout();
    raiseAll();
}

void OverlayHost::remove(QWidget* layer)
{
    auto it = std::find_if(m_layers.begin(), m_layers.end(), [layer](const Layer& l) { return l.widget == layer; });
    if (it == m_layers.end()) {
        return;
    }
    // The entry goes first, so that relayout() neither places the layer nor counts it in the input
    // region. A widget that is not a layer here was already left untouched by the return above.
    m_layers.erase(it);
    layer->removeEventFilter(this);
    layer->hide();
    layer->deleteLater();
    relayout();
}

// Looks at the direct parent only, so a widget nested deeper inside a layer yields null.
OverlayHost* OverlayHost::of(const QWidget* layer)
{
    QWidget* parent = layer->parentWidget();
    if (!parent) {
        return nullptr;
    }
    if (auto* host = qobject_cast<OverlayHost*>(parent)) {
        return host;
    }
    return qobject_cast<OverlayHost*>(parent->property("overlayHost").value<QObject*>());
}

bool OverlayHost::contains(const QWidget* layer) const
{
    return std::any_of(m_layers.begin(), m_layers.end(), [layer](const Layer& l) { return l.widget == layer; });
}

std::vector<QWidget*> OverlayHost::layers() const
{
    std::vector<QWidget*> out;
    for (const auto& l : m_layers) {
        if (l.widget) {
            out.push_back(l.widget);
        }
    }
    return out;
}

// A layer deleted elsewhere leaves an entry with a null pointer. Such entries must go before any
// loop that dereferences the widgets.
void OverlayHost::prune()
{
    std::erase_if(m_layers, [](const Layer& l) { return !l.widget; });
}

// For example, in a 400 by 300 area two layers of 100 by 40 at (0, 0.8) are placed thus: the first
// is centred at (200, 270), so its top is 250; the second is centred at 250 - 8 - 20 = 222 and its
// top is 202. Only exactly equal alignments stack on each other.
void OverlayHost::relayout()
{
    prune();
    const QRect area = parentWidget()->rect();
    setGeometry(area);
    if (m_passLayer) {
        m_passLayer->setGeometry(area);
    }
    // Bottom edge of the newest layer placed per alignment: the next one stands above it.
    std::map<std::pair<double, double>, int> stackTop;
    for (const auto& l : m_layers) {
        if (l.positioned) {
            continue;
        }
        if (!l.alignment) {
            l.widget->setGeometry(0, 0, area.width(), area.height());
            continue;
        }
        const QSize hint = l.widget->sizeHint().boundedTo(area.size());
        // A minimum width wins over the limit set by the area, and the height is then worked out
        // for the final width.
        const int width = std::max(hint.width(), l.widget->minimumWidth());
        const int height = l.widget->hasHeightForWidth() ? l.widget->heightForWidth(width) : hint.height();
        const double cx = area.width() / 2.0 * (1 + l.alignment->x());
        double cy = area.height() / 2.0 * (1 + l.alignment->y());
        const auto key = std::pair{l.alignment->x(), l.alignment->y()};
        if (auto it = stackTop.find(key); it != stackTop.end()) {
            cy = it->second - kStackGap - height / 2.0;
        }
        const QRect rect(int(cx - width / 2.0), int(cy - height / 2.0), width, height);
        l.widget->setGeometry(rect);
        stackTop[key] = rect.top();
    }
    updateInputRegion();
}

// Relies on relayout() having pruned the list and placed the layers. One fill layer makes the
// whole host take input; otherwise the mask is the union of the layers' rectangles, and it clips
// painting as well as clicks. Positioned layers have no event filter here, so the mask follows
// their moves only at the next relayout().
void OverlayHost::updateInputRegion()
{
    bool fills = false;
    bool anyPass = false;
    QRegion region;
    for (const auto& l : m_layers) {
        if (l.ignoresPointer) {
            anyPass = true;
        } else if (!l.alignment && !l.positioned) {
            fills = true;
        } else {
            region += l.widget->geometry();
        }
    }
    if (fills) {
        clearMask();
    } else if (!region.isEmpty()) {
        setMask(region);
    }
    setVisible(fills || !region.isEmpty());
    if (m_passLayer) {
        m_passLayer->setVisible(anyPass);
    }
}

// The pass layer is raised last, so layers that ignore the pointer are drawn above all the others.
void OverlayHost::raiseAll()
{
    raise();
    if (m_passLayer) {
        m_passLayer->raise();
    }
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        switch (event->type()) {
        case QEvent::Resize:
            relayout();
            break;
        case QEvent::ChildAdded:
            // Content added to the window later stays beneath the overlay.
            if (static_cast<QChildEvent*>(event)->child() != m_passLayer.data()) {
                raiseAll();
            }
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) {
        // An aligned layer whose content changed size is placed again; fill layers keep theirs.
        auto it =
            std::find_if(m_layers.begin(), m_layers.end(), [watched](const Layer& l) { return l.widget == watched; });
        // Only a layout request places layers again. relayout() resizes layers itself, so reacting
        // to their resize events would make it call itself.
        if (it != m_layers.end() && it->alignment && event->type() == QEvent::LayoutRequest) {
            relayout();
        }
    }
    return QWidget::eventFilter(watched, event);
}

OverlayHost* installRootOverlay(UiInstance& instance)
{
    auto& root = instance.registry().permanent<RootOverlay>("rootOverlay");
    if (!root.host) {
        root.host = new OverlayHost(instance.window());
    }
    return root.host;
}

OverlayHost* rootOverlay(UiInstance& instance)
{
    auto root = instance.registry().find<RootOverlay>("rootOverlay");
    return root ? root->host.data() : nullptr;
}

} // namespace ui
