/*
 * Reports whether Caps, Num and Scroll Lock are on by querying the X server's named indicators
 * afresh at each call, or reports all three off when Qt offers no X11 display.
 */
#include "key_event.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>

namespace ui {

namespace {

struct AllOff final : LockState
{
    LockKeys current() const override { return {}; }
};

// Asked at each key: the user may toggle a lock key outside the window at any time.
class XkbIndicators final : public LockState
{
public:
    explicit XkbIndicators(Display* display)
        : m_display(display)
        , m_caps(XInternAtom(display, "Caps Lock", False))
        , m_num(XInternAtom(display, "Num Lock", False))
        , m_scroll(XInternAtom(display, "Scroll Lock", False))
    {}

    LockKeys current() const override { return {isOn(m_caps), isOn(m_num), isOn(m_scroll)}; }

private:
    bool isOn(Atom indicator) const
    {
        Bool on = False;
        // A failed query counts as off, whatever it left in the output.
        return XkbGetNamedIndicator(m_display, indicator, nullptr, &on, nullptr, nullptr) && on;
    }

    Display* m_display;
    Atom m_caps;
    Atom m_num;
    Atom m_scroll;
};

} // namespace

std::shared_ptr<LockState> systemLockState()
{
    // qGuiApp is null before the application object exists, and the X11 interface is null on other
    // platforms; both end in AllOff.
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (Display* display = x11->display()) {
            return std::make_shared<XkbIndicators>(display);
        }
    }
    return std::make_shared<AllOff>();
}

} // namespace ui
