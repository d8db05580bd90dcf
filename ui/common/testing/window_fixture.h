#pragma once

// One instance with a shown 800 x 600 window, its root overlay and the theme, in virtual time:
// the base of the overlay, dialog and toast tests. Clicks go through the window, so they reach
// whatever the pointer lies over, as a person's would.

#include <fake_host.h>
#include <overlay_host.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>

namespace ui::testing {

class WindowFixture : public ::testing::Test
{
protected:
    WindowFixture()
    {
        MyTheme::applyToWindow(*instance, ThemeMode::light);
        window()->resize(800, 600);
        window()->show();
        QApplication::setActiveWindow(window());
        installRootOverlay(*instance);
        settle();
    }

    QWidget* window() { return instance->window(); }

    // Runs what is due now, lays out and deletes what waits for the event loop.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            scheduler->runPending();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void advance(std::int64_t ms)
    {
        scheduler->advance(ms);
        settle();
    }

    // A click at `local` of `widget`, delivered through the window.
    void clickAt(QWidget* widget, QPoint local)
    {
        QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window(), local));
        settle();
    }
    void clickCentre(QWidget* widget) { clickAt(widget, widget->rect().center()); }

    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    FakeHost host{*scheduler};
    std::unique_ptr<UiInstance> instance = std::make_unique<UiInstance>(host, scheduler);
};

} // namespace ui::testing
