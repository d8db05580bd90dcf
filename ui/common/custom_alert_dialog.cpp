/*
 * Lays out a dialog as a title, a scrolling content area and a row of buttons, and handles its
 * keys through an event filter on the whole application. The filter sees events of other widgets
 * too, so inScope() narrows the keys to the frame and what is inside it. The same filter watches
 * the content's layout requests and calls fitScroll(), which gives the scroll area the room the
 * content needs up to a limit. Once Tab has moved the focus, Enter is left to the focused control,
 * which is why dialogButton() makes buttons that react to it.
 */
#include "custom_alert_dialog.h"

#include "translate_options.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ui {

CustomAlertDialog::CustomAlertDialog(UiInstance& instance, AlertDialogSpec spec, QWidget* parent)
    : QFrame(parent)
    , m_onSubmit(std::move(spec.onSubmit))
    , m_onCancel(std::move(spec.onCancel))
{
    setObjectName("customAlertDialog");
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const bool hasTitle = spec.title != nullptr;
    if (hasTitle) {
        auto* titleBox = new QVBoxLayout();
        titleBox->setContentsMargins(spec.titlePadding.value_or(MyTheme::dialogTitlePadding));
        titleBox->addWidget(spec.title);
        column->addLayout(titleBox);
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("dialogContentScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    // Scrolling is no stop of the Tab order; the controls inside are.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* contentBox = new QWidget();
    auto* contentLayout = new QVBoxLayout(contentBox);
    const auto margins = MyTheme::dialogContentPadding(hasTitle);
    contentLayout->setContentsMargins(margins);
    if (spec.content) {
        // A larger minimum width of the content's own is kept; the constraint can raise it but not
        // lower it.
        spec.content->setMinimumWidth(std::max(spec.content->minimumWidth(), spec.contentBoxConstraints.minWidth));
        spec.content->setMaximumWidth(spec.contentBoxConstraints.maxWidth);
        contentLayout->addWidget(spec.content);
    }
    scroll->setWidget(contentBox);
    m_scroll = scroll;
    // The limit applies to the content alone, while fitScroll() measures the box around it, so the
    // side margins are added.
    m_maxContentWidth = spec.contentBoxConstraints.maxWidth + margins.left() + margins.right();
    // Needs the scroll area's widget and the width limit, both set just above.
    fitScroll();
    column->addWidget(scroll);
    if (!spec.actions.empty()) {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(MyTheme::dialogActionsPadding);
        row->setSpacing(0);
        // The stretch takes the spare width and pushes the buttons to the right.
        row->addStretch(1);
        for (QWidget* action : spec.actions) {
            row->addSpacing(MyTheme::dialogButtonPadding.left());
            row->addWidget(action);
        }
        column->addLayout(row);
    }
    qApp->installEventFilter(this);
    // Focus after the frame is on screen, unless something inside holds it already.
    QPointer<CustomAlertDialog> self(this);
    m_focusRequest = instance.scheduler().singleShot(0, [self] {
        if (!self) {
            return;
        }
        // The window's focus widget is asked, not the application's, so this also works while the
        // window is inactive.
        QWidget* focused = self->window()->focusWidget();
        if (focused != self && !self->isAncestorOf(focused)) {
            self->setFocus(Qt::OtherFocusReason);
        }
    });
}

CustomAlertDialog::~CustomAlertDialog()
{
    m_focusRequest.cancel();
}

bool CustomAlertDialog::inScope(QObject* watched) const
{
    // Key events also pass through objects that are not widgets, such as the native window's; the
    // cast gives null for them and they are left alone.
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && (widget == this || isAncestorOf(widget));
}

void CustomAlertDialog::focusNext()
{
    std::vector<QWidget*> controls;
    // The focus chain is a ring through the whole window, so the walk ends when it is back at the
    // frame. Controls outside the frame are skipped, which keeps Tab inside it.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled()) {
            controls.push_back(w);
        }
    }
    if (controls.empty()) {
        return;
    }
    QWidget* focused = window()->focusWidget();
    auto it = std::find(controls.begin(), controls.end(), focused);
    // With Cancel and OK, the focus on the frame itself is not in the list and leads to Cancel,
    // then to OK, and from the last one back to Cancel.
    QWidget* next = it == controls.end() || std::next(it) == controls.end() ? controls.front() : *std::next(it);
    next->setFocus(Qt::TabFocusReason);
}

void CustomAlertDialog::fitScroll()
{
    QWidget* content = m_scroll->widget();
    const QSize hint = content->sizeHint();
    const int width = std::min(hint.width(), m_maxContentWidth);
    // Wrapped text is measured at the width it gets: its plain hint is one long line.
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : hint.height();
    // The larger of the two heights counts. A need of 300 gives a minimum of 300 and no bar; a
    // need of 600 gives 480 and a bar.
    const int needed = std::max(height, hint.height());
    m_scroll->setMinimumWidth(width);
    m_scroll->setMinimumHeight(std::min(needed, kMaxContentHeight));
    // A bar shown while the content fits narrows it into wrapping one more line, which then needs the bar.
    m_scroll->setVerticalScrollBarPolicy(needed > kMaxContentHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

bool CustomAlertDialog::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // The content grows once the window's sheet styles it, and with what it shows later.
    if (type == QEvent::LayoutRequest && m_scroll && watched == m_scroll->widget()) {
        fitScroll();
        // Not consumed: the content's own layout still has to handle the request.
        return false;
    }
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !inScope(watched)) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // The actions run on the press, but the release is swallowed as well, so no widget gets half
    // of a key stroke.
    const bool down = type == QEvent::KeyPress;
    switch (key->key()) {
    case Qt::Key_Escape:
        if (down && m_onCancel) {
            m_onCancel();
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // After Tab the key goes on to the focused control, so Enter on Cancel does not submit.
        if (m_tabUsed || !m_onSubmit) {
            return false;
        }
        if (down) {
            m_onSubmit();
        }
        return true;
    case Qt::Key_Tab:
        if (down) {
            focusNext();
            // Set even when focusNext() found no control, and not cleared again in this frame.
            m_tabUsed = true;
        }
        return true;
    default:
        return false;
    }
}

QPushButton* dialogButton(UiInstance& instance, const std::string& label, std::function<void()> onPressed,
                          DialogButtonOptions options, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromStdString(translate(instance, label)), parent);
    // Named after the untranslated label, so a lookup such as "dialogButton:Cancel" works in any
    // language.
    button->setObjectName(QString::fromStdString("dialogButton:" + label));
    button->setProperty("buttonKind", options.isOutline ? "text" : "filled");
    // Qt presses a focused button on Enter only if it is an auto-default or default one; Space
    // works without this.
    button->setAutoDefault(true);
    button->setCursor(Qt::PointingHandCursor);
    if (options.style) {
        button->setFont(*options.style);
    }
    // A default style sets no sheet of its own, so the button keeps the look it gets from its
    // surroundings.
    if (options.buttonStyle != ButtonStyle{}) {
        button->setStyleSheet("QPushButton { " + options.buttonStyle.declarations() + " }");
    }
    if (onPressed) {
        QObject::connect(button, &QPushButton::clicked, button, [onPressed = std::move(onPressed)] { onPressed(); });
    } else {
        button->setEnabled(false);
    }
    return button;
}

} // namespace ui
