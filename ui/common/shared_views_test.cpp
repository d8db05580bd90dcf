/*
 * Checks the shared views against a core with scripted answers and a scheduler the tests advance
 * by hand, so delays pass without real waiting. Tests of plain functions and simple widgets need
 * no instance; one fixture supplies the instance, scheduler and core, and another adds a window
 * for what depends on the theme. Views are driven by simulated clicks, sent events or changes of
 * the observables they follow, then read back through their accessors. Where work is queued, the
 * scheduler has to run before the result is looked at.
 */
#include "account_notices.h"
#include "avatar_source.h"
#include "avatar_view.h"
#include "combo_box.h"
#include "copyable_code.h"
#include "dialog_text_field.h"
#include "future_view.h"
#include "network_error_view.h"
#include "palette_roles.h"
#include "password_strength_indicator.h"
#include "preset_password_warning.h"
#include "radio_row.h"
#include "remote_block.h"
#include "shared_assets.h"
#include "theme.h"
#include "unread_badge.h"
#include "url_opener.h"

#include <app_harness.h>
#include <control.h>
#include <table_http_getter.h>
#include <text_helpers.h>
#include <window_fixture.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

namespace ui {
namespace {

using testing::InstanceFixture;

// A square PNG of one colour.
QByteArray pngOf(const QColor& color, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so all of them have to be filled.
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file extension to take it from.
    image.save(&buffer, "PNG");
    return bytes;
}

// GoogleTest makes a new object of this class for each test, so a test does not see the fixture
// another one used.
class SharedViews : public ::testing::Test
{
protected:
    void SetUp() override { f.init(); }
    UiInstance& instance() { return *f.instance; }
    InstanceFixture f;
};

// Runs the resolver with the built-in resources, then with a loader that finds nothing, then with
// one that fails.
TEST(SharedViewsAssets, LogoCandidatesInOrderMissingOnesSkippedOtherErrorsPassedOn)
{
    EXPECT_EQ(logoAssetCandidatesForBrightness(true), QStringList({"assets/logo_dark.png", "assets/logo.png"}));
    EXPECT_EQ(logoAssetCandidatesForBrightness(false), QStringList({"assets/logo_light.png", "assets/logo.png"}));
    // The compiled-in assets: a dark logo of its own, the light one falls back to the plain logo.
    EXPECT_EQ(std::get<std::optional<QString>>(resolveLogoAsset(true)), "assets/logo_dark.png");
    EXPECT_EQ(std::get<std::optional<QString>>(resolveLogoAsset(false)), "assets/logo.png");

    // Recording the paths shows both the order and that a missing first candidate does not end the
    // search.
    QStringList asked;
    const auto none = [&asked](const QString& path) -> std::variant<std::optional<QByteArray>, AssetError> {
        asked << path;
        return std::optional<QByteArray>();
    };
    EXPECT_EQ(std::get<std::optional<QString>>(resolveLogoAsset(false, none)), std::nullopt);
    EXPECT_EQ(asked, QStringList({"assets/logo_light.png", "assets/logo.png"}));

    const auto broken = [](const QString&) -> std::variant<std::optional<QByteArray>, AssetError> {
        return AssetError{"disk error"};
    };
    // The error has to come back as such; an empty result would make a failed read look like a
    // missing logo.
    const auto failed = resolveLogoAsset(true, broken);
    ASSERT_TRUE(std::holds_alternative<AssetError>(failed));
    EXPECT_EQ(std::get<AssetError>(failed).message, "disk error");
}

TEST(SharedViewsAssets, LogoShowsNothingWithoutAnAssetAndCachesItsLookupPerBrightness)
{
    // The constructor's refresh asks for two candidates and finds neither, so the count is 2 and
    // has to stay there.
    int lookups = 0;
    Logo missing(nullptr, [&lookups](const QString&) -> std::variant<std::optional<QByteArray>, AssetError> {
        ++lookups;
        return std::optional<QByteArray>();
    });
    EXPECT_EQ(missing.shownAsset(), std::nullopt);
    EXPECT_TRUE(missing.isHidden());
    const int first = lookups;
    missing.setPalette(missing.palette()); // a palette change of the same brightness asks no more
    // Sent directly, so the handler runs whether or not setting an equal palette sends an event.
    QEvent change(QEvent::PaletteChange);
    QApplication::sendEvent(&missing, &change);
    EXPECT_EQ(lookups, first);

    Logo shown;
    EXPECT_TRUE(shown.shownAsset().has_value());
    // The maximum width of 300 + 2 * 12 applies before the widget is ever shown.
    EXPECT_EQ(shown.width(), 324);
}

TEST(SharedViewsAssets, PlatformImagesAndTheDrivePicture)
{
    struct Case
    {
        const char* platform;
        const char* asset;
    };
    // The later cases pin the exact match: an unlisted platform and a different letter case take
    // the "win" picture, and an empty text has no asset.
    const Case cases[] = {
        {"Mac OS", "assets/mac.svg"},
        {"Linux", "assets/linux.svg"},
        {"Android", "assets/android.svg"},
        {"Windows", "assets/win.svg"},
        {"iOS", "assets/win.svg"},
        {"mac os", "assets/win.svg"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platformImageAsset(c.platform), c.asset) << c.platform;
        // The empty case names no asset, so there is no resource to look for.
        if (*c.asset) {
            EXPECT_TRUE(QFile::exists(QStringLiteral(":/") + c.asset)) << c.asset;
        }
    }
    // An unknown peer's box still takes up the size asked for.
    std::unique_ptr<QWidget> box(getPlatformImage("", 30));
    EXPECT_EQ(box->size(), QSize(30, 30));
    std::unique_ptr<QWidget> icon(loadIcon(64));
    EXPECT_EQ(icon->size(), QSize(64, 64));

    EXPECT_EQ(iconHardDrive().size(), QSize(200, 200));
    // Equal addresses show that one shared image is handed out and not a new one for each call.
    EXPECT_EQ(&iconHardDrive(), &iconHardDrive()) << "decoded once";
}

TEST(SharedViewsAssets, AvatarTextsGiveTheImageOrTheFallback)
{
    // A 1 x 1 PNG, encoded by python3's base64 from its bytes.
    const QByteArray bytes = pngOf(Qt::red, 1);
    // An encoder from outside the program, so that a mistake common to one library's encoder and
    // decoder could not hide. The test needs python3 on the search path.
    QProcess python;
    python.start("python3",
                 {"-c", "import base64,sys; sys.stdout.write(base64.b64encode(sys.stdin.buffer.read()).decode())"});
    ASSERT_TRUE(python.waitForStarted());
    python.write(bytes);
    // The script reads to the end of its input and would not finish while the channel is open.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished());
    const QString encoded = QString::fromLatin1(python.readAllStandardOutput());
    // waitForFinished is also true for a script that ended with an error; the empty output is what
    // gives that away.
    ASSERT_FALSE(encoded.isEmpty());

    const auto image = decodeAvatarData("data:image/png;base64," + encoded);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(avatarKind("  data:image/png;base64," + encoded + "  "), AvatarKind::data);
    EXPECT_TRUE(decodeAvatarData("  data:image/png;base64," + encoded + " ").has_value()) << "trimmed first";

    struct Case
    {
        const char* name;
        QString text;
        AvatarKind kind;
    };
    // Kind and decoding are checked apart: a text that begins like a data address keeps the data
    // kind although no image comes out of it, so a caller cannot rely on the kind alone.
    const Case cases[] = {
        {"no comma", "data:image/png;base64" + encoded, AvatarKind::data},
        {"bad Base64", "data:image/png;base64,@@@@", AvatarKind::data},
        {"Base64 of no image", "data:image/png;base64,aGVsbG8=", AvatarKind::data},
        {"empty", "", AvatarKind::fallback},
        {"a name", "Alice", AvatarKind::fallback},
        {"non-Latin text after the comma", QString::fromUtf8("data:image/png,名前"), AvatarKind::data},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(avatarKind(c.text), c.kind);
        EXPECT_FALSE(decodeAvatarData(c.text).has_value());
    }
    EXPECT_EQ(avatarKind("https://a.example/x.png"), AvatarKind::http);
    EXPECT_EQ(avatarKind("http://a.example/x.png"), AvatarKind::http);
    // An address of another scheme is not fetched but treated like a plain name.
    EXPECT_EQ(avatarKind("ftp://a.example/x.png"), AvatarKind::fallback);
}

TEST(SharedViewsBadges, HiddenAtZeroAndAHundredOnOneLine)
{
    // The badge follows this observable: each set below is visible in the badge at once, without
    // running an event loop.
    Rx<int> count{0};
    QWidget window;
    auto* badge = unreadMessageCountBuilder(&count);
    badge->setParent(&window);
    // Showing a window shows its children too unless they were hidden explicitly, so a badge still
    // hidden after this was hidden by its zero count.
    window.show();
    EXPECT_TRUE(badge->isHidden());
    count.set(3);
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(badge->size(), QSize(16, 16));
    count.set(100);
    EXPECT_EQ(badge->countText(), "100");
    // The text is measured at 10 px in the badge's own font, so the check holds whatever font the
    // platform supplies.
    QFont f = badge->font();
    f.setPixelSize(10);
    EXPECT_GE(badge->width(), QFontMetrics(f).horizontalAdvance("100")) << "shown in full";
    EXPECT_EQ(badge->height(), 16) << "one line";
    // A count below zero is treated like zero.
    count.set(-1);
    EXPECT_TRUE(badge->isHidden());

    // Without a counter there is still a badge to place, which stays hidden.
    std::unique_ptr<UnreadBadge> missing(unreadMessageCountBuilder(nullptr));
    EXPECT_TRUE(missing->isHidden());

    std::unique_ptr<QWidget> stack(unreadTopRightBuilder(&count, new QLabel("icon")));
    UnreadBadge* small = nullptr;
    // The stack comes back as a plain widget, so the badge is searched for by type and the first
    // match kept.
    for (QWidget* child : stack->findChildren<QWidget*>()) {
        small = small ? small : dynamic_cast<UnreadBadge*>(child);
    }
    ASSERT_NE(small, nullptr);
    count.set(2);
    EXPECT_EQ(small->height(), 12);
    EXPECT_EQ(small->x() + small->width(), stack->width());
    EXPECT_EQ(small->y(), 0);
}

TEST_F(SharedViews, CopyableCodeKeepsCopiedUntil1500MsAfterTheLastClick)
{
    int copies = 0;
    auto code = std::make_unique<CopyableCode>(instance(), "123 456 789", [&copies] { ++copies; });
    code->show();
    EXPECT_EQ(code->toolTip(), "Copy the code");
    QTest::mouseClick(code.get(), Qt::LeftButton);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(code->toolTip(), "Copied");
    // The clicks come at 0 and 1000 ms, so the first reset would fall at 1500 and the second at
    // 2500. Advancing by 1499 reaches 2499, still copied, and one more millisecond ends it.
    f.scheduler->advance(1000);
    QTest::mouseClick(code.get(), Qt::LeftButton);
    EXPECT_EQ(copies, 2);
    f.scheduler->advance(1499);
    EXPECT_TRUE(code->copied()) << "the second click restarted the period";
    EXPECT_EQ(code->toolTip(), "Copied");
    f.scheduler->advance(1);
    EXPECT_FALSE(code->copied());
    EXPECT_EQ(code->toolTip(), "Copy the code");

    // Destroyed while copied: its reset never runs.
    QTest::mouseClick(code.get(), Qt::LeftButton);
    code.reset();
    // Goes far past the 1500 ms, so a reset that outlived the view would run here on freed memory.
    f.scheduler->advance(5000);
    EXPECT_EQ(copies, 3);
}

TEST_F(SharedViews, CopyableCodeSizes)
{
    CopyableCode plain(instance(), "123", {});
    CopyableCode pill(instance(), "123", {}, {.pill = true});
    // Compact is set on top of pill and shrinks it: the text from 17 to 14 px, the height from 36
    // to 28.
    CopyableCode compact(instance(), "123", {}, {.pill = true, .compact = true});
    EXPECT_EQ(plain.codePixelSize(), 26);
    EXPECT_EQ(pill.codePixelSize(), 17);
    EXPECT_EQ(compact.codePixelSize(), 14);
    EXPECT_EQ(pill.sizeHint().height(), 36);
    EXPECT_EQ(compact.sizeHint().height(), 28);
}

TEST_F(SharedViews, FutureViewShowsTheBuildersViewOnceTheTaskAnswersAndNothingOnFailure)
{
    // The lambda takes the instance as a parameter and captures nothing. A coroutine keeps its
    // parameters in its own frame, while captures stay in the lambda object, which is gone by the
    // time the delay ends.
    auto* view = futureBuilder<int>(
        instance(),
        [](UiInstance& i) -> Task<int> {
            co_await i.delay(10);
            co_return 7;
        }(instance()),
        [](const int& v) { return new QLabel(QString::number(v)); });
    std::unique_ptr<FutureView> owner(view);
    // No waiting view was passed, so there is no content until the task answers.
    EXPECT_EQ(view->content(), nullptr);
    f.scheduler->advance(10);
    ASSERT_NE(view->content(), nullptr);
    EXPECT_EQ(static_cast<QLabel*>(view->content())->text(), "7");

    std::unique_ptr<FutureView> failing(futureBuilder<int>(
        instance(),
        []() -> Task<int> {
            throw std::runtime_error("no data");
            // Not reached, but it is what makes the lambda a coroutine; without it the exception
            // would leave the call itself and never become a failed task.
            co_return 0;
        }(),
        [](const int&) { return new QLabel; }));
    f.scheduler->runPending();
    EXPECT_EQ(failing->content(), nullptr);

    // Gone before the answer: the answer is dropped.
    auto* gone = futureBuilder<int>(
        instance(),
        [](UiInstance& i) -> Task<int> {
            co_await i.delay(10);
            co_return 1;
        }(instance()),
        [](const int&) { return new QLabel; });
    delete gone;
    // Passes the moment the answer was due, when a task that outlived its view would resume.
    f.scheduler->advance(10);
}

TEST_F(SharedViews, NetworkErrorViewHidesTheTipForServerErrorsAndRetries)
{
    UserModel user(instance());
    user.networkError.set("connection refused");
    std::unique_ptr<NetworkErrorView> view(netWorkErrorWidget(instance(), user));
    EXPECT_FALSE(view->tip().isHidden());
    EXPECT_EQ(view->tip().text(), "network_error_tip");
    EXPECT_EQ(view->error().text(), "connection refused");
    EXPECT_EQ(view->error().font().pixelSize(), 11);
    // The view follows the flag without being built again.
    user.isServerError.set(true);
    EXPECT_TRUE(view->tip().isHidden());
    // Forgets the calls made so far, so the count below covers just what the retry causes.
    f.core.clearCalls();
    view->retry().click();
    // Runs whatever the click has queued before the calls are counted.
    f.scheduler->runUntilIdle();
    EXPECT_EQ(f.core.callCount("mainGetLocalOption"), 1u) << "the refresh reads the token";
}

TEST_F(SharedViews, AvatarsOverHttpComeThroughTheGetterAndFailuresShowTheFallback)
{
    auto http = std::make_shared<testing::TableHttpGetter>();
    const QByteArray png = pngOf(Qt::blue, 8);
    http->answers["https://api.example/avatar/1.png"] = {200, png.toStdString()};
    // A valid picture under an error status, so the status alone has to turn it down.
    http->answers["https://api.example/avatar/404.png"] = {404, png.toStdString()};
    http->answers["https://api.example/avatar/junk.png"] = {200, "not an image"};
    // The avatar view takes its getter from the registry, so the addresses are answered from the
    // table and not from the network.
    instance().registry().put<helpers::HttpGetter>({}, http, true);
    struct Case
    {
        const char* url;
        bool image;
    };
    // One success and three ways to fail: an error status, bytes that are no image, and an address
    // the table does not hold.
    const Case cases[] = {
        {"https://api.example/avatar/1.png", true},
        {"https://api.example/avatar/404.png", false},
        {"https://api.example/avatar/junk.png", false},
        {"https://api.example/avatar/unknown.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The pointer is kept to see whether the view hides the fallback behind the image.
        auto* fallback = new QLabel("A");
        std::unique_ptr<AvatarView> view(buildAvatarWidget(instance(), c.url, fallback, 40));
        view->show();
        f.scheduler->runUntilIdle();
        EXPECT_EQ(!view->showsFallback(), c.image);
        EXPECT_EQ(fallback->isHidden(), c.image);
        // No radius was passed, so it is half the size of 40.
        EXPECT_EQ(view->radius(), 20) << "a circle";
    }
    // One request per case: a failed one is not tried again.
    EXPECT_EQ(http->asked.size(), 4u);
    std::unique_ptr<AvatarView> rounded(
        buildAvatarWidget(instance(), "https://api.example/avatar/1.png", new QLabel, 40, 6));
    EXPECT_EQ(rounded->radius(), 6);
    // Gone before the answer: nothing resumes on it.
    delete buildAvatarWidget(instance(), "https://api.example/avatar/1.png", new QLabel, 40);
    // Lets the request finish after its view is deleted; a task still tied to the view would fail
    // here.
    f.scheduler->runUntilIdle();
}

TEST_F(SharedViews, RemoteBlockFollowsTheMouseTimeAndLeavingUnblocks)
{
    // The ages lie on either side of the 120 ms window: 50 has to block and 200 must not.
    for (std::int64_t age : {50, 200}) {
        SCOPED_TRACE(age);
        Rx<bool> block{false};
        RemoteBlock region(instance(), block, new QLabel("side page"), true);
        region.resize(200, 100);
        region.show();
        const std::int64_t entered = f.scheduler->nowMs();
        // The answer is worked out when the core is asked, 120 ms after the entry, yet it names a
        // fixed moment, so the age holds as of the entry.
        standin_core::setAnswerFunction(standin_core::symbolOf("mainGetMouseTime"), [entered, age](const auto&) {
            return standin_core::Answer::value(*standin_core::valueFromJson(standin_core::symbolOf("mainGetMouseTime"),
                                                                            std::to_string(double(entered - age))));
        });
        // Sent directly, so the test does not depend on where the pointer really is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&region, &enter);
        f.scheduler->advance(119);
        EXPECT_FALSE(block.get()) << "decided after 120 ms";
        // The last millisecond ends the wait; the core's answer then still has to come back
        // through the scheduler.
        f.scheduler->advance(1);
        f.scheduler->runUntilIdle();
        EXPECT_EQ(block.get(), age == 50);
        EXPECT_EQ(region.maskShown(), age == 50);
        EXPECT_EQ(region.prevent().blocked(), age == 50);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&region, &leave);
        EXPECT_FALSE(block.get()) << "leaving always unblocks";
        EXPECT_FALSE(region.maskShown());
        // The answer was set through a free function and not through the fixture, so it is taken
        // back here before the next age.
        standin_core::clearAnswer(standin_core::symbolOf("mainGetMouseTime"));
    }
}

TEST_F(SharedViews, PresetPasswordWarningOnlyForTheBuildInOptionN)
{
    struct Case
    {
        const char* name;
        std::optional<bool> preset; // none: the call fails
        const char* option;
        const char* want; // "warning", "nothing" or the error text
    };
    // The empty, "Y" and lower-case "n" cases pin that the option must match exactly. The failing
    // case expects the fixed prefix followed by the scripted message.
    const Case cases[] = {
        {"preset, option N", true, "N", "warning"}, {"preset, option empty", true, "", "nothing"},
        {"preset, option Y", true, "Y", "nothing"}, {"preset, option n", true, "n", "nothing"},
        {"not preset", false, "N", "nothing"},      {"the query fails", std::nullopt, "N", "Error: boom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.preset) {
            f.core.answer("isPresetPassword", *c.preset);
        } else {
            f.core.fail("isPresetPassword", "boom");
        }
        f.core.setOption("buildin", "remove-preset-password-warning", c.option);
        std::unique_ptr<QWidget> view(buildPresetPasswordWarning(instance()));
        // The builder's return type is a plain widget; the cast relies on it being the future
        // view, whose content the test reads.
        auto* future = static_cast<FutureView*>(view.get());
        // Has to be checked before the scheduler runs, since the answer replaces the busy bar.
        EXPECT_NE(dynamic_cast<QProgressBar*>(future->content()), nullptr) << "waiting";
        f.scheduler->runUntilIdle();
        // Fetched anew, because the content seen before was the busy bar.
        QWidget* content = future->content();
        ASSERT_NE(content, nullptr);
        const std::string want = c.want;
        if (want == "warning") {
            EXPECT_EQ(content->objectName(), "presetPasswordWarning");
            QStringList texts;
            for (auto* label : content->findChildren<QLabel*>()) {
                texts << label->text();
            }
            EXPECT_EQ(texts, QStringList({"Security Alert", "preset_password_warning"}));
        } else if (want == "nothing") {
            // "Nothing" is an empty widget and not null, so the test looks for labels in it.
            EXPECT_TRUE(content->findChildren<QLabel*>().isEmpty());
            EXPECT_NE(content->objectName(), "presetPasswordWarning");
        } else {
            auto* label = dynamic_cast<QLabel*>(content);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text().toStdString(), want);
        }
        // Takes back the scripted answer or failure, so that the next case starts without it.
        f.core.clearScript("isPresetPassword");
    }
}

TEST_F(SharedViews, RemoteBlockLeftBeforeItsCheckEndsStaysUnblocked)
{
    Rx<bool> block{false};
    RemoteBlock region(instance(), block, new QLabel("side page"), false);
    region.show();
    const auto symbol = std::string(standin_core::symbolOf("mainGetMouseTime"));
    const std::int64_t entered = f.scheduler->nowMs();
    // The mouse time equals the time of entry, an age of 0, so the check would block the region if
    // it were allowed to finish.
    standin_core::setAnswerFunction(symbol, [entered, symbol](const standin_core::RecordedCall&) {
        return standin_core::Answer::value(*standin_core::valueFromJson(symbol, std::to_string(double(entered))));
    });
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&region, &enter);
    // The pointer leaves after 60 of the 120 ms; the 200 ms that follow go well past the moment
    // the check would have asked for the mouse time.
    f.scheduler->advance(60);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&region, &leave);
    f.scheduler->advance(200);
    f.scheduler->runUntilIdle();
    EXPECT_FALSE(block.get()) << "the check of an entry the pointer already left decides nothing";
    // No call at all shows that the task was dropped during its wait, and not merely that its
    // result was ignored.
    EXPECT_EQ(f.core.callCount("mainGetMouseTime"), 0u);
    standin_core::clearAnswer(symbol);
}

