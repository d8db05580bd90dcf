/*
 * Adds and removes pages while m_willPop keeps one entry per page in the same order, an empty one
 * for the root, so both must change together.
 */
#include "page_stack.h"

namespace ui {

PageStack::PageStack(QWidget* root, QWidget* parent)
    : QStackedWidget(parent)
{
    setObjectName("homeNavigator");
    addWidget(root);
    m_willPop.emplace_back();
}

void PageStack::push(QWidget* page, WillPop willPop)
{
    addWidget(page);
    m_willPop.push_back(std::move(willPop));
    setCurrentWidget(page);
}

bool PageStack::maybePop()
{
    if (count() <= 1) {
        return false;
    }
    if (auto& ask = m_willPop.back(); ask && !ask()) {
        return false;
    }
    m_willPop.pop_back();
    auto* page = widget(count() - 1);
    removeWidget(page);
    setCurrentIndex(count() - 1);
    // By now the stack shows the page below, and the removed page is still alive.
    if (onRemoved) {
        onRemoved(page);
    }
    page->deleteLater();
    return true;
}

} // namespace ui
