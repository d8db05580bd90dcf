/*
 * Shows who controls this computer beside the microphone, chat, file and end buttons, all taken
 * from a HostDockBarSpec. The constructor and `update` both call showStatus, which rebuilds the
 * status line and sets the target width m_statusTo, and then buildButtons. The constructor applies
 * that width at once, while `update` animates to it from the current one. The status area's
 * maximum width is the animated value, and statusWidth reads it back. Old children are hidden at
 * once and deleted later.
 */
#include "host_dock_bar.h"

#include <connected_toolbar_group.h>
#include <session_bar_geometry.h>
#include <shrink_to_fit_label.h>
#include <theme.h>
#include <translate_options.h>

#include <QBoxLayout>
#include <QPainter>

namespace ui {

using namespace session_bar;

namespace {

// Sizes in pixels. Around the status text, the space before the dot, the dot, its gap and the
// space after the text add up to 4 + 8 + 8 + 16 = 36.
constexpr int kSidePadding = 12;
constexpr int kDot = 8;
constexpr int kDotGap = 8;
constexpr int kBeforeDot = 4;
constexpr int kAfterText = 16;

// The emphasized-decelerate easing.
QEasingCurve statusEasing()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The control points rise steeply at the start, so most of the width change comes early and
    // the rest eases out. The segment ends at (1, 1), where an easing curve has to finish.
    curve.addCubicBezierSegment({0.05, 0.7}, {0.1, 1}, {1, 1});
    return curve;
}

// A filled circle whose colour is fixed at construction; showStatus makes a new one each time,
// with the scheme's colour of that moment.
class Dot : public QWidget
{
public:
    Dot(QColor color, QWidget* parent)
        : QWidget(parent)
        , m_color(std::move(color))
    {
        setFixedSize(kDot, kDot);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(rect());
    }

private:
    QColor m_color;
};

// Adds no separator, which is fine because both callers use it only for fewer than two names: it
// returns the one name, or an empty text.
std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const auto& name : names) {
        out += name;
    }
    return out;
}

} // namespace

std::string hostDockNamesText(const std::vector<std::string>& names, const std::string& andWord)
{
    if (names.size() < 2) {
        return joined(names);
    }
    std::string out;
    // Written as i + 1 < size so that nothing is subtracted from an unsigned size. Ann, Bob and Cy
    // give "Ann", then ", Bob", and the return adds " and Cy".
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        out += (i == 0 ? "" : ", ") + names[i];
    }
    return out + " " + andWord + " " + names.back();
}

