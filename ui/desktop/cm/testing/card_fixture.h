#pragma once

// A shown connection-manager window (theme, root overlay, the window-wide root registered) with
// its server model fed through the core's events, in virtual time. The core's click time is
// scripted relative to the press: `clickTimeBefore(121)` makes every check see T − 121.

#include <testing/cm_fixture.h>

#include <control.h>
#include <overlay_host.h>
#include <theme.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace ui::testing {

class CardFixture : public CmFixture
{
public:
    CardFixture()
    {
        instance->registry().put<FFI>("", root, true);
        MyTheme::applyToWindow(*instance, ThemeMode::light);
        installRootOverlay(*instance);
        window()->resize(540, 500);
        m_page = new QWidget(window());
        m_layout = new QVBoxLayout(m_page);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_page->resize(540, 500);
        window()->show();
        settle();
    }

    QWidget* window() { return instance->window(); }
    // The window's main-window control, as the fake host records it.
    FakeMainWindowControl* control()
    {
        instance->mainWindowControl();
        return host.controls.back();
    }

    // The window's page, the parent a view is made under as the App makes its page under the window.
    QWidget* page() { return m_page; }
    // Puts the view in the window's page and lets it lay out and paint.
    template <class W>
    W* mount(W* view)
    {
        m_layout->addWidget(view);
        m_page->show();
        settle();
        return view;
    }

    // Runs what is due now, lays out, paints and deletes what waits for the event loop.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            scheduler->runPending();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        scheduler->runPending();
    }
    void advance(std::int64_t ms)
    {
        scheduler->advance(ms);
        settle();
    }

    // A left click at the widget's centre, delivered through the window.
    void click(QWidget* widget)
    {
        QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {},
                          widget->mapTo(window(), widget->rect().center()));
        settle();
    }

    // Holds a client through the event; "disconnected": true ends it afterwards, as the core does
    // (an ended client arriving by the event would make room for itself).
    void holdClient(int id, const std::string& peerId,
                    nlohmann::ordered_json changes = nlohmann::ordered_json::object())
    {
        const bool ended = changes.value("disconnected", false);
        changes.erase("disconnected");
        hold(id, peerId, std::move(changes));
        if (ended) {
            server().onClientRemove({{"id", std::to_string(id)}, {"close", "false"}});
            run();
        }
    }

    // cmGetClickTime answers the time of the last cmCheckClickTime call less `ms`.
    void clickTimeBefore(std::int64_t ms)
    {
        auto recorded = m_recordedClick;
        auto sched = scheduler;
        standin_core::setAnswerFunction("wire_cm_check_click_time", [recorded, sched](const auto&) {
            recorded->store(sched->epochMs());
            return standin_core::Answer::value(standin_core::CoreValue::null());
        });
        standin_core::setAnswerFunction("wire_cm_get_click_time", [recorded, ms](const auto&) {
            return standin_core::Answer::value(standin_core::CoreValue::float64(double(recorded->load() - ms)));
        });
    }
    void allowRemoteModification() { core.setOption("local", "allow-remote-cm-modification", "Y"); }

private:
    QWidget* m_page;
    QVBoxLayout* m_layout;
    std::shared_ptr<std::atomic<std::int64_t>> m_recordedClick = std::make_shared<std::atomic<std::int64_t>>(0);
};

} // namespace ui::testing
