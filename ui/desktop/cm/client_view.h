#pragma once

// The base of the views of one incoming connection: they know the connection by its id and read
// its record from the server model at every change of the model, so a reload or an event shows
// the core's newest record. Their operator actions go through the click-time gate.

#include <server_model.h>
#include <task.h>
#include <ui_instance.h>

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace ui::cm {

class ClientView : public QWidget
{
public:
    ClientView(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget* parent = nullptr);

    std::int32_t connId() const { return m_connId; }
    // None once the model no longer holds the connection (or is gone).
    Client* client() const;

protected:
    // Called at every change of the server model; the derived view calls it once itself.
    virtual void refresh() = 0;
    // Runs `action` if the click-time gate lets it through; dropped with the view.
    void gated(std::function<void()> action);

    UiInstance& m_instance;
    QPointer<ServerModel> m_server;
    const std::int32_t m_connId;
    TaskSet m_tasks;
};

} // namespace ui::cm
