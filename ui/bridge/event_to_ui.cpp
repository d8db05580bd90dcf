/*
 * Builds the text form and the hash of a stream item that is an event, an RGBA frame or a texture.
 * Both methods try the first two alternatives through the pointer accessors and take what remains
 * as a texture.
 */
#include "event_to_ui.h"

namespace bridge {

namespace {

std::size_t combine(std::size_t seed, std::size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace

std::string EventToUI::toString() const
{
    if (const auto* e = asEvent()) {
        return "EventToUI.event(field0: " + e->field0 + ")";
    }
    if (const auto* r = asRgba()) {
        return "EventToUI.rgba(field0: " + std::to_string(r->field0) + ")";
    }
    const auto& t = std::get<EventToUI_Texture>(m_value);
    return "EventToUI.texture(field0: " + std::to_string(t.field0) + ", field1: " + (t.field1 ? "true" : "false") + ")";
}

std::size_t EventToUI::hash() const
{
    // The alternative's index seeds the hash, so rgba(1) and texture(1, false), which carry the
    // same number, start from 1 and 2.
    const std::size_t variant = m_value.index();
    if (const auto* e = asEvent()) {
        return combine(variant, std::hash<std::string>{}(e->field0));
    }
    if (const auto* r = asRgba()) {
        return combine(variant, std::hash<std::int32_t>{}(r->field0));
    }
    const auto& t = std::get<EventToUI_Texture>(m_value);
    return combine(combine(variant, std::hash<std::int32_t>{}(t.field0)), std::hash<bool>{}(t.field1));
}

} // namespace bridge
