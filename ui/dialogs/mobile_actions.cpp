/*
 * Scales, places and wires the row of phone buttons laid over a session view. The canvas scale
 * fixes the bar's size, then the window's stored position is either filled in or pulled back on
 * screen, and only after that is the bar built around the same position object. Back, home and
 * recent apps start input-model tasks on the instance, while hide goes straight to the caller's
 * function.
 */
#include "mobile_actions.h"

#include <draggable_mobile_actions.h>
#include <draggable_positions.h>

#include <algorithm>
#include <memory>

namespace ui {

double mobileActionsScale(double canvasScale)
{
    return std::max(canvasScale * 2, kMobileActionsMinScale);
}

QPointF mobileActionsDefaultPosition(QSizeF screen, double scale)
{
    return {(screen.width() - kMobileActionsWidth * scale) / 2, screen.height() - 125 * scale};
}

QWidget* makeMobileActionsOverlayEntry(UiInstance& instance, std::function<void()> hide, FFI& session, QSizeF screen)
{
    const double scale = mobileActionsScale(session.canvasModel.scale);
    auto& position = DraggablePositions::of(instance).mobileActions;
    if (position.isInvalid()) {
        position.update(mobileActionsDefaultPosition(screen, scale));
    } else {
        position.tryAdjust(kMobileActionsWidth, kMobileActionsHeight, scale, screen);
    }
    // The buttons send through the session's input model while the session lives.
    std::weak_ptr<FFI> weak = session.inputModel.parent;
    // Each button holds only a weak reference, so a press after the session has gone does nothing.
    // The instance is held by reference and must outlive the bar.
    auto send = [&instance, weak](Task<void> (InputModel::*action)(), const char* what) {
        return [&instance, weak, action, what] {
            if (auto root = weak.lock()) {
                instance.spawn((root->inputModel.*action)(), what);
            }
        };
    };
    MobileActions actions;
    actions.back = send(&InputModel::onMobileBack, "onMobileBack");
    actions.home = send(&InputModel::onMobileHome, "onMobileHome");
    actions.recentApps = send(&InputModel::onMobileApps, "onMobileApps");
    actions.hide = std::move(hide);
    auto* bar = new DraggableMobileActions(scale, position, std::move(actions));
    bar->setObjectName("mobileActions");
    return bar;
}

} // namespace ui
