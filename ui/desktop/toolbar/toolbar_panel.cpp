/*
 * Recognises the panel's launch argument and turns an instance's window into the panel. Start-up
 * lays out the window, attaches it under its window id, registers the handler for incoming states
 * and only then reports ready to window 0. Each accepted state replaces the whole view, whose
 * presses leave through the same sender as the ready report, while a paint waiter holds back the
 * reply until the new view was painted or the wait ran out.
 */
#include "toolbar_panel.h"

#include "toolbar_panel_view.h"
#include "toolbar_panel_window.h"

#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace ui {

namespace {

using Json = nlohmann::ordered_json;

// Runs `answer` once: after the widget's next paint was processed, or after the wait, whichever
// comes first.
class PaintWaiter : public QObject
{
public:
    PaintWaiter(UiInstance& instance, QWidget* widget, std::function<void()> answer)
        : QObject(widget)
        , m_answer(std::make_shared<std::function<void()>>(std::move(answer)))
    {
        widget->installEventFilter(this);
        // The timer and the posted task share the answer through the shared pointer and capture no
        // `this`, so either may run after the waiter is gone.
        m_timer = instance.scheduler().singleShot(kPanelPaintWaitMs, [answer = m_answer] { fire(*answer); });
        m_scheduler = &instance.scheduler();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // After the paint, not inside it.
            m_scheduler->post([answer = m_answer] { fire(*answer); });
            m_timer.cancel();
            deleteLater();
        }
        return false;
    }

private:
    static void fire(std::function<void()>& answer)
    {
        // Emptying the function before running it makes the second caller, timer or paint, find
        // nothing to run.
        if (auto run = std::exchange(answer, nullptr)) {
            run();
        }
    }

    std::shared_ptr<std::function<void()>> m_answer;
    TimerHandle m_timer;
    Scheduler* m_scheduler = nullptr;
};

} // namespace

bool isToolbarPanelArgument(std::string_view text)
{
    auto map = nlohmann::ordered_json::parse(text, nullptr, false);
    if (map.is_discarded() || !map.is_object()) {
        return false;
    }
    auto it = map.find("toolbarPanel");
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

void runToolbarPanel(UiInstance& instance)
{
    auto* window = instance.window();
    window->setWindowTitle(QString::fromUtf8(kToolbarPanelTitle));
    window->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!instance.windowId) {
        return;
    }
    const int self = *instance.windowId;
    instance.attachWindow(self);
    auto& windows = instance.host().multiWindow();
    auto send = [&windows, self](const PanelAction& action) {
        windows.invoke(0, kToolbarPanelMethod, Json(encodePanelAction(action)), self, nullptr);
    };
    QPointer<QWidget> panel(window);
    windows.setMethodHandler(
        self, "Toolbar Panel",
        [&instance, panel, layout, send](const std::string& method, const Json& argument, int, host::Reply reply) {
            if (method != "state" || !panel) {
                reply(std::nullopt);
                return;
            }
            auto state = argument.is_string() ? decodePanelState(argument.get<std::string>()) : std::nullopt;
            if (!state) {
                // An unreadable state is still answered at once, and the view on screen stays.
                reply(Json(true));
                return;
            }
            // Deleting the old view at once takes it out of the layout and leaves a single view
            // for the next lookup.
            if (auto* old = panel->findChild<ToolbarPanelView*>()) {
                delete old;
            }
            layout->addWidget(new ToolbarPanelView(std::move(*state), send, panel));
            new PaintWaiter(instance, panel, [reply] { reply(Json(true)); });
        });
    // Sent last, so a state that comes in response finds the handler in place.
    send({PanelActionKind::ready, 0});
}

} // namespace ui
