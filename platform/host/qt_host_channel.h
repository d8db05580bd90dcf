#pragma once

// The host channel and the toolbar-panel channel on Linux. Window calls act on the window's
// widget; the calls only a Mac can do answer neutrally and are recorded.

#include "host_channel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace host {

struct RecordedCall
{
    std::string method;
    Json argument;
};

class QtHostChannel final : public MethodChannel
{
public:
    // `terminate` ends the process's event loop; the host passes its own.
    QtHostChannel(QWidget* window, std::function<void()> terminate);

    void invoke(const std::string& method, const Json& argument, Reply reply) override;
    void setIncomingHandler(IncomingHandler handler) override;

    // Delivers a call from the host side ("onMouseDelta").
    void deliverIncoming(const std::string& method, const Json& argument);
    const std::vector<RecordedCall>& neutralCalls() const { return m_neutral; }

private:
    std::optional<Json> answer(const std::string& method, const Json& argument);

    QPointer<QWidget> m_window;
    std::function<void()> m_terminate;
    IncomingHandler m_incoming;
    std::vector<RecordedCall> m_neutral;
};

// The floating toolbar panel is a Mac panel window; here every call is recorded and answers null.
class QtToolbarPanelChannel final : public MethodChannel
{
public:
    explicit QtToolbarPanelChannel(QWidget* window);

    void invoke(const std::string& method, const Json& argument, Reply reply) override;
    void setIncomingHandler(IncomingHandler handler) override;

    const std::vector<RecordedCall>& neutralCalls() const { return m_neutral; }

private:
    QPointer<QWidget> m_window;
    IncomingHandler m_incoming;
    std::vector<RecordedCall> m_neutral;
};

} // namespace host
