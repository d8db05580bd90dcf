/*
 * Lays the shared views out on one page and saves it in the light and the dark theme, then saves
 * each common dialog on its own. The checks are few: a path must come back, and the saved pages
 * must match the window's size, so how things look is for whoever opens the pictures to judge. The
 * observed values are fixture members and not locals of gallery(), because the page lives on after
 * that call returns.
 */
#include "account_notices.h"
#include "animated_rotation_widget.h"
#include "avatar_view.h"
#include "code_fields.h"
#include "combo_box.h"
#include "common_dialogs.h"
#include "copyable_code.h"
#include "fixed_width_button.h"
#include "network_error_view.h"
#include "password_strength_indicator.h"
#include "password_widget.h"
#include "radio_row.h"
#include "shared_assets.h"
#include "unread_badge.h"

#include <screenshot.h>
#include <window_fixture.h>

#include <QBuffer>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QScrollArea>

namespace ui {
namespace {

// Every shared view on one page, and each common dialog over a page, written to
// <build>/screenshots/.
class HelperScreenshots : public testing::WindowFixture
{
protected:
    QLabel* caption(const char* text)
    {
        auto* label = new QLabel(text);
        label->setFont(MyTheme::current(*instance).text.labelLarge);
        return label;
    }

    QWidget* indicator(Rx<QString>& password)
    {
        auto* view = new PasswordStrengthIndicator(*instance, password);
        // The grid places views at their own width, aligned left, so the indicator is given a
        // fixed one.
        view->setFixedWidth(240);
        return view;
    }

