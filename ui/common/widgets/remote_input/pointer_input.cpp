/*
 * Connects the pointer regions to a live session. Pointer calls are passed on unchanged to the
 * session's InputModel, while the view-only flag and its change notifier both come from ffiModel.
 */
#include "pointer_input.h"

#include <ffi.h>

namespace ui::remote_input {
namespace {

class SessionPointerInput final : public PointerInput
{
public:
    // Only a reference is kept, so the root has to outlive this object.
    explicit SessionPointerInput(FFI& root)
        : m_root(root)
    {}

    void onPointDownImage(const PointerEvent& event) override { input().onPointDownImage(event); }
    void onPointMoveImage(const PointerEvent& event) override { input().onPointMoveImage(event); }
    void onPointUpImage(const PointerEvent& event) override { input().onPointUpImage(event); }
    void onPointHoverImage(const PointerEvent& event) override { input().onPointHoverImage(event); }
    void onPointerSignalImage(const ScrollSignal& signal) override { input().onPointerSignalImage(signal); }
    void onPointerPanZoomStart(const PanZoomStart& event) override { input().onPointerPanZoomStart(event); }
    void onPointerPanZoomUpdate(const PanZoomUpdate& event) override { input().onPointerPanZoomUpdate(event); }
    void onPointerPanZoomEnd(const PanZoomEnd& event) override { input().onPointerPanZoomEnd(event); }
    void handlePointerDevicePos(const std::string& kind, bool isMove, const std::string& type, double x,
                                double y) override
    {
        input().handlePointerDevicePos(kind, isMove, type, x, y);
    }
    bool viewOnly() const override { return m_root.ffiModel.viewOnly; }
    // The notifier is the whole model, not the flag alone, so a listener learns nothing from the
    // signal itself and has to read viewOnly() again.
    RxBase* viewOnlyChanges() override { return &m_root.ffiModel; }

private:
    InputModel& input() { return m_root.inputModel; }

    FFI& m_root;
};

} // namespace

std::unique_ptr<PointerInput> sessionPointerInput(FFI& root)
{
    return std::make_unique<SessionPointerInput>(root);
}

} // namespace ui::remote_input
