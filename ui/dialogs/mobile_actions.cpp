#include "mobile_actions.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>

#include <algorithm>

namespace ui {

double mobileActionsScale(double canvasScale)
{
    return std::max(canvasScale * 2, kMobileActionsMinScale);
}

QPointF mobileActionsDefaultPosition(QSizeF screen, double scale)
{
    return {(screen.width() - kMobileActionsWidth * scale) / 2, screen.height() - 125 * scale};
}

double canvasScale(const FFI&)
{
    return 1.0;
}

MobileActionsTrace& mobileActionsTrace(UiInstance& instance, const FFI& session)
{
    return instance.registry().permanent<MobileActionsTrace>("mobileActions:" + session.id);
}

QWidget* makeMobileActionsOverlayEntry(UiInstance& instance, std::function<void()> hide, const FFI& session,
                                       QSizeF screen)
{
    const double scale = mobileActionsScale(canvasScale(session));
    const QPointF at = mobileActionsDefaultPosition(screen, scale);
    auto* bar = new QFrame();
    bar->setObjectName("mobileActions");
    bar->setProperty("card", true);
    bar->setGeometry(int(at.x()), int(at.y()), int(kMobileActionsWidth * scale), int(kMobileActionsHeight * scale));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    auto& trace = mobileActionsTrace(instance, session);
    for (const char* action : {"back", "home", "apps"}) {
        auto* button = new QPushButton(action, bar);
        button->setObjectName(QString("mobileAction:") + action);
        QObject::connect(button, &QPushButton::clicked, bar, [&trace, action] { trace.pressed.emplace_back(action); });
        row->addWidget(button);
    }
    auto* hideButton = new QPushButton("hide", bar);
    hideButton->setObjectName("mobileAction:hide");
    QObject::connect(hideButton, &QPushButton::clicked, bar, [hide = std::move(hide)] {
        if (hide) {
            hide();
        }
    });
    row->addWidget(hideButton);
    return bar;
}

} // namespace ui
