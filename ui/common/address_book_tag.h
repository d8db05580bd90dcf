#pragma once

// A tag chip of the address book: the tag's name, filled with its colour while the name is in
// the chosen list. Tapping calls the handler; the chip does not change the list itself. Here
// without the action menu, which comes with the address-book panel.

#include <rx.h>

#include <QPushButton>

#include <functional>
#include <string>

namespace ui {

class AddressBookTag : public QPushButton
{
public:
    AddressBookTag(std::string name, RxList<std::string>& chosen, std::function<void()> onTap,
                   QWidget* parent = nullptr);

    const std::string& name() const { return m_name; }
    bool isChosen() const;

private:
    void restyle();

    std::string m_name;
    RxList<std::string>& m_chosen;
};

} // namespace ui
