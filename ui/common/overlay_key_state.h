#pragma once

// Which overlay a dialog manager shows its dialogs in: the page's own overlay while it lives,
// else the window's root overlay, else none.

#include "overlay_host.h"

#include <ui_instance.h>

#include <QPointer>

namespace ui {

class OverlayKeyState
{
public:
    explicit OverlayKeyState(UiInstance& instance)
        : m_instance(instance)
    {}
    virtual ~OverlayKeyState() = default;

    // Binds the page's overlay (its "key"); null unbinds it.
    void bind(OverlayHost* pageOverlay) { m_key = pageOverlay; }
    OverlayHost* key() const { return m_key; }
    OverlayHost* state() const { return m_key ? m_key.data() : rootOverlay(m_instance); }

private:
    UiInstance& m_instance;
    QPointer<OverlayHost> m_key;
};

} // namespace ui
