#include "theme_style.h"

#include <QApplication>
#include <QPointer>
#include <QProxyStyle>

namespace ui {
namespace {

// Dark filled and elevated buttons use this blue with white text.
const QColor kDarkFilledButton = QColor::fromRgba(0xFF3A72A3);

QColor alpha(QColor c, double opacity)
{
    c.setAlphaF(float(opacity));
    return c;
}

QString px(int value)
{
    return QString::number(value) + "px";
}

class VarnoStyle final : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay) {
            return kToolTipWakeUpDelayMs;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

QString cssColor(const QColor& c)
{
    return QString("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString windowStyleSheet(const ColorScheme& s, const TextTheme& text)
{
    const bool dark = s.brightness == Brightness::dark;
    const QColor filledBg = dark ? kDarkFilledButton : s.primary;
    const QColor filledFg = dark ? QColor(Qt::white) : s.onPrimary;
    const QColor hover = alpha(s.onSurface, 0.08);
    const QColor disabledBg = alpha(s.onSurface, 0.12);
    const QColor disabledFg = alpha(s.onSurface, 0.38);
    const QColor toolTipText = orElse(s.onInverseSurface, s.surface);
    QString css;
    auto rule = [&css](const QString& selector, const QString& body) { css += selector + " { " + body + " }\n"; };

    // A sheet gives each styled widget the application's palette, so the text colours are rules
    // too; the more specific rules below come later and win.
    rule("QWidget", "font-family: \"" + text.bodyMedium.family() + "\"; color: " + cssColor(s.onSurface) +
                        "; selection-background-color: " + cssColor(s.primary) +
                        "; selection-color: " + cssColor(s.onPrimary) + ";");
    rule("QWidget:disabled", "color: " + cssColor(disabledFg) + ";");
    // Tool tips: the wake-up delay is the proxy style's hint.
    rule("QToolTip", "background: " + cssColor(s.inverseSurface) + "; color: " + cssColor(toolTipText) +
                         "; border: none; border-radius: 4px; padding: 4px 8px; font-size: " +
                         px(text.bodySmall.pixelSize()) + ";");
    // Scroll bars 6 px; the thumb's opacity rises on hover and while dragged.
    for (const char* bar : {"QScrollBar:vertical", "QScrollBar:horizontal"}) {
        rule(bar, QString(bar).endsWith("vertical") ? "width: 6px; background: transparent; margin: 0;"
                                                    : "height: 6px; background: transparent; margin: 0;");
    }
    rule("QScrollBar::handle", "background: " + cssColor(alpha(s.onSurface, 0.30)) +
                                   "; border-radius: 3px; min-height: 24px; min-width: 24px;");
    rule("QScrollBar::handle:hover", "background: " + cssColor(alpha(s.onSurface, 0.45)) + ";");
    rule("QScrollBar::handle:pressed", "background: " + cssColor(alpha(s.onSurface, 0.60)) + ";");
    rule("QScrollBar::add-line, QScrollBar::sub-line", "width: 0; height: 0; border: none; background: none;");
    rule("QScrollBar::add-page, QScrollBar::sub-page", "background: none;");
    // Buttons: radius 8, no splash; the kind is the "buttonKind" property.
    rule("QPushButton", "border-radius: 8px; padding: 8px 16px; border: none; background: transparent; color: " +
                            cssColor(s.primary) + "; font-weight: 600;");
    rule("QPushButton:hover", "background: " + cssColor(hover) + ";");
    rule("QPushButton:disabled", "color: " + cssColor(disabledFg) + ";");
    rule("QPushButton[buttonKind=\"filled\"], QPushButton[buttonKind=\"elevated\"]",
         "background: " + cssColor(filledBg) + "; color: " + cssColor(filledFg) + ";");
    rule("QPushButton[buttonKind=\"filled\"]:hover, QPushButton[buttonKind=\"elevated\"]:hover",
         "background: " + cssColor(filledBg.lighter(dark ? 115 : 110)) + ";");
    rule("QPushButton[buttonKind=\"filled\"]:disabled, QPushButton[buttonKind=\"elevated\"]:disabled",
         "background: " + cssColor(disabledBg) + "; color: " + cssColor(disabledFg) + ";");
    rule("QPushButton[buttonKind=\"outlined\"]", "border: 1px solid " + cssColor(s.outline) + ";");
    // Dialogs: radius 28 on the high container, elevation drawn as a border.
    rule("QFrame#customAlertDialog", "background: " + cssColor(s.surfaceContainerHigh) + "; border: 1px solid " +
                                         cssColor(s.outlineVariant) + "; border-radius: 28px;");
    rule("QFrame#customAlertDialog QScrollArea, QFrame#customAlertDialog QScrollArea > QWidget > QWidget",
         "background: transparent; border: none;");
    rule("QLabel[textRole=\"dialogTitle\"]", "color: " + cssColor(s.onSurface) + ";");
    rule("QLabel[textRole=\"dialogContent\"]", "color: " + cssColor(s.onSurfaceVariant) + ";");
    // Cards: radius 16 on the low container, no elevation.
    rule("QFrame[card=\"true\"]", "background: " + cssColor(s.surfaceContainerLow) + "; border-radius: 16px;");
    // Text fields: dense, outlined, radius 8.
    rule("QLineEdit", "background: transparent; border: 1px solid " + cssColor(s.outline) +
                          "; border-radius: 8px; padding: 6px 10px; color: " + cssColor(s.onSurface) + ";");
    rule("QLineEdit:focus", "border: 2px solid " + cssColor(s.primary) + "; padding: 5px 9px;");
    // Menus: radius 12 on the container, labels at 500.
    rule("QMenu", "background: " + cssColor(s.surfaceContainer) + "; border: 1px solid " + cssColor(s.outlineVariant) +
                      "; border-radius: 12px; padding: 4px 0;");
    rule("QMenu::item", "color: " + cssColor(s.onSurface) + "; padding: 8px 16px; font-weight: 500;");
    rule("QMenu::item:selected", "background: " + cssColor(hover) + ";");
    rule("QMenu::item:disabled", "color: " + cssColor(disabledFg) + ";");
    rule("QMenuBar", "background: " + cssColor(s.surfaceContainer) + ";");
    rule("QFrame[divider=\"true\"]", "background: " + cssColor(s.outlineVariant) + "; border: none;");
    return css;
}

QStyle* varnoStyle()
{
    // Process-wide like the style it wraps; the sheet of each window refers to it until the
    // QApplication ends.
    static QPointer<QStyle> style;
    if (!style) {
        style = new VarnoStyle();
        style->setParent(qApp);
    }
    return style;
}

} // namespace ui