TEST_F(SharedViews, PoweredLineHiddenForYAndOpensTheMakersSite)
{
    f.core.setOption("buildin", "hide-powered-by-me", "Y");
    std::unique_ptr<QWidget> hidden(loadPowered(instance()));
    EXPECT_EQ(hidden->objectName(), "") << "an empty view";
    f.core.setOption("buildin", "hide-powered-by-me", "N");
    std::unique_ptr<QWidget> line(loadPowered(instance()));
    auto* label = dynamic_cast<QLabel*>(line.get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "powered_by_me");
    EXPECT_EQ(label->font().pixelSize(), 9);
    EXPECT_TRUE(label->font().underline());
    // The recording opener takes the place of the usual one, so the click leaves an address to
    // look at and opens no browser.
    auto opener = std::make_shared<RecordingUrlOpener>();
    setUrlOpener(instance(), opener);
    line->show();
    QTest::mouseClick(line.get(), Qt::LeftButton);
    ASSERT_EQ(opener->opened.size(), 1u);
    // Only the host is compared, which leaves the rest of the address free to change.
    EXPECT_EQ(QUrl(QString::fromStdString(opener->opened[0])).host(), "varno.example");
}

TEST_F(SharedViews, ErrorBannerTakesNoSpaceWhenEmptyOrHidden)
{
    // Starts as an empty text, for which the banner has to be hidden.
    Rx<std::string> error;
    Rx<bool> hide{false};
    int closes = 0;
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* banner = buildErrorBanner(
        instance(), [&closes] { ++closes; }, error, hide);
    column->addWidget(banner);
    page.show();
    // Checked after the page is shown, so the banner is hidden by its own doing; a layout gives a
    // hidden widget no space.
    EXPECT_TRUE(banner->isHidden());
    error.set("Failed to pull");
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->text().text(), "Failed to pull");
    EXPECT_EQ(banner->text().toolTip(), "Failed to pull");
    hide.set(true);
    EXPECT_TRUE(banner->isHidden());
    // The error text is still set, so taking the flag back is all it needs for the banner to
    // return for the click below.
    hide.set(false);
    QTest::mouseClick(&banner->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

// Used where colours are checked, since the theme reaches the views through their window.
class SharedViewsThemed : public testing::WindowFixture
{};

TEST_F(SharedViewsThemed, BorderFollowsTheThemeExtensionAndADisabledBoxIgnoresChoices)
{
    std::vector<QString> changed;
    auto* box = new ComboBox(
        *instance, {"a", "b", "c"}, {"Auto", "Balanced", "Custom"}, "x",
        [&changed](const QString& key) { changed.push_back(key); }, true, window());
    auto* off = new ComboBox(*instance, {"a"}, {"Auto"}, "a", {}, false, window());
    EXPECT_EQ(box->currentDisplayText(), "Auto") << "an unknown key starts at the first value";
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        MyTheme::currentMode(*instance).set(mode);
        // Lets the mode change reach the box before its style sheet is read.
        settle();
        EXPECT_TRUE(box->styleSheet().contains(MyTheme::color(*instance).border2.name(QColor::HexArgb)))
            << themeModeName(mode) << ": " << box->styleSheet().toStdString();
    }
    // Keeps the loop above meaningful: were the two border colours equal, a box that ignored the
    // change would pass it.
    EXPECT_NE(MyTheme::lightTheme(*instance).color.border2, MyTheme::darkTheme(*instance).color.border2);
    EXPECT_TRUE(off->styleSheet().contains("#ffbdbdbd"));
    EXPECT_TRUE(off->styleSheet().contains(disabledTextColor(*window(), false)->name(QColor::HexArgb)));
    // An enabled control gets no special colour, so the optional is empty.
    EXPECT_EQ(disabledTextColor(*window(), true), std::nullopt);

    // Three choices give one report: repeating the current value and choosing an empty text are
    // both ignored, and the callback gets the key "c" and not the text shown.
    box->choose("Custom");
    box->choose("Custom");
    box->choose("");
    EXPECT_EQ(changed, std::vector<QString>({"c"}));
    off->choose("Other");
    EXPECT_EQ(off->currentDisplayText(), "Auto");
}

