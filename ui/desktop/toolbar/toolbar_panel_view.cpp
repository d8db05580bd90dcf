/*
 * Builds the panel's content from one state: a vertical session bar whose callbacks turn presses
 * into actions for the sender, with an outline drawn on top. The view filters the events of the
 * bar and its children, which lets it suppress tooltips and refit the bar's mask and the outline
 * whenever the bar moves or resizes. The state is set once, at construction; showing another one
 * takes a new view.
 */
#include "toolbar_panel_view.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ui {

namespace {

// The outline drawn over the bar, passing every press through.
class StadiumOutline : public QWidget
{
public:
    StadiumOutline(QColor color, QWidget* parent)
        : QWidget(parent)
        , m_color(std::move(color))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_color, 1));
        p.setBrush(Qt::NoBrush);
        // Half a unit in, the 1-wide pen stays inside the widget instead of being cut at its edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = std::min(r.width(), r.height()) / 2;
        p.drawRoundedRect(r, radius, radius);
    }

private:
    QColor m_color;
};

} // namespace

ToolbarPanelView::ToolbarPanelView(PanelState state, Send send, QWidget* parent)
    : QWidget(parent)
    , m_state(std::move(state))
{
    setAttribute(Qt::WA_TranslucentBackground);
    const Brightness brightness = m_state.dark ? Brightness::dark : Brightness::light;
    SessionToolbarViewSpec spec;
    spec.axis = Qt::Vertical;
    spec.floating = true;
    spec.displays = m_state.displays;
    spec.display = m_state.display;
    spec.mic = m_state.mic;
    spec.sound = m_state.sound;
    spec.chat = m_state.chat;
    spec.brightness = brightness;
    spec.onDisplay = [send](int index) { send({PanelActionKind::display, index}); };
    spec.onMic = [send] { send({PanelActionKind::mic, 0}); };
    spec.onSound = [send] { send({PanelActionKind::sound, 0}); };
    spec.onChat = [send] { send({PanelActionKind::chat, 0}); };
    spec.onHangUp = [send] { send({PanelActionKind::hangup, 0}); };
    spec.onMore = [send] { send({PanelActionKind::menu, 0}); };
    // More only sends an action, so the bar itself has no menu entries to offer.
    spec.menuItems = [] { return std::vector<SessionMenuEntry>{}; };
    spec.onMenuOpened = [] {};
    spec.onMenuCanceled = [] {};
    spec.onMenuSelected = [](const std::string&) {};
    // The labels are copied into the function, and a key without a label is returned as it is.
    spec.translate = [labels = m_state.labels](const std::string& key) {
        auto it = labels.find(key);
        return it == labels.end() ? key : it->second;
    };
    m_bar = new SessionToolbarView(std::move(spec), this);
    // The panel window is the bar: no shadow beyond it, and the stadium clips its corners.
    m_bar->setGraphicsEffect(nullptr);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bar, 0, Qt::AlignTop | Qt::AlignHCenter);
    layout->addStretch(1);
    // A child of the view and not of the bar, so the bar's mask does not cut it.
    auto* outline = new StadiumOutline(ColorScheme::of(brightness).outlineVariant, this);
    outline->setObjectName("panelOutline");
    m_bar->installEventFilter(this);
    // Tooltip events go first to the child under the pointer, so a filter on the bar alone would
    // miss them.
    for (auto* child : m_bar->findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
    outline->raise();
}

bool ToolbarPanelView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        return true;
    }
    if (watched == m_bar && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        // The mask uses the bar's own coordinates and starts at 0, while the outline is placed in
        // the view's and takes the geometry unchanged. A bar 56 wide and 400 high gets a radius of
        // 28.
        const QRect r = m_bar->geometry();
        QPainterPath path;
        const double radius = std::min(r.width(), r.height()) / 2.0;
        path.addRoundedRect(QRectF(0, 0, r.width(), r.height()), radius, radius);
        m_bar->setMask(QRegion(path.toFillPolygon().toPolygon()));
        if (auto* outline = findChild<QWidget*>("panelOutline")) {
            outline->setGeometry(r);
            outline->raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ui
