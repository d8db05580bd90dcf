#pragma once

// The product's own pictures (compiled-in resources under ":/assets/"): the logo per
// brightness, the icon, the platform icons of peers and the drive picture of the file manager.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

namespace ui {

// A lookup that failed for another reason than a missing asset.
struct AssetError
{
    QString message;
};

// The bytes of an asset; none when it is missing.
using AssetLoader = std::function<std::variant<std::optional<QByteArray>, AssetError>(const QString& path)>;
// Reads ":/" + path; an existing resource that cannot be read is an error.
AssetLoader resourceAssetLoader();

// "assets/logo_dark.png" then "assets/logo.png" when dark, "assets/logo_light.png" then
// "assets/logo.png" when light.
QStringList logoAssetCandidatesForBrightness(bool dark);
// The first candidate that loads; missing ones are skipped, any other error is passed on.
std::variant<std::optional<QString>, AssetError> resolveLogoAsset(bool dark,
                                                                  const AssetLoader& load = resourceAssetLoader());

// The logo for the window's brightness, fitted into 300 x 60 (narrower when its column is) with
// 12 of margin at the left, right and top; nothing while none exists. The lookup is made once per
// brightness.
class Logo : public QWidget
{
public:
    explicit Logo(QWidget* parent = nullptr, AssetLoader load = resourceAssetLoader());

    QSize sizeHint() const override { return maximumSize(); }

    // The asset shown now, none when nothing is.
    std::optional<QString> shownAsset() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    AssetLoader m_load;
    std::optional<std::optional<QString>> m_cache[2];
    std::optional<QString> m_shown;
    QImage m_image;
};

// "assets/icon.png" at size x size, else "assets/icon.svg".
QWidget* loadIcon(int size, QWidget* parent = nullptr);
// "assets/" + "mac", "linux", "android" or "win" (anything else) + ".svg"; an empty box for an
// empty platform text.
QString platformImageAsset(const QString& platform);
QWidget* getPlatformImage(const QString& platform, int size = 50, QWidget* parent = nullptr);

// The 200 x 200 drive picture, decoded once.
const QImage& iconHardDrive();

} // namespace ui
