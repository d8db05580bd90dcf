#pragma once

// A stack of pages over a QStackedWidget: the top one shows. Its first page is never popped;
// a polite pop asks the top page first, which may decline. Popped pages are destroyed after the
// removal callback heard of them.

#include <QStackedWidget>

#include <functional>
#include <vector>

namespace ui {

class PageStack : public QStackedWidget
{
public:
    // Asked before a polite pop of its page: false keeps the page.
    using WillPop = std::function<bool()>;

    explicit PageStack(QWidget* root, QWidget* parent = nullptr);

    // The stack takes the page over and shows it.
    void push(QWidget* page, WillPop willPop = {});
    // Pops the top page unless it is the first or declines; true when it went.
    bool maybePop();
    int depth() const { return count(); }
    QWidget* top() const { return currentWidget(); }

    // Hears each page just before it goes.
    std::function<void(QWidget* page)> onRemoved;

private:
    std::vector<WillPop> m_willPop;
};

} // namespace ui
