#include "refresh_wrapper.h"

#include <ui_log.h>

#include <QVBoxLayout>

namespace ui {

RefreshWrapper::RefreshWrapper(Builder builder, std::string windowLabel, QWidget* parent)
    : QWidget(parent)
    , m_builder(std::move(builder))
    , m_windowLabel(std::move(windowLabel))
{
    setObjectName("refreshWrapper");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_content = m_builder(this);
    layout->addWidget(m_content);
}

void RefreshWrapper::rebuild()
{
    log::info("ui::app", "=====Global State Rebuild (win-" + m_windowLabel + ")=====");
    auto* fresh = m_builder(this);
    layout()->replaceWidget(m_content, fresh);
    delete m_content;
    m_content = fresh;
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
