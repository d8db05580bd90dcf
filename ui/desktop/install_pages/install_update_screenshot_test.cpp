/*
 * Puts the install page, the update page and the download progress bar into each of their visible
 * states and saves a screenshot of each. A test starts the app through the harness, settles it,
 * then scripts or holds replies of the core to bring the widget to the next state before shooting
 * again. The pictures are not compared with earlier ones: a shot only has to exist and be
 * non-empty.
 */
#include "install_page.h"
#include "update_installed_page.h"

#include <app_harness.h>
#include <release_asset_host.h>
#include <screenshot.h>
#include <update_progress.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QVBoxLayout>

#include <cstdlib>
#include <ctime>

namespace ui {
namespace {

// Three rounds, because handling posted events can queue more work for the next run. Deferred
// deletions are asked for by type, since Qt can hold them back when no event loop is running.
void settle(testing::AppHarness& app)
{
    for (int i = 0; i < 3; ++i) {
        app.run();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

UiInstance& shown(testing::AppHarness& app, const std::vector<std::string>& args, QSize size)
{
    auto& instance = app.start(args);
    settle(app);
    instance.window()->resize(size);
    instance.window()->show();
    QApplication::setActiveWindow(instance.window());
    settle(app);
    return instance;
}

// The ASSERT leaves only this helper, so a test goes on to its next shot after a failed one.
void shoot(QWidget& widget, const std::string& name)
{
    const auto path = testing::screenshot(widget, "install_update_" + name);
    ASSERT_FALSE(path.empty()) << name;
    EXPECT_GT(QFileInfo(QString::fromStdString(path)).size(), 0) << name;
}

TEST(InstallUpdateScreenshots, InstallPageChoosingAndInstalling)
{
    testing::AppHarness app;
    auto& instance = shown(app, {"--install"}, QSize(800, 600));
    auto* body = instance.window()->findChild<InstallPageBody*>();
    ASSERT_NE(body, nullptr);
    shoot(*instance.window(), "install_choosing");
    body->install();
    settle(app);
    shoot(*instance.window(), "install_installing");
}

TEST(InstallUpdateScreenshots, UpdateInstalledPageInItsThreeStages)
{
    // The zone is set before the app starts, so that times shown in local time do not depend on
    // the machine.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    testing::AppHarness app;
    // Held replies keep the page in its updating stage until the test posts an answer.
    standin_core::setReplyMode(standin_core::symbolOf("mainUpdateInstalled"), standin_core::ReplyMode::Manual);
    auto& instance = shown(app, {"--update-installed"}, QSize(480, 344));
    auto* page = instance.window()->findChild<UpdateInstalledPage*>();
    ASSERT_NE(page, nullptr);
    shoot(*instance.window(), "update_installed_ask");
    instance.spawn(page->update());
    settle(app);
    shoot(*instance.window(), "update_installed_updating");
    const auto ports = standin_core::heldPorts(standin_core::symbolOf("mainUpdateInstalled"));
    ASSERT_FALSE(ports.empty());
    // A non-empty answer counts as an error, so this one leads to the failed stage.
    standin_core::postValue(ports.back(), standin_core::CoreValue::text("declined"));
    settle(app);
    ASSERT_EQ(page->stage(), UpdateInstalledPage::Stage::failed);
    shoot(*instance.window(), "update_installed_failed");
}

TEST(InstallUpdateScreenshots, ProgressBarAtZeroFortyPercentAndExtracting)
{
    testing::AppHarness app;
    auto& instance = shown(app, {}, QSize(800, 600));
    const std::string host(libtarnwick::updater::kReleaseAssetHost);
    // Qt::Window gives the box a window of its own, while the main window still owns and deletes
    // it.
    auto* box = new QWidget(instance.window(), Qt::Window);
    box->resize(400, 60);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 20, 24, 20);
    auto* progress =
        new UpdateProgress(instance, "https://" + host + "/tarnwick/tarnwick/releases/tag/1.6.0",
                           "https://" + host + "/tarnwick/tarnwick/releases/download/1.6.0/tarnwick-1.6.0-x86_64.dmg",
                           std::make_shared<std::string>(), std::make_shared<std::function<void()>>(), {}, box);
    layout->addWidget(progress);
    box->show();
    settle(app);
    shoot(*box, "progress_0");
    // The answer has to be in place before time advances to the next query, which picks it up: 400
    // of 1000 bytes is 40 percent.
    app.core.answer("mainGetCommonSync", R"({"total_size":1000,"downloaded_size":400})");
    app.core.postText("main", R"({"name":"download-new-version","id":"1"})");
    settle(app);
    app.advance(UpdateProgress::kQueryIntervalMs);
    settle(app);
    // Multiplying first keeps the integer division exact: a maximum of 100 gives 400 / 10 = 40,
    // whereas 4 / 10 alone would be 0.
    EXPECT_EQ(progress->bar()->value(), progress->bar()->maximum() * 4 / 10);
    shoot(*box, "progress_40");
    app.core.answer("mainGetCommonSync", R"({"total_size":1000,"downloaded_size":1000})");
    app.advance(UpdateProgress::kQueryIntervalMs);
    settle(app);
    ASSERT_TRUE(isExtracting(instance).get());
    shoot(*box, "progress_extracting");
}

} // namespace
} // namespace ui
