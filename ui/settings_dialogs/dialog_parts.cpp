/*
 * Builds the widgets that settings dialogs are put together from, and the common frame with Cancel
 * beside a primary button. The builders return widgets without a parent, so the caller has to
 * place them in a layout or a dialog. The frame also has its scroll area fitted to the content;
 * that work is posted, because the content has no dialog around it while the frame is still being
 * described. After that an event filter repeats the fit when the content asks for a new layout.
 */
#include "dialog_parts.h"

#include <icon_glyph.h>
#include <theme.h>
#include <translate_options.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>

namespace ui {

namespace {

constexpr int kGlyphSize = 24;
constexpr int kDialogWidth = 500;
// The frame's own limit of its content's height.
constexpr int kMaxContentHeight = 480;

// Keeps the frame's scroll area as tall as its content wants, up to the frame's limit, each time
// the content lays itself out again.
class ContentFit : public QObject
{
public:
    explicit ContentFit(QScrollArea* scroll)
        : QObject(scroll)
        , m_scroll(scroll)
    {}

    // Wrapped text changes height with its width, so the height is taken at the viewport's real
    // width, or from the size hint while that width is still 0. The minimum only grows: content
    // wanting 300, then 330, then 300 again leaves it at 330, and content wanting 700 stops at
    // 480.
    static void fit(QScrollArea* scroll)
    {
        QWidget* box = scroll->widget();
        const int width = scroll->viewport()->width();
        const int height =
            box->hasHeightForWidth() && width > 0 ? box->heightForWidth(width) : box->sizeHint().height();
        scroll->setMinimumHeight(std::max(scroll->minimumHeight(), std::min(kMaxContentHeight, height)));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            fit(m_scroll);
        }
        // The base class lets the event through, so the content still does its own layout.
        return QObject::eventFilter(watched, event);
    }

private:
    QScrollArea* m_scroll;
};

} // namespace

QWidget* column(QVBoxLayout*& layout)
{
    auto* content = new QWidget;
    layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return content;
}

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
    // An empty range puts the bar in Qt's busy mode, which shows movement instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    bar->setVisible(visible);
    return bar;
}

void fitDialogToContent(UiInstance& instance, QWidget* inside)
{
    QPointer<QWidget> guard(inside);
    // The content may be deleted before the task runs, so the task holds a guarded pointer and
    // does nothing once that is null.
    instance.scheduler().post([guard] {
        QWidget* w = guard;
        while (w && !(qobject_cast<QScrollArea*>(w) && w->objectName() == "dialogContentScroll")) {
            w = w->parentWidget();
        }
        auto* scroll = static_cast<QScrollArea*>(w);
        if (!scroll || !scroll->widget() || scroll->property("fitsContent").toBool()) {
            return;
        }
        // The mark keeps a second call for the same dialog from installing another filter.
        scroll->setProperty("fitsContent", true);
        scroll->widget()->installEventFilter(new ContentFit(scroll));
        ContentFit::fit(scroll);
    });
}

AlertDialogSpec cancelAndPrimary(UiInstance& instance, DialogContext<bool>& context, QWidget* content, QWidget* primary)
{
    AlertDialogSpec spec;
    // Captures a copy of the context, because the button and the cancel handler run after the
    // caller's reference may be gone.
    auto close = [context]() mutable { context.close(); };
    spec.content = content;
    spec.contentBoxConstraints = BoxConstraints::exactly(kDialogWidth);
    spec.actions = {dialogButton(instance, "Cancel", close, DialogButtonOptions::outline()), primary};
    spec.onCancel = close;
    fitDialogToContent(instance, content);
    return spec;
}

QToolButton* glyphButton(UiInstance& instance, char32_t glyph, const std::string& toolTip,
                         std::function<void()> onPressed)
{
    auto* button = new QToolButton;
    // The name uses the untranslated key, so the button can be found in any language.
    button->setObjectName(QString::fromStdString("glyphButton:" + toolTip));
    button->setToolTip(QString::fromStdString(translate(instance, toolTip)));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(kGlyphSize + 12, kGlyphSize + 12);
    IconGlyph::applyFont(*button, kGlyphSize, MyTheme::current(instance).scheme.onSurfaceVariant);
    button->setText(IconGlyph::text(glyph));
    QObject::connect(button, &QToolButton::clicked, button, [onPressed = std::move(onPressed)] { onPressed(); });
    return button;
}

} // namespace ui
