/*
 * Swaps the section's single content widget for a newly filled one. A finished write leads to
 * refresh, which posts one zero-delay callback, and that callback runs rebuild. m_refreshPending
 * ties the two together, while a direct rebuild leaves it alone.
 */
#include "section_body.h"

#include "setting_controls.h"

#include <scheduler.h>

#include <QVBoxLayout>

namespace ui {

SectionBody::SectionBody(UiInstance& instance, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_column(scrollingSection(*this))
{}

void SectionBody::refresh()
{
    if (m_refreshPending) {
        return;
    }
    m_refreshPending = true;
    QPointer<SectionBody> self(this);
    (void)m_instance.scheduler().singleShot(0, [self] {
        if (self) {
            // Cleared before the rebuild, so that a refresh asked for from inside fill schedules
            // another turn instead of being dropped.
            self->m_refreshPending = false;
            self->rebuild();
        }
    });
}

void SectionBody::rebuild()
{
    ++m_rebuilds;
    if (m_content) {
        // Later, not now: the rebuild may come from within one of its widgets.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget;
    m_content->setObjectName("sectionContent");
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 15);
    column->setSpacing(16);
    fill(*column);
    column->addStretch(1);
    m_column->addWidget(m_content);
}

void SectionBody::writeThenRefresh(Task<void> write, const char* what)
{
    // The lambda captures nothing: parameters are kept in the coroutine's frame, while captures
    // would die with the temporary closure.
    m_instance.spawn(
        [](Task<void> task, QPointer<SectionBody> self) -> Task<void> {
            co_await std::move(task);
            if (self) {
                self->refresh();
            }
        }(std::move(write), QPointer<SectionBody>(this)),
        what);
}

} // namespace ui
