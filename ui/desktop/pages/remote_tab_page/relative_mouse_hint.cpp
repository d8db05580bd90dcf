/*
 * Shows a small coloured hint while the selected tab is a remote page in relative mouse mode.
 * Changes of the tab controller and of the global mode state both lead to `refresh`, which asks
 * `wanted` afresh and then shows or hides the widget. The controller is held weakly, so the hint
 * does not keep it alive, and once it is gone the answer is no.
 */
#include "relative_mouse_hint.h"

#include "connection_badge.h"

#include <remote_page.h>
#include <state_global.h>
#include <translate_options.h>

#include <QBoxLayout>
#include <QPainter>

namespace ui {

namespace {

constexpr QRgb kHintColor = 0xFFF28C28;
constexpr int kMouseIconSize = 14;
constexpr int kRadius = 6;

} // namespace

RelativeMouseModeHint::RelativeMouseModeHint(UiInstance& instance, std::weak_ptr<DesktopTabController> controller,
                                             QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_controller(std::move(controller))
{
    setObjectName("relativeMouseModeHint");
    if (auto live = m_controller.lock()) {
        connect(&live->changes, &RxBase::changed, this, [this] { refresh(); });
    }
    connect(&stateGlobal(instance).relativeMouseModeState, &RxBase::changed, this, [this] { refresh(); });
    refresh();
}

// Runs at most once, at the first `refresh` that finds the hint wanted; `m_text` being set marks
// it as done.
void RelativeMouseModeHint::build()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 8, 2);
    row->setSpacing(4);
    auto* icon = new QLabel(this);
    icon->setObjectName("relativeMouseIcon");
    icon->setPixmap(svgPixmap(QStringLiteral("assets/mouse.svg"), kMouseIconSize, devicePixelRatioF()));
    row->addWidget(icon);
    m_text = new QLabel(this);
    m_text->setObjectName("relativeMouseText");
    // The translated text is shown literally, never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    QFont font = m_text->font();
    font.setPixelSize(12);
    m_text->setFont(font);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_text->setPalette(palette);
    row->addWidget(m_text);
}

bool RelativeMouseModeHint::wanted() const
{
    auto controller = m_controller.lock();
    if (!controller || controller->length() == 0) {
        return false;
    }
    const auto& state = controller->state();
    const int selected = state.selected;
    // The selection may be out of step with the list: with 2 tabs only 0 and 1 pass.
    if (selected < 0 || selected >= int(state.tabs.size())) {
        return false;
    }
    // Another kind of page gives null here and so no hint; a page with no entry in the mode state
    // counts as off.
    auto* page = dynamic_cast<RemotePage*>(state.tabs[std::size_t(selected)].page.data());
    return page && stateGlobal(m_instance).relativeMouseModeState.value(page->id()).value_or(false);
}

void RelativeMouseModeHint::refresh()
{
    const bool shown = wanted();
    if (shown) {
        if (!m_text) {
            build();
        }
        // Set at each wanted refresh, not just in `build`, so the text is translated anew.
        m_text->setText(QString::fromStdString(translate(m_instance, "rel-mouse-exit-{Cmd+G}-tip")));
    }
    if (!shown) {
        hide();
    } else if (parentWidget()) {
        // Without a parent it would show as a window of its own; a layout shows it later.
        show();
    }
}

void RelativeMouseModeHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kHintColor));
    // The fill keeps 3 px clear above and below: a widget 24 px high gets a bar of 18 px.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0, 3, 0, -3), kRadius, kRadius);
}

} // namespace ui
