#include "after_next_frame.h"

#include <page_cover.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStackedWidget>
#include <QTest>

#include <memory>

namespace ui {
namespace {

// A window with two stacked pages, the first shown; each page lies under a layer that fills it,
// so the page itself never paints.
struct Pages
{
    Pages()
    {
        window.resize(320, 200);
        for (auto* page : {&first, &second}) {
            testing::coverPage(*page);
            stack->addWidget(page);
        }
        stack->resize(320, 200);
    }
    void showWindow()
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            scheduler->runUntilIdle();
        }
    }

    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    QWidget window;
    QStackedWidget* stack = new QStackedWidget(&window);
    // Owned by the stack once added.
    QWidget& first = *new QWidget;
    QWidget& second = *new QWidget;
};

TEST(AfterNextShownFrame, RunsOnceTheWidgetIsShownInADrawnFrame)
{
    struct Case
    {
        const char* name;
        bool windowShownFirst;
        bool behindAnotherPage;
    };
    const Case cases[] = {
        {"a widget shown already", true, false},
        {"a widget whose window shows later", false, false},
        {"a tab page behind another until it is selected", true, true},
        {"a page behind another in a window shown later", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pages pages;
        if (c.windowShownFirst) {
            pages.showWindow();
            pages.settle();
        }
        QWidget& widget = c.behindAnotherPage ? pages.second : pages.first;
        int runs = 0;
        afterNextShownFrame(widget, *pages.scheduler, [&runs] { ++runs; });
        pages.settle();
        if (!c.windowShownFirst) {
            EXPECT_EQ(runs, 0) << "the window is hidden";
            pages.showWindow();
            pages.settle();
        }
        if (c.behindAnotherPage) {
            EXPECT_EQ(runs, 0) << "the page is behind another";
            pages.stack->setCurrentWidget(&widget);
            pages.settle();
        }
        EXPECT_EQ(runs, 1);
        widget.update();
        pages.settle();
        EXPECT_EQ(runs, 1) << "once";
    }
}

TEST(AfterNextShownFrame, AWidgetThatGoesBeforeItShowsRunsNothing)
{
    Pages pages;
    int runs = 0;
    afterNextShownFrame(pages.second, *pages.scheduler, [&runs] { ++runs; });
    delete &pages.second;
    pages.showWindow();
    pages.settle();
    EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace ui
