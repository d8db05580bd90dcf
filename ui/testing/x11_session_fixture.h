// The fixture of the X11 tests that drive real keys and clicks into a session's input: a main
// window's session root over the stand-in core, full screen with the second input source, and
// the core's calls read back.
#pragma once

#include <app_harness.h>
#include <ffi.h>
#include <state_global.h>

#include <gtest/gtest.h>

#include <QPoint>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace ui::testing {

class X11SessionFixture : public ::testing::Test
{
protected:
    X11SessionFixture()
    {
        fixture.init("main");
        stateGlobal(*fixture.instance).inputSource = "Input source 2";
        stateGlobal(*fixture.instance).setFullscreen(true, false);
        root->ffiModel.rect = QRectF(0, 0, 1920, 1080);
    }

    // The screen point of a point of `widget`, for xdotool.
    static std::string screenPoint(const QWidget& widget, int x, int y)
    {
        const QPoint global = widget.mapToGlobal(QPoint(x, y));
        return std::to_string(global.x()) + " " + std::to_string(global.y());
    }
    // The arguments of each call of `method` on the core, without the session id they start with.
    std::vector<std::string> callsOf(const std::string& method) const
    {
        std::vector<std::string> out;
        const std::string session = root->sessionId.toString() + ", ";
        for (const auto& call : fixture.core.calls()) {
            if (call.starts_with(method + "(")) {
                std::string arguments = call.substr(method.size() + 1, call.size() - method.size() - 2);
                if (arguments.starts_with(session)) {
                    arguments.erase(0, session.size());
                }
                out.push_back(arguments);
            }
        }
        return out;
    }

    InstanceFixture fixture;
    std::shared_ptr<FFI> root = FFI::create(*fixture.instance);
};

} // namespace ui::testing
