#pragma once

// A menu entry with a pencil at its end, as the OS-password entry has: a widget row whose own
// press resends the pointer position and runs the entry's action; the pencil's press runs its
// own action first, then the entry's, which sees what the pencil set, and closes the menu.

#include <toolbar_menu_entries.h>

#include <functional>

namespace ui {

class PencilMenuRow : public ToolbarMenuChild
{
public:
    PencilMenuRow(QString label, std::function<void()> onPressed, std::function<void()> onPencil)
        : m_label(std::move(label))
        , m_onPressed(std::move(onPressed))
        , m_onPencil(std::move(onPencil))
    {}
    void addTo(ToolbarMenuBuild& build) const override;

private:
    QString m_label;
    std::function<void()> m_onPressed;
    std::function<void()> m_onPencil;
};

} // namespace ui
