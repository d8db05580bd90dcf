#pragma once

// A tab's right-click menu: wraps the tab's label row (its own, which the tab fills: a row made
// apart and moved in would be styled a second time), and a mouse press whose pressed buttons
// are exactly the right button opens a QMenu (at least 220 wide, with popup(), never exec()) at
// the press position, after can-open said yes and the entries were rebuilt. Any other press
// goes on to the row.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace ui {

struct TabMenuEntry
{
    std::string label;
    std::function<void()> onTap;
    bool enabled = true;
    // A divider; label and action are unused.
    bool divider = false;
};

class SessionTabMenu : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 220;

    SessionTabMenu(std::function<bool()> canOpen, std::function<std::vector<TabMenuEntry>()> itemsBuilder,
                   QWidget* parent = nullptr);

    QWidget* labelRow() const { return m_labelRow; }
    // Made at the first use: most tabs never open theirs.
    QMenu& menu();
    // The entries of the last opening; none before the first.
    const std::vector<TabMenuEntry>& entries() const { return m_entries; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open(QPoint local);

    std::function<bool()> m_canOpen;
    std::function<std::vector<TabMenuEntry>()> m_itemsBuilder;
    QWidget* m_labelRow;
    QMenu* m_menu = nullptr;
    std::vector<TabMenuEntry> m_entries;
};

} // namespace ui
