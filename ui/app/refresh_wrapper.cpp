#include "refresh_wrapper.h"

#include <ui_log.h>

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>

namespace ui {

RefreshWrapper::RefreshWrapper(const Builder& builder, std::string windowLabel, QWidget* parent)
    : QWidget(parent)
    , m_windowLabel(std::move(windowLabel))
{
    setObjectName("refreshWrapper");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_content = builder(this);
    layout->addWidget(m_content);
}

void RefreshWrapper::rebuild()
{
    log::info("ui::app", "=====Global State Rebuild (win-" + m_windowLabel + ")=====");
    // QWidget passes a language change on to all its children, so one event reaches every view.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(m_content, &change);
    // New texts have new sizes: every layout measures again before the next paint.
    for (auto* layout : m_content->findChildren<QLayout*>()) {
        layout->invalidate();
    }
    layout()->activate();
    if (onRebuilt) {
        onRebuilt();
    }
}

RefreshWrapper* RefreshWrapper::of(QWidget* widget)
{
    for (auto* w = widget; w; w = w->parentWidget()) {
        if (auto* wrapper = qobject_cast<RefreshWrapper*>(w)) {
            return wrapper;
        }
    }
    log::info("ui::app", "RefreshWrapperState not exists in this context, perhaps RefreshWrapper is not exists?");
    return nullptr;
}

} // namespace ui
