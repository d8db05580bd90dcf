#pragma once

// A tag chip of the address book: a small rounded box with a dot and the tag's name, filled with
// the tag's colour while the name is in the chosen list. Tapping calls the handler; the chip does
// not change the list itself. "Untagged" shows translated, without a dot and never with a menu.
// A chip given a menu handler asks for its menu on a right click or a long press, at the position
// of the press.

#include <rx.h>
#include <ui_instance.h>

#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>

namespace ui {

class AddressBookTag : public QPushButton
{
public:
    static constexpr int kMargin = 4;
    static constexpr int kPaddingX = 6;
    static constexpr int kPaddingY = 2;
    static constexpr int kRadius = 4;
    static constexpr int kDot = 8;
    static constexpr int kDotGap = 4;

    AddressBookTag(UiInstance& instance, std::string name, RxList<std::string>& chosen, std::function<void()> onTap,
                   QWidget* parent = nullptr);

    const std::string& name() const { return m_name; }
    bool isChosen() const;
    bool isUntagged() const;
    // The menu of the chip, asked for with the global position of the press; ignored on "Untagged".
    void setMenuHandler(std::function<void(QPoint)> onMenu);
    bool hasMenu() const { return bool(m_onMenu); }

    // What the chip paints: the box, the dot (none on "Untagged") and the label.
    QColor tagColour() const { return m_colour; }
    QColor boxColour() const;
    QColor dotColour() const;
    QColor labelColour() const;
    QString label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void openMenu();

    UiInstance& m_instance;
    std::string m_name;
    QString m_label;
    // The list may belong to a book that goes before the chip's next rebuild.
    QPointer<RxList<std::string>> m_chosen;
    QColor m_colour;
    std::function<void(QPoint)> m_onMenu;
    // The position of the last press, where the menu opens; the chip's centre until one comes.
    QPoint m_anchor;
    QTimer m_longPress;
    bool m_longPressed = false;
};

} // namespace ui
