#pragma once

// A session stream item: a JSON event, a ready RGBA frame of a display, or a display's frames
// moving to a texture. Immutable values with equality, hash and text form.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace bridge {

struct EventToUI_Event
{
    std::string field0;

    friend bool operator==(const EventToUI_Event&, const EventToUI_Event&) = default;
};

struct EventToUI_Rgba
{
    std::int32_t field0 = 0;

    friend bool operator==(const EventToUI_Rgba&, const EventToUI_Rgba&) = default;
};

struct EventToUI_Texture
{
    std::int32_t field0 = 0;
    bool field1 = false;

    friend bool operator==(const EventToUI_Texture&, const EventToUI_Texture&) = default;
};

class EventToUI
{
public:
    using Variant = std::variant<EventToUI_Event, EventToUI_Rgba, EventToUI_Texture>;

    static EventToUI event(std::string field0) { return EventToUI{EventToUI_Event{std::move(field0)}}; }
    static EventToUI rgba(std::int32_t field0) { return EventToUI{EventToUI_Rgba{field0}}; }
    static EventToUI texture(std::int32_t field0, bool field1) { return EventToUI{EventToUI_Texture{field0, field1}}; }

    const Variant& variant() const { return m_value; }
    const EventToUI_Event* asEvent() const { return std::get_if<EventToUI_Event>(&m_value); }
    const EventToUI_Rgba* asRgba() const { return std::get_if<EventToUI_Rgba>(&m_value); }
    const EventToUI_Texture* asTexture() const { return std::get_if<EventToUI_Texture>(&m_value); }

    // "EventToUI.event(field0: …)", "EventToUI.rgba(field0: 1)", "EventToUI.texture(field0: 1, field1: false)".
    std::string toString() const;
    std::size_t hash() const;

    friend bool operator==(const EventToUI&, const EventToUI&) = default;

private:
    explicit EventToUI(Variant value)
        : m_value(std::move(value))
    {}

    Variant m_value;
};

} // namespace bridge

template <>
struct std::hash<bridge::EventToUI>
{
    std::size_t operator()(const bridge::EventToUI& item) const { return item.hash(); }
};
