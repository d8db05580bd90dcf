/*
 * Checks the toolbar's style sheets as text, the white icon rendering pixel by pixel, and the SVG
 * assets in two renderers. The sheet tests compare literal fragments, so a change of spacing or of
 * a size in the theme has to be repeated here. The asset test reads the source tree through an
 * environment variable and runs the external rsvg-convert program.
 */
#include "toolbar_theme.h"

#include <window_fixture.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <cstdlib>

namespace ui {
namespace {

class ToolbarThemeTest : public testing::WindowFixture
{};

TEST_F(ToolbarThemeTest, TheSubtreeSheetSizesEntriesAndFlattensMenuBars)
{
    const ToolbarThemeData data = themeData(*instance);
    EXPECT_TRUE(data.styleSheet.contains("QMenu::item { min-width: 64px; min-height: 32px;"));
    EXPECT_TRUE(data.styleSheet.contains("font-weight: 400; border-radius: 3px;"));
    EXPECT_TRUE(data.styleSheet.contains("QMenuBar {"));
    EXPECT_TRUE(data.styleSheet.contains("border: none; padding: 0;"));
    EXPECT_EQ(data.palette, MyTheme::current(*instance).palette);
    EXPECT_TRUE(ToolbarTheme::defaultMenuStyle(*instance).contains("border-radius: 7px; padding: 14px 6px 14px 6px;"));
}

TEST_F(ToolbarThemeTest, AnSvgIsDrawnWhiteAtThirtyTwo)
{
    // The 16 px drawing is scaled by two, so the square from 4 to 12 covers 8 to 24. Pixel (16,
    // 16) lies inside it and (2, 2) outside. The blue fill proves that the artwork's colour is
    // dropped.
    QTemporaryDir dir;
    const QString path = dir.filePath("square.svg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
               R"(<rect x="4" y="4" width="8" height="8" fill="#2F628C"/></svg>)");
    // Flushes the buffered text so that the renderer reads a complete file.
    file.close();
    const QImage icon = toolbarSvgIcon(path).toImage();
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(icon.pixelColor(16, 16), QColor(Qt::white));
    EXPECT_EQ(icon.pixelColor(2, 2).alpha(), 0);
    EXPECT_TRUE(toolbarSvgIcon(dir.filePath("missing.svg")).isNull());
}

// Each SVG of the toolbar renders in Qt and in librsvg alike.
TEST_F(ToolbarThemeTest, TheToolbarsSvgAssetsRenderInBothRenderers)
{
    const QDir assets(QString(std::getenv("VARNO_SOURCE_DIR")) + "/ui/desktop/widgets/remote_toolbar/buttons/assets");
    const QStringList files = assets.entryList({"*.svg"}, QDir::Files);
    // An unset variable yields a path starting at /ui, whose listing is normally empty; without
    // this check the loop would pass having tested nothing.
    ASSERT_FALSE(files.isEmpty());
    QTemporaryDir out;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        // Looks up the same name among the compiled resources, which catches an asset present in
        // the folder but not built in.
        EXPECT_TRUE(QSvgRenderer(":/remote_toolbar/" + name).isValid()) << "compiled in";
        QProcess rsvg;
        const QString png = out.filePath(name + ".png");
        rsvg.start("rsvg-convert", {"-w", "32", "-h", "32", "-o", png, assets.filePath(name)});
        ASSERT_TRUE(rsvg.waitForStarted()) << "rsvg-convert is missing: install librsvg2-bin (scripts/install-deps)";
        ASSERT_TRUE(rsvg.waitForFinished());
        EXPECT_EQ(rsvg.exitCode(), 0) << rsvg.readAllStandardError().toStdString();
        const QImage rendered(png);
        EXPECT_EQ(rendered.size(), QSize(32, 32));
        // Each SVG in the folder must paint something at column 16, row 2.
        EXPECT_GT(rendered.pixelColor(16, 2).alpha(), 0) << "the ring reaches the top";
    }
}

} // namespace
} // namespace ui
