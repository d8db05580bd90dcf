#include "qt_host_channel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPainterPath>
#include <QRegion>

namespace host {
namespace {

double number(const Json& argument, const char* key)
{
    if (!argument.is_object()) {
        return 0;
    }
    auto it = argument.find(key);
    return it != argument.end() && it->is_number() ? it->get<double>() : 0;
}

void postReply(QObject* context, Reply reply, Answer answer)
{
    if (!reply) {
        return;
    }
    QMetaObject::invokeMethod(
        context, [reply = std::move(reply), answer = std::move(answer)] { reply(answer); }, Qt::QueuedConnection);
}

bool offscreen()
{
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

} // namespace

QtHostChannel::QtHostChannel(QWidget* window, std::function<void()> terminate)
    : m_window(window)
    , m_terminate(std::move(terminate))
{}

std::optional<Json> QtHostChannel::answer(const std::string& method, const Json& argument)
{
    QWidget* w = m_window.data();
    if (method == "setWindowClip") {
        if (!w) {
            return false;
        }
        const double width = number(argument, "width"), height = number(argument, "height");
        const double radius = number(argument, "radius"), top = number(argument, "top");
        QPainterPath path;
        path.addRoundedRect(QRectF(0, top, width, height), radius, radius);
        w->setMask(QRegion(path.toFillPolygon().toPolygon()));
        return true;
    }
    if (method == "forceRepaint") {
        if (!w) {
            return false;
        }
        w->update();
        return true;
    }
    if (method == "focusWindow") {
        if (!w) {
            return false;
        }
        w->raise();
        w->activateWindow();
        return true;
    }
    if (method == "setWindowFrameless") {
        if (!w) {
            return false;
        }
        const bool visible = w->isVisible();
        w->setWindowFlag(Qt::FramelessWindowHint, true);
        if (visible) {
            w->show();
        }
        return true;
    }
    if (method == "bumpMouse") {
        // The offscreen platform has no pointer to move.
        if (offscreen()) {
            return false;
        }
        QCursor::setPos(QCursor::pos() + QPoint(int(number(argument, "dx")), int(number(argument, "dy"))));
        return true;
    }
    if (method == "getHostPointer") {
        if (!w) {
            return std::nullopt;
        }
        const QPoint pointer = QCursor::pos();
        const QRect frame = w->frameGeometry();
        return Json{{"dx", pointer.x() - frame.x()}, {"dy", pointer.y() - frame.y()}, {"top", pointer.y() < frame.y()}};
    }
    if (method == "terminate") {
        if (m_terminate) {
            m_terminate();
        }
        return std::nullopt;
    }
    // Mac-only: window theme and unified title bar (no answer), capture exclusion, yielding to
    // remote input, audio permission. Linux records audio without a permission prompt.
    m_neutral.push_back({method, argument});
    if (method == "requestRecordAudio") {
        return true;
    }
    if (method == "canRecordAudio") {
        return 1;
    }
    if (method == "setWindowExcludeFromCapture" || method == "setYieldToRemoteInput") {
        return false;
    }
    return std::nullopt;
}

void QtHostChannel::invoke(const std::string& method, const Json& argument, Reply reply)
{
    auto result = answer(method, argument);
    postReply(QCoreApplication::instance(), std::move(reply), std::move(result));
}

void QtHostChannel::setIncomingHandler(IncomingHandler handler)
{
    m_incoming = std::move(handler);
}

void QtHostChannel::deliverIncoming(const std::string& method, const Json& argument)
{
    if (m_incoming) {
        m_incoming(method, argument);
    }
}

QtToolbarPanelChannel::QtToolbarPanelChannel(QWidget* window)
    : m_window(window)
{}

void QtToolbarPanelChannel::invoke(const std::string& method, const Json& argument, Reply reply)
{
    m_neutral.push_back({method, argument});
    postReply(QCoreApplication::instance(), std::move(reply), std::nullopt);
}

void QtToolbarPanelChannel::setIncomingHandler(IncomingHandler handler)
{
    m_incoming = std::move(handler);
}

} // namespace host
