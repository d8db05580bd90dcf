/*
 * Renders the bars, the open menu, the dock bar and the edge handle to images, and checks that the
 * SVG assets load in Qt and convert with librsvg. The widget tests build a Page, add the widget as
 * its child, and shoot the page, except for the menu, which is a window of its own and is shot
 * directly. These tests check that a screenshot was produced; they compare no pixels.
 */
#include "session_toolbar.h"
#include "session_toolbar_view.h"

#include "testing/fake_toolbar_session.h"

#include <app_harness.h>
#include <edge_handle.h>
#include <host_dock_bar.h>
#include <screenshot.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>

namespace ui {
namespace {

using testing::InstanceFixture;

// A page in the product's light colours, the bar laid out in it the way the remote page does.
struct Page
{
    explicit Page(QSize size)
    {
        // An explicit light palette, filled in as background, keeps the image from depending on
        // the desktop's own colours.
        page.setPalette(varnoTheme(Brightness::light).palette);
        page.setAutoFillBackground(true);
        page.resize(size);
    }
    void shoot(const std::string& name)
    {
        // Showing the page also shows children added before this, so shoot() comes after the
        // widget is placed. Processing events lets layout and painting happen before the capture.
        page.show();
        QApplication::processEvents();
        const auto path = testing::screenshot(page, name);
        // An EXPECT, so one failed image does not stop the others in the same test.
        EXPECT_FALSE(path.empty()) << name;
    }
    QWidget page;
};

SessionToolbarViewSpec viewSpec(int displays, Qt::Orientation axis, bool floating)
{
    SessionToolbarViewSpec spec;
    spec.axis = axis;
    spec.floating = floating;
    spec.displays = displays;
    // With several displays the selection is 1, with a single one 0. One toggle is off and another
    // on, so both looks appear in an image.
    spec.display = displays > 1 ? 1 : 0;
    spec.mic = false;
    spec.sound = true;
    spec.translate = [](const std::string& key) { return key; };
    return spec;
}

TEST(SessionBarScreenshot, DockedAndFloatingBars)
{
    for (int displays : {1, 3}) {
        Page p({900, 64});
        auto* view = new SessionToolbarView(viewSpec(displays, Qt::Horizontal, false), &p.page);
        view->setGeometry(0, 0, 900, 64);
        // Gives "session_bar_docked_1_display" and "session_bar_docked_3_displays".
        p.shoot("session_bar_docked_" + std::to_string(displays) + "_display" + (displays > 1 ? "s" : ""));
    }
    {
        Page p({560, 120});
        auto spec = viewSpec(2, Qt::Horizontal, true);
        spec.chat = true;
        auto* view = new SessionToolbarView(spec, &p.page);
        // Moved off the page's corner, so the background shows around the floating bar.
        view->setGeometry(QRect(QPoint(0, 0), view->sizeHint()).translated(20, 28));
        p.shoot("session_bar_floating_horizontal");
    }
    {
        Page p({120, 460});
        auto spec = viewSpec(3, Qt::Vertical, true);
        spec.mic = true;
        spec.sound = false;
        auto* view = new SessionToolbarView(spec, &p.page);
        view->setGeometry(QRect(QPoint(0, 0), view->sizeHint()).translated(24, 30));
        p.shoot("session_bar_floating_vertical");
    }
}

TEST(SessionBarScreenshot, OpenMoreMenu)
{
    InstanceFixture fx;
    fx.init("main");
    // The answers are set before the session and the bar exist, so they are in place whenever
    // these ask for them.
    fx.core.answer("sessionGetViewStyle", "adaptive");
    fx.core.answer("sessionGetImageQuality", "balanced");
    auto session = std::make_shared<testing::FakeToolbarSession>(*fx.instance);
    session->facts.platform = "Mac OS";
    // Declared before the page, so both values outlive the bar that refers to them.
    Rx<bool> chatOpen{false};
    Rx<bool> menuOpen{false};
    Page p({900, 64});
    auto* bar = new SessionToolbar(session, chatOpen, menuOpen, {}, &p.page);
    bar->setGeometry(0, 0, 900, 64);
    p.page.show();
    // Runs the scheduler's waiting tasks before the view is asked for; the ASSERT below stops the
    // test if there is none.
    fx.scheduler->runPending();
    QApplication::processEvents();
    ASSERT_NE(bar->view(), nullptr);
    // The menu opens with popup(), so the click returns and the test can go on while the menu is
    // open.
    bar->view()->moreButton().button().click();
    fx.scheduler->runPending();
    // Returns the menu the click made; had the click made none, this would create a hidden one and
    // the ASSERT would fail.
    QMenu& menu = bar->view()->moreButton().menu();
    ASSERT_TRUE(menu.isVisible());
    QApplication::processEvents();
    EXPECT_FALSE(testing::screenshot(menu, "session_bar_more_menu").empty());
    // Closed while the page and its button still exist.
    menu.close();
}

TEST(SessionBarScreenshot, DockBarAndEdgeHandle)
{
    InstanceFixture fx;
    fx.init("cm");
    {
        Page p({640, 64});
        HostDockBarSpec spec;
        spec.names = {"Ann", "Bob", "Cy"};
        spec.micOn = true;
        spec.onSendFiles = [] {};
        auto* bar = new HostDockBar(*fx.instance, spec, &p.page);
        bar->setGeometry(0, 0, 640, 64);
        p.shoot("host_dock_bar_three_names");
    }
    {
        Page p({120, 56});
        PlatformAnimationsSetting animations;
        EdgeHandleSpec spec;
        spec.label = "Show the toolbar";
        spec.badge = true;
        spec.padding = QMargins(0, 0, 0, 8);
        auto* handle = new EdgeHandle(*fx.scheduler, animations, spec, &p.page);
        handle->setGeometry(QRect(QPoint(0, 0), handle->sizeHint()).translated(32, 12));
        // Moves the test scheduler's time on by 1000, so the handle is caught at a known point of
        // its animation without real waiting.
        fx.scheduler->advance(1000);
        EXPECT_NEAR(handle->opacity(), 1, 0.01) << "at the top of its breath";
        p.shoot("edge_handle");
    }
}

// Each SVG of the bar and the handle is compiled in and renders in librsvg too.
TEST(SessionBarAssets, RenderInLibrsvg)
{
    QTemporaryDir out;
    // Counts the files really visited, since the checks inside the loop cannot fail for a folder
    // that lists nothing.
    int checked = 0;
    // Unset, the variable gives a null QString; the paths then start at "/ui" and the final count
    // tells of the missing files.
    const QString source(std::getenv("VARNO_SOURCE_DIR"));
    const std::pair<const char*, const char*> folders[] = {{"/ui/desktop/toolbar/assets", ":/session_toolbar/"},
                                                           {"/ui/common/widgets/edge_handle/assets", ":/edge_handle/"}};
    for (const auto& [folder, prefix] : folders) {
        const QDir assets(source + folder);
        for (const QString& name : assets.entryList({"*.svg"})) {
            SCOPED_TRACE(name.toStdString());
            // Reads the copy in the Qt resources, while rsvg-convert below gets the file from the
            // source tree.
            EXPECT_TRUE(QSvgRenderer(prefix + name).isValid()) << "compiled in";
            QProcess rsvg;
            rsvg.start("rsvg-convert",
                       {"-w", "24", "-h", "24", "-o", out.filePath(name + ".png"), assets.filePath(name)});
            // ASSERT leaves the test at once, as without the tool every remaining file would fail
            // in the same way.
            ASSERT_TRUE(rsvg.waitForStarted())
                << "rsvg-convert is missing: install librsvg2-bin (scripts/install-deps)";
            ASSERT_TRUE(rsvg.waitForFinished());
            // The exit code has meaning only after waitForFinished(); the tool's error output is
            // added to a failure.
            EXPECT_EQ(rsvg.exitCode(), 0) << rsvg.readAllStandardError().toStdString();
            // Loads the written image back, so a clean exit without a readable PNG still fails.
            EXPECT_FALSE(QImage(out.filePath(name + ".png")).isNull());
            ++checked;
        }
    }
    // The total over both folders; adding or removing an SVG means changing this number.
    EXPECT_EQ(checked, 12);
}

} // namespace
} // namespace ui
