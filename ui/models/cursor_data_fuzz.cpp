// Cursor pictures come from the peer: for any event map parseCursorData answers a picture whose
// sizes are within the limits and whose bytes fill it exactly, or none; the model takes every
// accepted one.

#include "cursor_model.h"

#include <task.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto evt = nlohmann::ordered_json::parse(text, nullptr, false);
    const auto image = ui::parseCursorData(evt);
    if (!image) {
        return 0;
    }
    if (image->width < 1 || image->height < 1 || image->width > ui::kMaxCursorEdge ||
        image->height > ui::kMaxCursorEdge ||
        image->rgba.size() != std::size_t(image->width) * std::size_t(image->height) * 4) {
        std::abort();
    }
    ui::CursorModel model;
    model.id = image->id;
    const std::string id = image->id;
    ui::TaskSet tasks;
    // Nothing in it waits: it has run when spawn returns.
    tasks.spawn(model.updateCursorData(*image));
    if (!model.cachedImages.contains(id) || !model.image) {
        std::abort();
    }
    return 0;
}
