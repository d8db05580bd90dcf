/*
 * Finds, decodes and draws the pictures compiled in under ":/assets/". For the logo, a loader
 * tells a missing asset from a failed read, the resolver walks the candidates with it, and the
 * widget remembers the resolved path per brightness and goes back to it when the palette changes.
 * The icons take a shorter way: a fixed-size widget that paints either a decoded image or an SVG.
 */
#include "shared_assets.h"

#include <algorithm>

#include <ui_log.h>

#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace ui {

namespace {

constexpr int kLogoWidth = 300;
constexpr int kLogoHeight = 60;
constexpr int kLogoMargin = 12;

// Draws an image (PNG) or a vector image (SVG) fitted into its square.
class AssetImage final : public QWidget
{
public:
    AssetImage(QImage image, int size, QWidget* parent)
        : QWidget(parent)
        , m_image(std::move(image))
    {
        setFixedSize(size, size);
    }
    AssetImage(const QString& svgPath, int size, QWidget* parent)
        : QWidget(parent)
        , m_svg(new QSvgRenderer(svgPath, this))
    {
        setFixedSize(size, size);
        // The path serves as the object name, which lets the picture be told from outside.
        setObjectName(svgPath);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Both kinds are stretched over the whole square, whatever their own proportions.
        if (m_svg) {
            m_svg->render(&painter, rect());
        } else if (!m_image.isNull()) {
            painter.drawImage(rect(), m_image);
        }
    }

private:
    QImage m_image;
    QSvgRenderer* m_svg = nullptr;
};

} // namespace

AssetLoader resourceAssetLoader()
{
    return [](const QString& path) -> std::variant<std::optional<QByteArray>, AssetError> {
        QFile file(QStringLiteral(":/") + path);
        if (!file.exists()) {
            // A missing file is an empty optional and not an error, which lets the resolver go on
            // to the next candidate.
            return std::optional<QByteArray>();
        }
        if (!file.open(QIODevice::ReadOnly)) {
            return AssetError{file.errorString()};
        }
        return std::optional<QByteArray>(file.readAll());
    };
}

QStringList logoAssetCandidatesForBrightness(bool dark)
{
    return {dark ? QStringLiteral("assets/logo_dark.png") : QStringLiteral("assets/logo_light.png"),
            QStringLiteral("assets/logo.png")};
}

std::variant<std::optional<QString>, AssetError> resolveLogoAsset(bool dark, const AssetLoader& load)
{
    for (const QString& candidate : logoAssetCandidatesForBrightness(dark)) {
        auto loaded = load(candidate);
        if (auto* error = std::get_if<AssetError>(&loaded)) {
            return *error;
        }
        if (std::get<std::optional<QByteArray>>(loaded)) {
            return std::optional<QString>(candidate);
        }
    }
    return std::optional<QString>();
}

Logo::Logo(QWidget* parent, AssetLoader load)
    : QWidget(parent)
    , m_load(std::move(load))
{
    // At most its full size; a narrower column gets a smaller logo.
    setMaximumWidth(kLogoWidth + 2 * kLogoMargin);
    // 72 high: 60 for the picture and 12 above it, with nothing below.
    setFixedHeight(kLogoHeight + kLogoMargin);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    refresh();
}

void Logo::refresh()
{
    // The window colour decides, not the theme mode: a lightness under 128 of 255 counts as dark.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    // The outer optional says whether the lookup was made, the inner one whether it found an
    // asset, so a missing logo is remembered as well.
    auto& cached = m_cache[dark ? 1 : 0];
    if (!cached) {
        auto resolved = resolveLogoAsset(dark, m_load);
        if (auto* error = std::get_if<AssetError>(&resolved)) {
            log::warn("logo", ("failed to load the logo: " + error->message).toStdString());
            // Stored as "looked up, nothing found", so a failure is logged once per brightness and
            // not on every palette change.
            cached.emplace();
        } else {
            cached = std::get<std::optional<QString>>(resolved);
        }
    }
    m_shown = *cached;
    m_image = QImage();
    // The cache holds the path and not the bytes, so each refresh reads and decodes the picture
    // again.
    if (m_shown) {
        if (auto loaded = m_load(*m_shown); auto* bytes = std::get_if<std::optional<QByteArray>>(&loaded)) {
            // An image that fails to decode leaves an empty box.
            m_image = QImage::fromData(bytes->value_or(QByteArray()));
        }
    }
    // A hidden logo gives up its space in a layout.
    setVisible(m_shown.has_value());
    update();
}

void Logo::paintEvent(QPaintEvent*)
{
    if (m_image.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A width of 224 leaves a room of 200, where a 600 x 120 picture becomes 200 x 40. At the full
    // 324 the room is 300, and a 120 x 120 picture becomes 60 x 60 at x = 12 + 120 = 132, centred.
    const int room = std::max(0, std::min(kLogoWidth, width() - 2 * kLogoMargin));
    const QSize fitted = m_image.size().scaled(room, kLogoHeight, Qt::KeepAspectRatio);
    const QRect box(kLogoMargin + (room - fitted.width()) / 2, kLogoMargin, fitted.width(), fitted.height());
    painter.drawImage(box, m_image);
}

void Logo::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        refresh();
    }
    QWidget::changeEvent(event);
}

QWidget* loadIcon(int size, QWidget* parent)
{
    // Decoding decides, not mere existence: a PNG that is there but cannot be decoded also leads
    // to the SVG.
    const QImage png(QStringLiteral(":/assets/icon.png"));
    if (!png.isNull()) {
        return new AssetImage(png, size, parent);
    }
    return new AssetImage(QStringLiteral(":/assets/icon.svg"), size, parent);
}

QString platformImageAsset(const QString& platform)
{
    if (platform.isEmpty()) {
        return {};
    }
    // The comparison is exact, so "mac os" and "iOS" both get the "win" picture.
    const char* name = platform == QLatin1String("Mac OS")    ? "mac"
                       : platform == QLatin1String("Linux")   ? "linux"
                       : platform == QLatin1String("Android") ? "android"
                                                              : "win";
    return QStringLiteral("assets/%1.svg").arg(QLatin1String(name));
}

QWidget* getPlatformImage(const QString& platform, int size, QWidget* parent)
{
    const QString asset = platformImageAsset(platform);
    if (asset.isEmpty()) {
        auto* box = new QWidget(parent);
        box->setFixedSize(size, size);
        return box;
    }
    return new AssetImage(QStringLiteral(":/") + asset, size, parent);
}

} // namespace ui
