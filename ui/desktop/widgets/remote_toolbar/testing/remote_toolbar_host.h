#pragma once

// The remote toolbar's test host, as the camera window will host it: a shown window whose body
// stands for the session image, the page's one pointer-over-image callback (a new key replaces the
// registered one, an unknown key is ignored), the tab's toolbar state, and a started session root
// of a camera or remote-desktop connection whose peer info has arrived. Time is virtual.

#include <remote_toolbar.h>

#include <ffi.h>
#include <session_menu_fixture.h>
#include <theme.h>
#include <toolbar_state.h>

#include <QApplication>
#include <QTest>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui::testing {

class RemoteToolbarHost : public SessionMenuFixture
{
public:
    static constexpr const char* kMultiEdge = "allow-multi-edge-toolbar-dock";

    explicit RemoteToolbarHost(helpers::ConnType type = helpers::ConnType::RemoteDesktop)
    {
        root->connType = type;
        MyTheme::applyToWindow(*instance, ThemeMode::light);
        window()->resize(900, 560);
        body = new QWidget(window());
        body->setObjectName("sessionImage");
        body->setStyleSheet("QWidget#sessionImage { background: #35506b; }");
        body->setGeometry(window()->rect());
        window()->show();
        QApplication::setActiveWindow(window());
        step();
        settle();
        EXPECT_TRUE(model().pi().isSet.get());
        core.clearCalls();
    }

    QWidget* window() { return instance->window(); }

    // The toolbar over the body, its first frame and loads run unless `settleAfter` is false.
    RemoteToolbar& make(bool settleAfter = true)
    {
        toolbar.reset();
        toolbar = std::make_unique<RemoteToolbar>(kPeer, root, state, hooks(), body);
        toolbar->show();
        if (settleAfter) {
            settle();
        }
        return *toolbar;
    }
    ImageHoverHooks hooks()
    {
        return {[this](std::int64_t key, std::function<void(bool)> callback) {
                    hoverKey = key;
                    hoverCallback = std::move(callback);
                },
                [this](std::int64_t key) {
                    if (hoverKey == key) {
                        hoverKey.reset();
                        hoverCallback = {};
                    }
                }};
    }
    // The page tells the toolbar the pointer entered or left the image.
    void hover(bool inside)
    {
        if (hoverCallback) {
            hoverCallback(inside);
        }
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            scheduler->runPending();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void setLocal(const std::string& key, const std::string& value) { core.setOption("local", key, value); }
    void setPeer(const std::string& key, const std::string& value)
    {
        core.setOption("session," + session(), key, value);
    }
    std::string peerOption(const std::string& key) const
    {
        return core.option("session," + session(), key).value_or("");
    }

    // The pointer on the handle, in the window's coordinates.
    QPoint handleCentre()
    {
        QWidget* handle = toolbar->collapseBar()->handle();
        return handle->mapTo(window(), handle->rect().center());
    }
    // A point of the body in the window's coordinates.
    QPoint inView(QPoint p) { return body->mapTo(window(), p); }
    void press(QPoint at)
    {
        QTest::mousePress(window()->windowHandle(), Qt::LeftButton, {}, at);
        settle();
    }
    void moveTo(QPoint at)
    {
        QTest::mouseMove(window()->windowHandle(), at);
        settle();
    }
    void release(QPoint at)
    {
        QTest::mouseRelease(window()->windowHandle(), Qt::LeftButton, {}, at);
        settle();
    }
    // Presses the handle and moves far enough for the drag to start.
    void startDrag()
    {
        const QPoint at = handleCentre();
        press(at);
        moveTo(at + QPoint(12, 0));
    }

    QWidget* body = nullptr;
    std::optional<std::int64_t> hoverKey;
    std::function<void(bool)> hoverCallback;
    ToolbarState state{*instance};
    std::unique_ptr<RemoteToolbar> toolbar;
};

} // namespace ui::testing