HostDockBar::HostDockBar(UiInstance& instance, HostDockBarSpec spec, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_spec(std::move(spec))
    , m_status(new QWidget(this))
    , m_statusAnimation(instance.scheduler(), kStatusAnimationMs, statusEasing())
{
    setObjectName("hostDockBar");
    setFixedHeight(kHeight);
    m_status->setObjectName("statusArea");
    m_row = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_row->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
    m_row->setSpacing(0);
    // The status takes the free width up to its text's; its line shrinks to fit the rest.
    m_status->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_status->setMinimumWidth(0);
    m_row->addWidget(m_status, 1, Qt::AlignVCenter);
    // Once the status has reached its maximum width, this takes the remaining space and keeps the
    // buttons at the right end.
    m_row->addStretch(0);
    // Moves linearly between the two widths, since the easing is already in t: from 200 to 0, t =
    // 0.5 gives 100. The animation is a member, so it doesn't outlive the captured `this`.
    m_statusAnimation.onValue([this](double t) {
        m_status->setMaximumWidth(int(std::lround(m_statusFrom + (m_statusTo - m_statusFrom) * t)));
    });
    // Has to come before the next line, because it computes m_statusTo. The first width is applied
    // without animation.
    showStatus();
    m_status->setMaximumWidth(m_statusTo);
    buildButtons();
}

HostDockBar::~HostDockBar() = default;

void HostDockBar::update(HostDockBarSpec spec)
{
    m_spec = std::move(spec);
    // Reads the width as it is now, even halfway through an earlier change, so a quick second
    // update continues from there without a jump. It must be set before the animation restarts.
    m_statusFrom = m_status->maximumWidth();
    showStatus();
    m_statusAnimation.setProgress(0);
    m_statusAnimation.forward();
    buildButtons();
}

int HostDockBar::statusWidth() const
{
    return m_status->maximumWidth();
}

QString HostDockBar::statusText() const
{
    // Null or hidden both give an empty text, so the text is gone as soon as the status is
    // switched off, while the width is still shrinking.
    return m_statusLine && m_spec.statusShown ? m_statusLine->text() : QString();
}

void HostDockBar::showStatus()
{
    // Deletion waits for the event loop, so the old dot and line are hidden now to keep them from
    // being drawn with the new ones.
    for (auto* child : m_status->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    // A widget takes only one layout, so the old one must go at once or the new one below would be
    // refused. On the first call this deletes null, which does nothing.
    delete m_status->layout();
    // The old label is about to be deleted, so the pointer must not outlast it when the status is
    // hidden.
    m_statusLine = nullptr;
    if (!m_spec.statusShown) {
        m_statusTo = 0;
        return;
    }
    const auto scheme = varnoTheme(MyTheme::brightness(m_instance)).colorScheme;
    auto* layout = new QHBoxLayout(m_status);
    layout->setContentsMargins(kBeforeDot, 0, kAfterText, 0);
    layout->setSpacing(0);
    auto* dot = new Dot(scheme.error, m_status);
    layout->addWidget(dot, 0, Qt::AlignVCenter);
    layout->addSpacing(kDotGap);
    const auto names = hostDockNamesText(m_spec.names, translate(m_instance, "and"));
    const auto text =
        translateWith(m_instance, m_spec.names.size() >= 2 ? "varno-controlled-by-many" : "varno-controlled-by-one",
                      {{"names", names}});
    const QFont title = TextTheme::product().titleSmall;
    // The names are peer-supplied: the line is drawn as plain text, never parsed as markup.
    m_statusLine =
        new ShrinkToFitLabel(QString::fromStdString(text), title.pointSize() > 0 ? title.pointSize() : 11, 6, m_status);
    m_statusLine->setObjectName("statusLine");
    m_statusLine->setColor(scheme.onSurface);
    layout->addWidget(m_statusLine, 1, Qt::AlignVCenter);
    // Children made after the bar was shown stay hidden, and a layout counts no hidden child.
    dot->show();
    m_statusLine->show();
    // The hint includes the margins, dot and gap, so a text 200 wide gives a target of 236.
    m_statusTo = layout->sizeHint().width();
}

void HostDockBar::buildButtons()
{
    if (m_buttons) {
        // Tapping a button may lead to `update`, so the old row can still be running its click
        // handler and must not be deleted here. Hidden, it takes no room in the layout.
        m_buttons->hide();
        m_buttons->deleteLater();
    }
    const auto scheme = varnoTheme(MyTheme::brightness(m_instance)).colorScheme;
    const auto colors = SessionBarColors::of(scheme);
    const bool many = m_spec.names.size() >= 2;
    const auto namesText = hostDockNamesText(m_spec.names, translate(m_instance, "and"));
    // Wraps an action so that an unset one does nothing, where calling an empty std::function
    // would throw. The copy also keeps the button independent of m_spec, which `update` replaces.
    auto call = [](const std::function<void()>& f) {
        return [f] {
            if (f) {
                f();
            }
        };
    };

    m_buttons = new QWidget(this);
    m_buttons->setObjectName("dockButtons");
    auto* row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The microphone and chat are always the first two items; sending files is appended only when
    // its action is set.
    std::vector<ToolbarGroupItem> items(2);
    items[0].icon.svg = m_spec.micOn ? ":/session_toolbar/mic.svg" : ":/session_toolbar/mic_off.svg";
    // The icon and selection show the present state, while the label names what a tap will do:
    // with the microphone on it reads "Turn off the microphone".
    items[0].label = translate(m_instance, m_spec.micOn ? "Turn off the microphone" : "Turn on the microphone");
    items[0].selected = m_spec.micOn;
    items[0].onTap = call(m_spec.onToggleMic);
    items[0].name = "micButton";
    items[1].icon.svg = ":/session_toolbar/chat.svg";
    items[1].label = translate(m_instance, "Chat");
    items[1].selected = m_spec.chatOpen;
    items[1].onTap = call(m_spec.onToggleChat);
    items[1].name = "chatButton";
    if (m_spec.onSendFiles) {
        ToolbarGroupItem send;
        send.icon.svg = ":/session_toolbar/upload.svg";
        send.label = many ? translate(m_instance, "Send files")
                          : translateWith(m_instance, "varno-send-files-to", {{"name", joined(m_spec.names)}});
        send.onTap = call(m_spec.onSendFiles);
        send.name = "sendFilesButton";
        items.push_back(std::move(send));
    }
    auto* group = connectedToolbarGroup(scheme, items, Qt::Horizontal, kButtonWidthHorizontal, m_buttons);
    group->setObjectName("dockGroup");
    row->addWidget(group);
    row->addSpacing(kGapBetweenGroups);

    ToolbarButtonSpec end;
    end.width = kButtonWidthHorizontal;
    end.icon.svg = ":/session_toolbar/hang_up.svg";
    end.label = many ? translate(m_instance, "End all sessions")
                     : translateWith(m_instance, "varno-end-session-with", {{"names", namesText}});
    end.background = colors.error;
    end.foreground = colors.onError;
    end.radius = CornerRadii::uniform(kOuterRadius);
    end.onTap = call(m_spec.onEndSessions);
    auto* endButton = new ToolbarButton(std::move(end), m_buttons);
    endButton->setObjectName("endButton");
    row->addWidget(endButton);
    // The card shows no tooltips; the labels stay the accessible names.
    for (auto* button : m_buttons->findChildren<ToolbarButton*>()) {
        button->setToolTip({});
    }
    m_row->addWidget(m_buttons, 0, Qt::AlignVCenter);
    m_buttons->show();
}

} // namespace ui
