#include "address_book_tag.h"

#include "text_helpers.h"
#include "theme_style.h"

#include <algorithm>

namespace ui {

AddressBookTag::AddressBookTag(std::string name, RxList<std::string>& chosen, std::function<void()> onTap,
                               QWidget* parent)
    : QPushButton(QString::fromStdString(name), parent)
    , m_name(std::move(name))
    , m_chosen(chosen)
{
    setObjectName(QString::fromStdString("addressBookTag:" + m_name));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) {
            onTap();
        }
    });
    connect(&m_chosen, &RxBase::changed, this, [this] { restyle(); });
    restyle();
}

bool AddressBookTag::isChosen() const
{
    const auto& names = m_chosen.get();
    return std::find(names.begin(), names.end(), m_name) != names.end();
}

void AddressBookTag::restyle()
{
    const QColor colour = str2color2(QString::fromStdString(m_name));
    const QString common = "QPushButton { border-radius: 6px; padding: 4px 10px; font-weight: 500; ";
    setStyleSheet(isChosen() ? common + "background: " + cssColor(colour) + "; color: white; border: none; }"
                             : common + "background: transparent; color: " + cssColor(colour) + "; border: 1px solid " +
                                   cssColor(colour) + "; }");
}

} // namespace ui
