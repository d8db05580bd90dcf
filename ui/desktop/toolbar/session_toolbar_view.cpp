/*
 * Turns one spec into a finished session bar. The constructor runs build() once, which lines up
 * the button groups in a content widget and nests that in a scroll area, a painted surface and a
 * theme wrapper. The spec's axis sets the direction of the row and of scrolling, and its floating
 * flag chooses between a rounded bar with a shadow and a flat strip of fixed height. Clicks leave
 * through the callbacks in the spec, which the view keeps for its whole life.
 */
#include "session_toolbar_view.h"

#include "connected_toolbar_group.h"
#include "session_bar_geometry.h"

#include <varno_theme.h>

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace ui {

using namespace session_bar;

namespace {

// The floating bar's raised stadium; the docked strip's flat fill.
class BarSurface : public QWidget
{
public:
    BarSurface(QColor fill, bool stadium, QWidget* parent)
        : QWidget(parent)
        , m_fill(std::move(fill))
        , m_stadium(stadium)
    {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!m_stadium) {
            painter.fillRect(rect(), m_fill);
            return;
        }
        // Half the shorter side makes the ends full semicircles on either axis: a surface of 400
        // by 60 gets a radius of 30.
        const double radius = std::min(width(), height()) / 2.0;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(path, m_fill);
    }

private:
    QColor m_fill;
    bool m_stadium;
};

// The row's own spacing is 0, so a gap exists only where this is called. Leaving out the display
// group therefore leaves out its gap as well.
void addGap(QBoxLayout* layout)
{
    layout->addSpacing(kGapBetweenGroups);
}

} // namespace

// The scheme is read from m_spec, as the parameter has been moved from by then. This needs m_spec
// to be declared before m_scheme, since members are initialised in order of declaration.
SessionToolbarView::SessionToolbarView(SessionToolbarViewSpec spec, QWidget* parent)
    : QWidget(parent)
    , m_spec(std::move(spec))
    , m_scheme(varnoTheme(m_spec.brightness).colorScheme)
{
    setObjectName("sessionToolbarView");
    build();
}

// Keys are the English texts themselves, so without a translator the key can be shown as it is.
std::string SessionToolbarView::text(const std::string& key) const
{
    return m_spec.translate ? m_spec.translate(key) : key;
}

