/*
 * Shows the fallback widget until an image is at hand, then hides it and paints the image itself.
 * The constructor decodes embedded data at once, while an http(s) address starts a task that calls
 * setImage() later, so the view is usable in the meantime. Both ways end in setImage(), and a
 * failure simply never reaches it.
 */
#include "avatar_view.h"

#include "avatar_source.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace ui {

helpers::HttpGetter* avatarHttpGetter(UiInstance& instance)
{
    return instance.registry().find<helpers::HttpGetter>().get();
}

// Without a given radius half the size is used: 40 gives 20, which makes the clip a circle.
AvatarView::AvatarView(UiInstance& instance, const QString& avatar, QWidget* fallback, int size,
                       std::optional<int> borderRadius, QWidget* parent)
    : QWidget(parent)
    , m_fallback(fallback)
    , m_radius(borderRadius.value_or(size / 2))
{
    setFixedSize(size, size);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A child is painted over its parent, so the fallback covers the picture until setImage()
    // hides it.
    layout->addWidget(m_fallback);
    const QString text = avatar.trimmed();
    switch (avatarKind(text)) {
    case AvatarKind::data:
        if (auto image = decodeAvatarData(text)) {
            setImage(std::move(*image));
        }
        break;
    case AvatarKind::http:
        if (auto* http = avatarHttpGetter(instance)) {
            m_fetch = std::make_unique<TaskSet>();
            // The lambda captures nothing and takes all it needs as parameters. These live in the
            // coroutine's frame, while captures would die with the temporary lambda at the end of
            // this statement, before the reply arrives.
            m_fetch->spawn(
                [](UiInstance& i, helpers::HttpGetter& getter, std::string url, AvatarView* view) -> Task<void> {
                    const auto answer = co_await awaitReply(i.scheduler(), getter.get(std::move(url), {}));
                    // No reply, a status outside 200 to 299 or an undecodable body leaves the
                    // fallback in place.
                    if (answer && answer.value().status >= 200 && answer.value().status < 300) {
                        if (auto image = decodeAvatarBytes(QByteArray::fromStdString(answer.value().body))) {
                            view->setImage(std::move(*image));
                        }
                    }
                }(instance, *http, text.toStdString(), this),
                "avatar");
        }
        break;
    case AvatarKind::fallback:
        break;
    }
}

void AvatarView::setImage(QImage image)
{
    m_image = std::move(image);
    m_fallback->setVisible(m_image.isNull());
    update();
}

void AvatarView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.setClipPath(clip);
    // Covering: the image scaled to fill, centred, its overflow cut.
    const QSize covered = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    // For a 200 x 100 image in a 40 x 40 view the covering size is 80 x 40 and the left edge is
    // -20, so 20 pixels are cut on each side.
    const QRect target((width() - covered.width()) / 2, (height() - covered.height()) / 2, covered.width(),
                       covered.height());
    painter.drawImage(target, m_image);
}

AvatarView* buildAvatarWidget(UiInstance& instance, const QString& avatar, QWidget* fallback, int size,
                              std::optional<int> borderRadius)
{
    // Created without a parent: the caller has to place it in a widget or delete it.
    return new AvatarView(instance, avatar, fallback, size, borderRadius);
}

} // namespace ui
