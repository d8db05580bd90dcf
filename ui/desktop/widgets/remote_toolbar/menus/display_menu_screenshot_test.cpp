#include "display_menu.h"

#include <toolbar_host.h>

#include <ffi.h>
#include <screenshot.h>

#include <QLabel>
#include <QPainter>

namespace ui {
namespace {

// A remote-desktop session of a virtual display in "custom" with the scroll bar chosen over an
// image larger than the view.
class DisplayMenuScreenshot : public ::testing::Test, public testing::ToolbarHost
{
protected:
    DisplayMenuScreenshot()
    {
        window()->resize(800, 760);
        core.setOption("session," + session(), "view_style", "custom");
        core.setOption("session," + session(), "scroll_style", "scrollbar");
        core.setOption("session_ui," + session(), "custom_scale_percent", "150");
        core.answer("sessionAlternativeCodecs", R"({"h264":true,"h265":true})");
        core.answer("mainGetMainDisplay", R"({"w":2560,"h":1440})");
        Display d;
        d.width = 1920;
        d.height = 1080;
        d.originalWidth = 0;
        d.originalHeight = 0;
        model().pi().displays.set({d});
        model().pi().currentDisplay = 0;
        model().pi().resolutions = {{1920, 1080}, {1600, 900}, {1280, 720}};
        model().rect = QRectF(0, 0, 1920, 1080);
        root->canvasModel.imageOverflow.set(true);
        menu = add(new DisplayMenu(kPeer, root, {}));
        layOut();
        // On the left, so the resolutions open beside the menu on the 800 px screen.
        toolbar->move(8, 0);
    }
    QMenu* openMenu()
    {
        QMenu* m = open(menu->submenuButton());
        for (int i = 0; i < 100 && m->actions().isEmpty(); ++i) {
            settle();
        }
        for (int i = 0; i < 20; ++i) {
            settle();
        }
        return m;
    }
    // The window with the open menus drawn where they lie over it.
    std::string shoot(const std::string& name, const std::vector<QMenu*>& popups)
    {
        QPixmap shot = window()->grab();
        QPainter painter(&shot);
        for (QMenu* popup : popups) {
            painter.drawPixmap(window()->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
        }
        painter.end();
        QLabel view;
        view.setPixmap(shot);
        view.resize(shot.size());
        return testing::screenshot(view, name);
    }

    DisplayMenu* menu = nullptr;
};

TEST_F(DisplayMenuScreenshot, TheMenuAndItsResolutions)
{
    QMenu* m = openMenu();
    ASSERT_TRUE(m->isVisible());
    EXPECT_FALSE(shoot("display_menu", {m}).empty());

    QAction* resolution = action(m, "Resolution");
    ASSERT_TRUE(resolution && resolution->menu());
    QMenu* sub = resolution->menu();
    sub->popup(m->mapToGlobal(m->actionGeometry(resolution).topRight()));
    settle();
    ASSERT_TRUE(sub->isVisible());
    EXPECT_FALSE(shoot("resolutions_menu", {m, sub}).empty());
    closeMenus();
}

} // namespace
} // namespace ui