void SessionToolbarView::build()
{
    const bool vertical = m_spec.axis == Qt::Vertical;
    const int width = buttonWidth(vertical);
    const auto colors = SessionBarColors::of(m_scheme);

    // Has no parent yet; the scroll area takes it over in setWidget().
    m_content = new QWidget;
    m_content->setObjectName("sessionBarContent");
    auto* row = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, m_content);
    row->setSpacing(0);
    // Holds the content at its full size hint, so that a bar with too little room scrolls instead
    // of squeezing its buttons.
    row->setSizeConstraint(QLayout::SetFixedSize);
    if (m_spec.floating) {
        row->setContentsMargins(kEndPadding, kEndPadding, kEndPadding, kEndPadding);
    } else {
        // Splits the height left over by a button equally above and below it: a strip of 56 with
        // buttons of 40 would give 8 on each side.
        row->setContentsMargins(kDockedSidePadding, (kDockedHeight - kButtonHeight) / 2, kDockedSidePadding,
                                (kDockedHeight - kButtonHeight) / 2);
    }

    // With fewer than two displays there is nothing to switch between. Labels count from 1 while
    // names and callbacks count from 0, so i = 1 gives the label number 2, "displayButton1" and
    // onDisplay(1).
    if (m_spec.displays >= 2) {
        std::vector<ToolbarGroupItem> items;
        for (int i = 0; i < m_spec.displays; ++i) {
            const auto number = std::to_string(i + 1);
            ToolbarGroupItem item;
            item.icon.text = QString::fromStdString(number);
            item.label = text("Display") + " " + number;
            // A current display of -1, meaning all displays, equals no index and leaves every
            // button unselected.
            item.selected = i == m_spec.display;
            item.onTap = [this, i] {
                if (m_spec.onDisplay) {
                    m_spec.onDisplay(i);
                }
            };
            item.name = QString("displayButton%1").arg(i);
            items.push_back(std::move(item));
        }
        auto* group = connectedToolbarGroup(m_scheme, items, m_spec.axis, width, m_content);
        group->setObjectName("displayGroup");
        row->addWidget(group);
        addGap(row);
    }

    MenuToolbarButtonSpec more;
    more.button.width = width;
    more.button.icon.svg = vertical ? ":/session_toolbar/more_vert.svg" : ":/session_toolbar/more_horiz.svg";
    more.button.label = text("More");
    more.button.background = colors.moreBackground;
    more.button.foreground = colors.moreForeground;
    more.button.radius = CornerRadii::uniform(kOuterRadius);
    more.menuItems = m_spec.menuItems;
    more.onMenuOpened = m_spec.onMenuOpened;
    more.onMenuCanceled = m_spec.onMenuCanceled;
    more.onMenuSelected = m_spec.onMenuSelected;
    more.onMore = m_spec.onMore;
    more.headerColor = colors.onSurfaceVariant;
    m_more = new MenuToolbarButton(std::move(more), m_content);
    m_more->setObjectName("moreButton");
    row->addWidget(m_more);
    addGap(row);

    // Holds its own copy of the callback and does nothing when it is empty, since calling an empty
    // std::function throws.
    auto call = [](const std::function<void()>& f) {
        return [f] {
            if (f) {
                f();
            }
        };
    };
    auto toggle = [&](const char* svg, std::string label, bool selected, const std::function<void()>& onTap,
                      const char* name) {
        ToolbarGroupItem item;
        item.icon.svg = svg;
        item.label = std::move(label);
        item.selected = selected;
        item.onTap = call(onTap);
        item.name = name;
        return item;
    };
    // The selected flag shows the present state while the label names what a click will do: with
    // the microphone on, the button is selected and reads "Turn off the microphone".
    auto* toggles = connectedToolbarGroup(
        m_scheme,
        {toggle(m_spec.mic ? ":/session_toolbar/mic.svg" : ":/session_toolbar/mic_off.svg",
                text(m_spec.mic ? "Turn off the microphone" : "Turn on the microphone"), m_spec.mic, m_spec.onMic,
                "micButton"),
         toggle(m_spec.sound ? ":/session_toolbar/speaker.svg" : ":/session_toolbar/speaker_off.svg",
                text(m_spec.sound ? "Turn off the sound" : "Turn on the sound"), m_spec.sound, m_spec.onSound,
                "soundButton"),
         toggle(":/session_toolbar/chat.svg", text("Chat"), m_spec.chat, m_spec.onChat, "chatButton")},
        m_spec.axis, width, m_content);
    toggles->setObjectName("toggleGroup");
    row->addWidget(toggles);
    addGap(row);

    ToolbarButtonSpec end;
    end.width = width;
    end.icon.svg = ":/session_toolbar/hang_up.svg";
    end.label = text("End the session");
    end.background = colors.error;
    end.foreground = colors.onError;
    end.radius = CornerRadii::uniform(kOuterRadius);
    end.onTap = call(m_spec.onHangUp);
    auto* hangUp = new ToolbarButton(std::move(end), m_content);
    hangUp->setObjectName("hangUpButton");
    row->addWidget(hangUp);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName("sessionBarScroll");
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Takes ownership of the content and switches its background filling on, so the calls that
    // switch filling off have to come after this one.
    m_scroll->setWidget(m_content);
    m_scroll->setWidgetResizable(false);
    // The scroll area fills its widget's background; the bar's surface shows through instead.
    m_content->setAutoFillBackground(false);
    m_scroll->setAlignment(Qt::AlignCenter);
    // Scrolling is possible only along the bar's axis; the bar across it stays off.
    m_scroll->setHorizontalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);

    m_surface = new BarSurface(colors.surface, m_spec.floating, nullptr);
    m_surface->setObjectName(m_spec.floating ? "floatingSurface" : "dockedStrip");
    auto* surfaceLayout = new QVBoxLayout(m_surface);
    surfaceLayout->setContentsMargins(0, 0, 0, 0);
    surfaceLayout->addWidget(m_scroll);
    if (m_spec.floating) {
        // On the view itself, so the parent draws the shadow beyond the bar's bounds.
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(2.0 * kFloatingElevation);
        shadow->setOffset(0, kFloatingElevation / 2.0);
        QColor shade = colors.shadow;
        shade.setAlphaF(0.35f);
        shadow->setColor(shade);
        setGraphicsEffect(shadow);
    } else {
        // sizeHint() reports this same height for the docked form, so the two must agree.
        setFixedHeight(kDockedHeight);
    }

    auto* themed = new VarnoTheme(m_surface, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(themed);
}

// Asks the content directly, because a scroll area limits its own size hint and a long bar would
// be reported too short.
QSize SessionToolbarView::sizeHint() const
{
    const QSize content = m_content->sizeHint();
    if (!m_spec.floating) {
        return {content.width(), kDockedHeight};
    }
    return content;
}

} // namespace ui
