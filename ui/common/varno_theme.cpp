#include "varno_theme.h"

#include "theme.h"

#include <QEvent>
#include <QVBoxLayout>

namespace ui {

VarnoTheme::VarnoTheme(QWidget* child, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) {
        layout->addWidget(child);
    }
    follow();
}

bool VarnoTheme::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        follow();
    }
    return QWidget::event(event);
}

void VarnoTheme::follow()
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (w->property("varnoMaterial3").toBool()) {
            if (m_themed) {
                setPalette(QPalette());
                m_themed = false;
            }
            return;
        }
    }
    const QPalette ambient = parentWidget() ? parentWidget()->palette() : palette();
    setPalette(varnoTheme(isPaletteDark(ambient) ? Brightness::dark : Brightness::light).palette);
    m_themed = true;
}

} // namespace ui
