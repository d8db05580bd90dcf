#pragma once

// The virtual-display submenu of an installed Windows peer with one of the two display drivers:
// the own driver's four displays as check items, or the counted driver's remove / count / add
// row; then a divider and "Plug out all". The values are those read when the menu was built;
// the enabled flags follow the peer's privacy mode while the menu is open (changed()).

#include <rx.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class FFI;

struct VirtualDisplayItem
{
    enum class Kind
    {
        check,
        remove,
        count,
        add,
        divider,
        plugOutAll,
    };

    Kind kind = Kind::divider;
    std::string label;
    bool checked = false;
    bool enabled = true;
    // Check items: the new state; an empty argument is ignored.
    std::function<void(std::optional<bool>)> onChanged;
    // The buttons.
    std::function<void()> onPressed;
};

class VirtualDisplayMenu : public RxBase
{
public:
    static constexpr int kOwnDriverDisplays = 4;
    static constexpr int kMaxCountedDisplays = 4;

    // Empty when the menu does not apply.
    const std::vector<VirtualDisplayItem>& items() const { return m_items; }

private:
    friend std::shared_ptr<VirtualDisplayMenu> getVirtualDisplayMenuChildren(const std::shared_ptr<FFI>&,
                                                                             const std::string&, std::function<void()>);
    // The enabled flags from the privacy state, announced.
    void reevaluate();

    std::vector<VirtualDisplayItem> m_items;
    std::shared_ptr<Rx<std::string>> m_privacy;
    bool m_ownDriver = false;
    // Within 0..4.
    int m_count = 0;
};

bool showVirtualDisplayMenu(const FFI& root);

// `onChanged` runs after each change the menu asks of the core.
std::shared_ptr<VirtualDisplayMenu> getVirtualDisplayMenuChildren(const std::shared_ptr<FFI>& root,
                                                                  const std::string& peerId,
                                                                  std::function<void()> onChanged = {});

} // namespace ui
