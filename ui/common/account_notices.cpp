/*
 * Builds two small pieces of interface: an error banner with a close button, and a "powered by"
 * line that opens a web page. The banner watches two Rx states, the error key and a hide flag;
 * refresh() derives its text and visibility from them, and restyle() its colours from the theme.
 * changeEvent() repeats the matching half when the language or palette changes. Both pieces use
 * Clickable, a label that calls back on a left click.
 */
#include "account_notices.h"

#include "icon_glyph.h"
#include "palette_roles.h"
#include "theme.h"
#include "translate_options.h"
#include "url_opener.h"

#include <icon_set.h>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace ui {

namespace {

QString translated(UiInstance& instance, const std::string& key)
{
    return QString::fromStdString(translate(instance, key));
}

// Runs its callback on a click.
class Clickable final : public QLabel
{
public:
    explicit Clickable(std::function<void()> onClick)
        : m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The button must come up inside the label, so dragging off it before letting go cancels
        // the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_onClick();
        }
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

QString poweredByUrl()
{
    // QStringLiteral needs a string literal at compile time, so the macro must expand to one.
    return QStringLiteral(VARNO_POWERED_BY_URL);
}

ErrorBanner::ErrorBanner(UiInstance& instance, std::function<void()> onClose, Rx<std::string>& error, Rx<bool>& hide,
                         QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_error(&error)
    , m_hide(&hide)
    , m_text(new QLabel)
    , m_box(new QWidget)
    , m_close(new Clickable(std::move(onClose)))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 14);
    m_box->setObjectName("errorBanner");
    auto* row = new QHBoxLayout(m_box);
    row->setContentsMargins(0, 0, 0, 0);
    // The glyph centred in a square 4 px larger on every side: its margin.
    auto* info = IconGlyph::label(icons::kInfo, 16, QColor(0xF9, 0x51, 0x51));
    info->setFixedSize(24, 24);
    row->addWidget(info);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_text->setWordWrap(true);
    m_text->setContentsMargins(0, 2, 0, 2);
    row->addWidget(m_text, 1);
    m_close->setText(IconGlyph::text(icons::kClose));
    m_close->setContentsMargins(5, 0, 5, 0);
    row->addWidget(m_close);
    outer->addWidget(m_box, 0, Qt::AlignHCenter);
    restyle();
    // With this as the context object, the connection ends when either the state or the banner is
    // destroyed.
    connect(&error, &RxBase::changed, this, [this] { refresh(); });
    connect(&hide, &RxBase::changed, this, [this] { refresh(); });
    // The signals report later changes, so the first text and visibility must be set here.
    refresh();
}

// Reads both states afresh on each call, so it does not matter which one changed. The banner shows
// when the hide flag is false and the error is not empty; an error that arrives while hidden still
// updates the text.
void ErrorBanner::refresh()
{
    // The states belong to a model that may go before the view.
    if (!m_error || !m_hide) {
        hide();
        return;
    }
    const QString text = translated(m_instance, m_error->get());
    m_text->setText(text);
    m_text->setToolTip(text);
    setVisible(!m_hide->get() && !m_error->get().empty());
}

void ErrorBanner::restyle()
{
    roles::setBackground(*m_box, MyTheme::color(m_instance).errorBannerBg);
    IconGlyph::applyFont(*m_close, 16, roles::onSurface(*this));
}

void ErrorBanner::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The error state holds a translation key, not finished text, so translating it again is
        // enough.
        refresh();
    } else if (event->type() == QEvent::PaletteChange) {
        restyle();
    }
    QWidget::changeEvent(event);
}

// The banner has no parent yet; the caller must put it in a layout or delete it.
ErrorBanner* buildErrorBanner(UiInstance& instance, std::function<void()> onClose, Rx<std::string>& error,
                              Rx<bool>& hide)
{
    return new ErrorBanner(instance, std::move(onClose), error, hide);
}

QWidget* loadPowered(UiInstance& instance)
{
    if (buildinOption(instance, "hide-powered-by-me") == "Y") {
        // An empty widget instead of null, so callers can add the result to a layout without a
        // check.
        return new QWidget;
    }
    // The instance is captured by reference and used at click time, so it must outlive the line.
    auto* line = new Clickable([&instance] { urlOpener(instance).open(poweredByUrl().toStdString()); });
    line->setObjectName("poweredBy");
    line->setText(translated(instance, "powered_by_me"));
    QFont f = MyTheme::current(instance).text.bodySmall;
    // Replaces the size from the theme's small body font and keeps its other properties.
    f.setPixelSize(9);
    f.setUnderline(true);
    line->setFont(f);
    line->setContentsMargins(0, 6, 0, 0);
    auto* opacity = new QGraphicsOpacityEffect(line);
    opacity->setOpacity(0.5);
    // The label takes ownership of the effect, which draws it at half opacity.
    line->setGraphicsEffect(opacity);
    return line;
}

} // namespace ui
