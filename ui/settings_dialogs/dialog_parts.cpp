#include "dialog_parts.h"

#include <icon_glyph.h>
#include <theme.h>
#include <translate_options.h>

#include <QHBoxLayout>

namespace ui {

namespace {

constexpr int kGlyphSize = 24;

} // namespace

QLabel* dialogTitle(UiInstance& instance, const std::string& key)
{
    auto* title = new QLabel(QString::fromStdString(translate(instance, key)));
    title->setObjectName("dialogTitle");
    title->setProperty("textRole", "dialogTitle");
    title->setTextFormat(Qt::PlainText);
    title->setFont(MyTheme::current(instance).text.headlineSmall);
    return title;
}

QWidget* glyphTitle(UiInstance& instance, char32_t glyph, QColor colour, const std::string& key)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addStretch(1);
    layout->addWidget(IconGlyph::label(glyph, kGlyphSize, colour));
    layout->addWidget(dialogTitle(instance, key));
    layout->addStretch(1);
    return row;
}

QLabel* selectableText(const QString& text, int pixelSize)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

QProgressBar* linearProgress(bool visible)
{
    auto* bar = new QProgressBar;
    bar->setObjectName("linearProgress");
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    bar->setVisible(visible);
    return bar;
}

QToolButton* glyphButton(UiInstance& instance, char32_t glyph, const std::string& toolTip,
                         std::function<void()> onPressed)
{
    auto* button = new QToolButton;
    button->setObjectName(QString::fromStdString("glyphButton:" + toolTip));
    button->setToolTip(QString::fromStdString(translate(instance, toolTip)));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    if (auto font = IconGlyph::font(kGlyphSize)) {
        button->setFont(*font);
        button->setStyleSheet(QString("QToolButton { font-family: \"%1\"; font-size: %2px; border: none; }")
                                  .arg(font->family())
                                  .arg(kGlyphSize));
    }
    button->setText(IconGlyph::text(glyph));
    QObject::connect(button, &QToolButton::clicked, button, [onPressed = std::move(onPressed)] { onPressed(); });
    return button;
}

} // namespace ui
