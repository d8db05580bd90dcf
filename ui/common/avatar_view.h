#pragma once

// A user's avatar from the API server's avatar text: an image inside a "data:image/" URI or
// fetched over http(s) through the UI's HTTP service, drawn size x size covering, in a circle
// or with the given corner radius; the fallback view for anything else and for every failure.

#include <audit_guid.h>
#include <task.h>
#include <ui_instance.h>

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

namespace ui {

// The instance's HTTP getter for avatars (the App's start-up registers one); without one, avatars
// over http show their fallback.
helpers::HttpGetter* avatarHttpGetter(UiInstance& instance);

class AvatarView : public QWidget
{
public:
    AvatarView(UiInstance& instance, const QString& avatar, QWidget* fallback, int size,
               std::optional<int> borderRadius = std::nullopt, QWidget* parent = nullptr);

    // True while the fallback shows.
    bool showsFallback() const { return m_image.isNull(); }
    const QImage& image() const { return m_image; }
    int radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setImage(QImage image);

    QWidget* m_fallback;
    QImage m_image;
    int m_radius;
    // The fetch over http(s); dropped with the view.
    std::unique_ptr<TaskSet> m_fetch;
};

AvatarView* buildAvatarWidget(UiInstance& instance, const QString& avatar, QWidget* fallback, int size,
                              std::optional<int> borderRadius = std::nullopt);

} // namespace ui