// Views built before they had a window and a theme switched under them: each draws in the
// current scheme, though the window's sheet hands every styled widget the application palette.
TEST_F(SharedViewsThemed, ViewsFollowTheWindowsThemeAcrossModeChanges)
{
    Rx<std::string> error{"Failed to pull"};
    Rx<bool> hide{false};
    // A weak password, for which the first strength bar takes the error colour checked at the end.
    Rx<QString> weak{QStringLiteral("password")};
    ErrorBanner* banner = buildErrorBanner(*instance, {}, error, hide);
    auto* field = new DialogTextField({.title = "Name", .errorText = QStringLiteral("Too long")});
    auto* code = new CopyableCode(*instance, "123 456 789", {}, {.pill = true});
    auto* strength = new PasswordStrengthIndicator(*instance, weak);
    auto* page = new QWidget(window());
    auto* column = new QVBoxLayout(page);
    for (QWidget* view : std::initializer_list<QWidget*>{banner, field, code, strength}) {
        // Joining the column makes the page their parent, which brings the views under the
        // window's theme.
        column->addWidget(view);
    }
    page->resize(400, 400);
    page->show();
    // Dark comes twice with light between, so the way back is checked as well as the first change.
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light, ThemeMode::dark}) {
        SCOPED_TRACE(themeModeName(mode));
        MyTheme::currentMode(*instance).set(mode);
        // Gives the change 200 ms of scheduler time before the picture is taken.
        advance(200);
        const auto& theme = MyTheme::current(*instance);
        // Drawing the page into an image lets the test check the colours really painted, and not
        // just those in a palette.
        const QImage shot = page->grab().toImage();
        // Takes a point in a view's own coordinates and reads its colour off the page's picture.
        const auto at = [&](QWidget* w, QPoint p) { return shot.pixelColor(w->mapTo(page, p)); };
        QWidget* box = banner->findChild<QWidget*>("errorBanner");
        EXPECT_EQ(at(box, {1, 1}), theme.color.errorBannerBg);
        EXPECT_EQ(field->errorLabel()->palette().color(QPalette::WindowText), theme.scheme.error);
        EXPECT_EQ(roles::error(*field), theme.scheme.error);
        // The middle of the top edge, 2 px down, is clear of the pill's rounded ends and of the
        // code's text.
        EXPECT_EQ(at(code, {code->width() / 2, 2}), theme.scheme.surfaceContainerHigh);
        EXPECT_EQ(strength->barColors()[0], theme.scheme.error);
    }
}

TEST(SharedViewsRadio, RowIsCheckedForItsGroupValueAndReportsItsValue)
{
    QString chosen;
    std::unique_ptr<RadioRow> off(
        getRadio(new QLabel("Light"), "light", "dark", [&chosen](const QString& v) { chosen = v; }));
    // This row has no callback; its checked state is all that is looked at.
    std::unique_ptr<RadioRow> on(getRadio(new QLabel("Dark"), "dark", "dark", {}, true));
    EXPECT_FALSE(off->radio().isChecked());
    EXPECT_TRUE(on->radio().isChecked());
    off->show();
    // The point lies in the row's 16 px left margin, away from title and radio, so the row itself
    // has to pass the click on.
    QTest::mouseClick(off.get(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(chosen, "light");
}

} // namespace
} // namespace ui
