/*
 * Renders toolbar widgets in a real window and saves pictures of them through testing::screenshot.
 * The fixture grabs the window and paints open popups over the grab, because menus are windows of
 * their own. One test builds a themed toolbar from temporary SVG files, clicks its display button
 * and shoots the open menu. The other lays out two edge thickness controls in a panel and needs no
 * popup. The tests check that the menu opened and that a picture path came back, not what the
 * picture looks like.
 */
#include "edge_thickness_control.h"
#include "icon_menu_button.h"
#include "toolbar_theme.h"

#include <screenshot.h>
#include <window_fixture.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace ui {
namespace {

class MenuScreenshot : public testing::WindowFixture
{
protected:
    // The window with the open menus drawn where they lie over it.
    std::string shoot(const std::string& name, std::initializer_list<QWidget*> popups)
    {
        // Grabbing the window leaves out popups, so each one is grabbed separately and drawn at
        // its offset from the window's origin. A part hanging over the window's edge is cut off.
        QPixmap shot = window()->grab();
        QPainter painter(&shot);
        for (QWidget* popup : popups) {
            painter.drawPixmap(window()->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
        }
        // Painting has to end before the pixmap is handed to the label.
        painter.end();
        QLabel view;
        view.setPixmap(shot);
        view.resize(shot.size());
        return testing::screenshot(view, name);
    }

    // Declared before ffi, which dereferences it: members initialise in declaration order. Both
    // are set up during construction, so the base fixture must provide instance before SetUp runs.
    std::shared_ptr<FFI> ffiRoot = FFI::create(*instance);
    FFI& ffi = *ffiRoot;
};

// Toolbar icons as SVG files, drawn white by the buttons as the toolbar's assets are.
class Icons
{
public:
    Icons()
    {
        write("pin.svg", R"(<path d="M10 3h12l-2 9 5 5v2H17v9l-1 1-1-1v-9H7v-2l5-5z" fill="#000"/>)");
        write("display.svg",
              R"(<path d="M4 6h24v15H4z M7 9v9h18V9z M12 24h8v2h-8z" fill="#000" fill-rule="evenodd"/>)");
        write("close.svg", R"(<path d="M9 7l7 7 7-7 2 2-7 7 7 7-2 2-7-7-7 7-2-2 7-7-7-7z" fill="#000"/>)");
    }
    QString path(const char* name) const { return m_dir.filePath(name); }

private:
    // Returns void because ASSERT_TRUE expands to a plain return. A failed open therefore ends
    // this one write, and the constructor carries on with the next file.
    void write(const char* name, const char* body)
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">)") +
            body + "</svg>");
    }
    // Removes the directory with its files when the Icons object is destroyed.
    QTemporaryDir m_dir;
};

// The camera window's toolbar with its display menu open: check and radio entries, a submenu.
TEST_F(MenuScreenshot, ToolbarSubmenuWithCheckAndRadioEntries)
{
    // The buttons are given paths, so this object stays alive to the end of the test body to keep
    // the files in place.
    const Icons icons;
    auto* toolbar = new QWidget(window());
    toolbar->setObjectName("remoteToolbar");
    applyToolbarTheme(*instance, *toolbar);
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    row->addWidget(new IconMenuButton(*instance, {.icon = {.svg = icons.path("pin.svg")},
                                                  .tooltip = "Pin Toolbar",
                                                  .color = ToolbarTheme::blue(),
                                                  .hoverColor = ToolbarTheme::blue()}));
    // Each radio compares its own value with this one: "best" and "low" differ, "balanced"
    // matches, so the middle entry is drawn selected. The closures hold it by reference and must
    // not run after the test body.
    std::string quality = "balanced";
    auto* display =
        new IconSubmenuButton(*instance, ffi,
                              [&quality](std::function<void()>) {
                                  ToolbarMenuChildren entries;
                                  auto radio = [&](const std::string& value, const char* label) {
                                      return std::make_unique<RdoMenuButton<std::string>>(
                                          value, quality, [&quality](const std::string& v) { quality = v; }, label);
                                  };
                                  entries.push_back(radio("best", "Good image quality"));
                                  entries.push_back(radio("balanced", "Balanced"));
                                  entries.push_back(radio("low", "Optimize reaction time"));
                                  // Ends the radio run as well as drawing a line.
                                  entries.push_back(std::make_unique<ToolbarMenuDivider>());
                                  entries.push_back(std::make_unique<CkbMenuButton>(
                                      true, [](bool) {}, "Show remote cursor"));
                                  entries.push_back(std::make_unique<CkbMenuButton>(
                                      false, [](bool) {}, "Show quality monitor"));
                                  // Checked but without a handler, so the picture also shows a
                                  // disabled entry that keeps its mark.
                                  entries.push_back(std::make_unique<CkbMenuButton>(true, nullptr, "View camera only"));
                                  entries.push_back(std::make_unique<ToolbarMenuDivider>());
                                  // Filled separately and moved into the submenu entry, since the
                                  // entries are unique_ptrs and cannot be copied. The submenu
                                  // stays closed in the shot.
                                  ToolbarMenuChildren sizes;
                                  sizes.push_back(std::make_unique<ToolbarMenuItemButton>("1920x1080", [] {}));
                                  sizes.push_back(std::make_unique<ToolbarMenuItemButton>("1280x720", [] {}));
                                  entries.push_back(std::make_unique<SubmenuButton>("Resolution", std::move(sizes)));
                                  return entries;
                              },
                              {.icon = {.svg = icons.path("display.svg")}, .tooltip = "Display"});
    row->addWidget(display);
    row->addWidget(new IconMenuButton(*instance, {.icon = {.svg = icons.path("close.svg")},
                                                  .tooltip = "Close",
                                                  .color = QColor::fromRgba(ToolbarTheme::kRedColor),
                                                  .hoverColor = QColor::fromRgba(ToolbarTheme::kHoverRedColor)}));
    // A plain child QWidget paints no background of its own, so the window would show through
    // between the buttons.
    toolbar->setAutoFillBackground(true);
    // Sized before the move, because centring uses the final width: a 200 px toolbar in an 800 px
    // window lands at x = 300.
    toolbar->adjustSize();
    toolbar->move((window()->width() - toolbar->width()) / 2, 0);
    toolbar->show();
    settle();
    clickCentre(display);
    // Stops here if the click opened nothing, as the shot would otherwise be saved without a menu.
    ASSERT_TRUE(display->menu().isVisible());

    const auto path = shoot("toolbar_display_menu", {&display->menu()});
    ASSERT_FALSE(path.empty());
    display->menu().hide();
}

// The slider as the settings' display section shows it, enabled and without a handler.
TEST_F(MenuScreenshot, EdgeThicknessSlider)
{
    auto* panel = new QWidget(window());
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(new QLabel("Edge scroll thickness"));
    // The pair shows both states side by side: a control at 100 with a handler, and one at 20 with
    // none.
    column->addWidget(new EdgeThicknessControl(*instance, 100, [](double) {}));
    column->addWidget(new QLabel("Fixed by the administrator"));
    column->addWidget(new EdgeThicknessControl(*instance, 20, nullptr));
    // With 24 px margins on both sides, 312 px are left for the controls. adjustSize then only has
    // the height to settle.
    panel->setFixedWidth(360);
    panel->adjustSize();
    panel->show();
    settle();
    ASSERT_FALSE(shoot("edge_thickness_control", {}).empty());
}

} // namespace
} // namespace ui
