/*
 * Builds a menu row with two press targets, the row and its pencil, that end in the same sequence.
 * The pencil runs its own action and then the row's press, which dismisses, acts and closes the
 * nearest enclosing menu.
 */
#include "pencil_menu_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

namespace ui {
namespace {

// The row's widget: a press anywhere but on the pencil is the entry's own.
class PencilRowWidget : public QWidget
{
public:
    std::function<void()> onPressed;

protected:
    // Acts on release, and only inside the row, so dragging off before letting go cancels the
    // press.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onPressed) {
            onPressed();
        }
    }
};

void closeMenuOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* menu = qobject_cast<QMenu*>(w)) {
            menu->close();
            return;
        }
    }
}

} // namespace

void PencilMenuRow::addTo(ToolbarMenuBuild& build) const
{
    // A widget row, so that the pencil's own press and hovers over the row are tracked as every entry's.
    ToolbarMenuWidgetRow([label = m_label, onPressed = m_onPressed, onPencil = m_onPencil, &ffi = build.ffi] {
        // The label and actions are copied into the builder; the session is held by reference and
        // must outlive the row.
        auto* row = new PencilRowWidget;
        row->setObjectName("pencilMenuRow");
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 4, 8, 4);
        auto* text = new QLabel(label, row);
        text->setTextFormat(Qt::PlainText);
        layout->addWidget(text, 1);
        auto* pencil = new QToolButton(row);
        pencil->setObjectName("pencil");
        pencil->setText(QStringLiteral("\u270E"));
        pencil->setAutoRaise(true);
        layout->addWidget(pencil);
        // Without an action the whole row is disabled, the pencil included.
        row->setEnabled(bool(onPressed));
        if (onPressed) {
            auto press = [&ffi, onPressed, row] {
                menuDismissCallback(ffi);
                onPressed();
                closeMenuOf(row);
            };
            row->onPressed = press;
            // Using the row as context ends the connection together with the row.
            QObject::connect(pencil, &QToolButton::clicked, row, [onPencil, press] {
                if (onPencil) {
                    onPencil();
                }
                press();
            });
        }
        return static_cast<QWidget*>(row);
    }).addTo(build);
}

} // namespace ui