    QWidget* gallery()
    {
        auto* page = new QWidget(window());
        page->setObjectName("gallery");
        auto* grid = new QGridLayout(page);
        grid->setContentsMargins(16, 16, 16, 16);
        grid->setHorizontalSpacing(24);
        int row = 0;
        // Each entry takes two grid cells, caption and view: column 0 fills cells 0 and 1, column
        // 1 fills cells 2 and 3. The row moves on only after column 1, so calls must come in
        // pairs, left then right; two left entries in a row would land on the same cells.
        const auto add = [&](const char* name, QWidget* view, int column = 0) {
            grid->addWidget(caption(name), row, column * 2);
            grid->addWidget(view, row, column * 2 + 1, Qt::AlignLeft);
            if (column == 1) {
                ++row;
            }
        };
        add("Copyable code", new CopyableCode(*instance, "123 456 789", {}));
        add("Pill", new CopyableCode(*instance, "123 456 789", {}, {.pill = true}), 1);
        add("Compact pill", new CopyableCode(*instance, "123 456 789", {}, {.pill = true, .compact = true}));
        auto* copied = new CopyableCode(*instance, "987 654 321", {}, {.pill = true});
        // Copied from code, so that the look after a copy gets an entry without a click.
        copied->copy();
        add("Copied", copied, 1);
        add("Fixed-width button", new FixedWidthButton(*instance, "Connect", {}));
        add("Long label", new FixedWidthButton(*instance, "Transfer files to the remote device", {}), 1);
        auto* password = new PasswordWidget(*instance, {});
        password->edit().setText("secret");
        add("Password", password);
        add("Strength", indicator(m_strong), 1);
        add("Weak", indicator(m_weak));
        add("Combo box", new ComboBox(*instance, {"a", "b"}, {"Automatic", "Balanced"}, "b", {}), 1);
        add("Disabled combo box", new ComboBox(*instance, {"a"}, {"Automatic"}, "a", {}, false));
        auto* code = new Dialog2FaField(*instance, {"Verification code", std::nullopt, {}, {}});
        code->edit().insert("1234567");
        add("2FA field", code, 1);
        add("Error banner", buildErrorBanner(*instance, {}, m_bannerError, m_bannerHidden));
        add("Network error", netWorkErrorWidget(*instance, m_user), 1);
        auto* badges = new QWidget;
        auto* badgeRow = new QHBoxLayout(badges);
        badgeRow->addWidget(unreadMessageCountBuilder(&m_three));
        badgeRow->addWidget(unreadMessageCountBuilder(&m_hundred));
        add("Badges", badges);
        auto* platforms = new QWidget;
        auto* platformRow = new QHBoxLayout(platforms);
        for (const char* p : {"Mac OS", "Linux", "Android", "Windows"}) {
            platformRow->addWidget(getPlatformImage(p, 32));
        }
        platformRow->addWidget(loadIcon(32));
        add("Platforms, icon", platforms, 1);
        auto* avatars = new QWidget;
        auto* avatarRow = new QHBoxLayout(avatars);
        // A plain square drawn here and encoded to PNG in memory, so the avatars need no picture
        // file and receive it as a data URI.
        QImage face(64, 64, QImage::Format_ARGB32);
        face.fill(QColor(0x21, 0x96, 0xF3));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The format is named because a buffer has no file name to derive it from, and the buffer
        // has to be open for writing first.
        face.save(&buffer, "PNG");
        avatarRow->addWidget(
            buildAvatarWidget(*instance, "data:image/png;base64," + png.toBase64(), new QLabel("A"), 40));
        avatarRow->addWidget(
            buildAvatarWidget(*instance, "data:image/png;base64," + png.toBase64(), new QLabel("B"), 40, 8));
        // This text holds no image, unlike the two above, so the case without a picture is on the
        // page too.
        avatarRow->addWidget(buildAvatarWidget(*instance, "no picture", new QLabel("?"), 40));
        add("Avatars", avatars);
        auto* drive = new QLabel;
        drive->setPixmap(
            QPixmap::fromImage(iconHardDrive()).scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        add("Drive", drive, 1);
        add("Radio", getRadio(new QLabel("Dark"), "dark", "dark", {}));
        add("Turning icon", new AnimatedRotationWidget(*instance, new QLabel("⟳"), {}), 1);
        add("Logo", new Logo);
        add("Powered", loadPowered(*instance), 1);
        // The page is a plain child with no layout around it, so it is sized by hand. It also
        // needs its own show(), since a child added to a window already on screen stays hidden
        // without one.
        page->resize(window()->size());
        page->show();
        return page;
    }

    // Takes one dialog from opening to removal, with time to settle before the picture and again
    // after the dismissal, so that the next picture does not contain this dialog.
    void shootDialog(const std::string& name, const std::function<void()>& show)
    {
        show();
        advance(300);
        // EXPECT and not ASSERT: after a failed picture the dialog must still be dismissed, or it
        // would stay open under the next one.
        EXPECT_FALSE(testing::screenshot(*window(), "dialog_" + name).empty()) << name;
        manager.dismissAll();
        advance(300);
    }

    OverlayDialogManager manager{*instance};
    // One long mixed password and one common word, so the indicator is drawn for two very
    // different inputs.
    Rx<QString> m_strong{QStringLiteral("xK9#mQ2$vL7!pR4@wT")};
    Rx<QString> m_weak{QStringLiteral("password")};
    Rx<std::string> m_bannerError{"Failed to pull the address book"};
    Rx<bool> m_bannerHidden{false};
    // One digit here and three in the next value, to show the badge with a short and a long
    // number.
    Rx<int> m_three{3};
    Rx<int> m_hundred{100};
    UserModel m_user{*instance};
};

TEST_F(HelperScreenshots, ViewsInBothThemes)
{
    window()->resize(1000, 900);
    // Set before the page is built, so the network error view has a message from the start.
    m_user.networkError.set("Connection refused");
    QWidget* page = gallery();
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        // The mode changes under the same live page, so the second picture also shows whether
        // existing views follow a theme switch.
        MyTheme::currentMode(*instance).set(mode);
        advance(300);
        page->resize(window()->size());
        const auto path = testing::screenshot(*window(), "helpers_" + themeModeName(mode));
        // Stops the test here, since the size check below needs a file to read.
        ASSERT_FALSE(path.empty());
        // Reads the file back, which also shows that it is a valid image. The sizes agree when one
        // logical pixel is one image pixel.
        EXPECT_EQ(QImage(QString::fromStdString(path)).size(), window()->size());
    }
    MyTheme::currentMode(*instance).set(ThemeMode::light);
}

TEST_F(HelperScreenshots, OnePerDialog)
{
    // Empty callbacks are enough in these calls: the dialogs are pictured and dismissed, and no
    // button is pressed.
    shootDialog("rename", [this] { renameDialog(*instance, "Office PC", {}, {.maxLength = 40, .manager = &manager}); });
    shootDialog("delete_confirm", [this] {
        deleteConfirmDialog(
            *instance, []() -> Task<void> { co_return; }, "Delete \"Office PC\"?", &manager);
    });
    shootDialog("common_confirm",
                [this] { CommonConfirmDialog(manager, "Are you sure you want to remove this device?", {}); });
    shootDialog("session_ended",
                [this] { showSessionEndedByPeerDialog("3b0c9a1e-5d27-4f88-b6a4-91e2c07d5f13", manager); });
}

} // namespace
} // namespace ui
