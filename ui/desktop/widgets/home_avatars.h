#pragma once

// The round pictures of the home page: the account's initial (or a person icon), and a peer's
// platform with its online dot.

#include <ui_instance.h>

#include <QColor>
#include <QWidget>

class QPainter;

namespace ui {

// A circle of `size` with the name's first character upper-cased; a person icon of 0.75 x size
// when the name is empty.
class VarnoAccountAvatar : public QWidget
{
public:
    VarnoAccountAvatar(UiInstance& instance, const QString& name, int size, QWidget* parent = nullptr);
    void setName(const QString& name);
    // What it draws: the initial, or empty for the person icon.
    QString initial() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UiInstance& m_instance;
    QString m_name;
    int m_size;
};

// The online dot's green: 0xFF5CC48C in dark mode, 0xFF1E7F4F in light mode.
QColor onlineDotColor(bool dark);

// The platform's picture ("assets/mac.svg"), empty for the generic device icon.
QString platformPictureAsset(const QString& platform);

// The platform avatar drawn into `rect` (40 x 40), for list rows painted without widgets.
void paintPlatformAvatar(QPainter& painter, const QRectF& rect, UiInstance& instance, const QString& platform,
                         bool online, const QColor& ring);

// 40 x 40: the platform's picture on a secondary-container circle, a status dot bottom right.
class VarnoPlatformAvatar : public QWidget
{
public:
    VarnoPlatformAvatar(UiInstance& instance, const QString& platform, bool online, QColor ringColor,
                        QWidget* parent = nullptr);
    void setOnline(bool online);
    void setRingColor(QColor ring);

    // The picture's resource ("assets/mac.svg"), empty for the generic device icon.
    QString pictureAsset() const;
    QColor dotColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UiInstance& m_instance;
    QString m_platform;
    bool m_online;
    QColor m_ring;
};

} // namespace ui
