/*
 * Builds the chat window's frame, header and body on top of Draggable and ties them to the chat
 * model. Pans of the header go to panBy, the title's opacity follows the model's focus flag, and
 * mouse presses seen by the event filter are reported to the model. The filter is put on the whole
 * widget tree once it is built and extends itself to widgets added later. The model is held by
 * reference and must outlive the window.
 */
#include "draggable_chat_window.h"

#include <chat_model.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <tab_strip.h>
#include <translate_options.h>

#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr double kInactiveOpacity = 0.4;

} // namespace

DraggableChatWindow::DraggableChatWindow(UiInstance& instance, ChatModel& chatModel, QPoint chatInitPos, QWidget* body,
                                         QWidget* parent)
    : Draggable(DraggablePositions::of(instance).chat, QSizeF(kWidth, kHeight), true, &chatModel, parent)
    , m_chatModel(chatModel)
{
    setObjectName("draggableChatWindow");
    // Only an unset position takes the initial place. This has to come before any place() under a
    // parent, which would turn the unset value into (0, 0).
    if (position().isInvalid()) {
        position().update(chatInitPos);
    }
    move(position().position().toPoint());

    auto* frame = new QFrame();
    frame->setObjectName("chatWindowFrame");
    frame->setFrameShape(QFrame::Box);
    frame->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    m_bar = new QFrame();
    m_bar->setObjectName("chatWindowBar");
    m_bar->setFixedHeight(kBarHeight);
    m_bar->setStyleSheet("#chatWindowBar { border-bottom: 1px solid palette(mid); }");
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(8, 0, 2, 0);
    m_title = new QWidget();
    auto* titleRow = new QHBoxLayout(m_title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(IconGlyph::label(icons::kChatBubbleOutline, 18, palette().color(QPalette::WindowText)));
    auto* title = new QLabel(QString::fromStdString(translate(instance, "Chat")));
    title->setObjectName("chatWindowTitle");
    titleRow->addWidget(title);
    // The title widget owns the effect; followActive() casts it back without a check, so no other
    // kind of effect may be set here.
    m_title->setGraphicsEffect(new QGraphicsOpacityEffect(m_title));
    row->addWidget(m_title);
    row->addStretch(1);
    auto* close = new ActionIcon(
        instance, icons::kClose, [&chatModel] { chatModel.hideChatWindowOverlay(); }, 12, 32,
        translate(instance, "Close"), true);
    close->setObjectName("chatWindowClose");
    row->addWidget(close);

    auto* header = new CustomAppBar([this](QPointF delta) { panBy(delta); }, m_bar);
    header->setFixedHeight(kBarHeight);
    column->addWidget(header);
    body->setParent(frame);
    column->addWidget(body, 1);
    setContent(frame);

    // The signal reports changes only, so the first state is applied by the direct call below.
    QObject::connect(&chatModel.isChatWindowFocused, &RxBase::changed, this, [this] { followActive(); });
    followActive();
    // Comes last because it walks the children that exist now.
    watchPresses(this);
}

void DraggableChatWindow::followActive()
{
    static_cast<QGraphicsOpacityEffect*>(m_title->graphicsEffect())
        ->setOpacity(m_chatModel.isChatWindowFocused.get() ? 1.0 : kInactiveOpacity);
}

void DraggableChatWindow::watchPresses(QObject* object)
{
    // Qt keeps one entry per filter object, so visiting a widget twice does not double its events.
    object->installEventFilter(this);
    for (QObject* child : object->children()) {
        if (child->isWidgetType()) {
            watchPresses(child);
        }
    }
}

bool DraggableChatWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        m_chatModel.onChatWindowPressed();
    } else if (event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType()) {
            // The new widget is filtered from here on, so children it gains later arrive through
            // its own ChildAdded.
            watchPresses(child);
        }
    }
    // The press is not swallowed, so the widget under the cursor still handles it; the base class
    // needs the parent's resizes from this same filter.
    return Draggable::eventFilter(watched, event);
}

} // namespace ui
