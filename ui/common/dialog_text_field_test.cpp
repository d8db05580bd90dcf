/*
 * Builds fields from Settings and reads the result back through the label and edit accessors. One
 * test goes through the states of the optional error text, the other through hidden text, focus on
 * first show and the helper's height cap.
 */
#include "dialog_text_field.h"
#include "palette_roles.h"

#include <app_harness.h>

#include <gtest/gtest.h>

#include <QStyle>
#include <QTest>

namespace ui {
namespace {

TEST(CommonDialogsTextField, NoErrorShowsNoLineAnEmptyOneShowsAnEmptyLine)
{
    DialogTextField none({.title = "Name"});
    EXPECT_EQ(none.errorLabel(), nullptr);

    // An optional holding a null QString still has a value, so this is not the same as leaving
    // errorText out.
    DialogTextField empty({.title = "Name", .errorText = QString()});
    ASSERT_NE(empty.errorLabel(), nullptr);
    EXPECT_EQ(empty.errorLabel()->text(), "");
    EXPECT_GT(empty.errorLabel()->minimumHeight(), 0) << "the empty line keeps its height";

    DialogTextField error({.title = "Name", .errorText = QStringLiteral("Too long")});
    QLabel* line = error.errorLabel();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "Too long");
    EXPECT_EQ(line->font().pixelSize(), DialogTextField::kErrorPixelSize);
    EXPECT_TRUE(line->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The expected colour is computed from the field, not the label, because restyleError() asks
    // for the role with the field itself.
    EXPECT_EQ(line->palette().color(QPalette::WindowText), roles::error(error));
    error.setErrorText(std::nullopt);
    EXPECT_EQ(error.errorLabel(), nullptr);
}

TEST(CommonDialogsTextField, HiddenCharactersShowAsBulletsAndTheFieldTakesFocusWhenShown)
{
    DialogTextField field({.title = "Password", .hintText = "Enter your password", .obscureText = true});
    EXPECT_EQ(field.edit().echoMode(), QLineEdit::Password);
    EXPECT_EQ(field.edit().style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &field.edit()), 0x2022);
    EXPECT_EQ(field.edit().placeholderText(), "Enter your password");
    EXPECT_EQ(field.titleLabel().text(), "Password");
    field.show();
    // A widget has focus only in the active window. The setFocus() made during show() is
    // remembered by the window and takes effect on activation.
    QApplication::setActiveWindow(&field);
    EXPECT_TRUE(field.edit().hasFocus());
    field.setObscureText(false);
    EXPECT_EQ(field.edit().echoMode(), QLineEdit::Normal);

    // 40 * 20 = 800 characters, but the check is on the cap, which does not depend on the text.
    DialogTextField helper({.title = "Code", .helperText = QString(40, QChar('x')).repeated(20)});
    ASSERT_NE(helper.helperLabel(), nullptr);
    EXPECT_LE(helper.helperLabel()->maximumHeight(),
              QFontMetrics(helper.helperLabel()->font()).lineSpacing() * DialogTextField::kHelperMaxLines);
}

} // namespace
} // namespace ui
