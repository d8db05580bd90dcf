#pragma once

// The entries of the remote toolbar's cascading QMenus, and the one rule they share for the remote
// pointer: every hover over an entry stores the pointer's global position as the session's last
// pointer position, and an entry that closes the menu first resends that position to the peer
// (the dismiss step), since the peer saw the pointer last where it left the remote image.

#include <ffi.h>

#include <QIcon>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QActionGroup;
class QMenu;

namespace ui {

// What one fill of a menu adds to: the menu, its session, the owner of everything this fill made
// (dropped at the next fill) and the radio group of the run of radio entries under way.
struct ToolbarMenuBuild
{
    QMenu& menu;
    FFI& ffi;
    QObject& generation;
    QActionGroup* radioGroup = nullptr;
};

class ToolbarMenuChild
{
public:
    virtual ~ToolbarMenuChild() = default;
    virtual void addTo(ToolbarMenuBuild& build) const = 0;
};

using ToolbarMenuChildren = std::vector<std::unique_ptr<ToolbarMenuChild>>;

// Replaces what an earlier fill put into `menu` with `children`, and tracks the pointer over them.
void fillToolbarMenu(QMenu& menu, FFI& ffi, const ToolbarMenuChildren& children);
// Every hover over an entry of `menu` (its active entry changing, the pointer moving over it)
// stores QCursor::pos() as the session's last pointer position.
void buildPointerTrackWidget(QMenu& menu, FFI& ffi);
// Resends the last pointer position to the peer.
void menuDismissCallback(FFI& ffi);

// A nested submenu.
class SubmenuButton : public ToolbarMenuChild
{
public:
    SubmenuButton(QString label, ToolbarMenuChildren children)
        : m_label(std::move(label))
        , m_children(std::move(children))
    {}
    void addTo(ToolbarMenuBuild& build) const override;

private:
    QString m_label;
    ToolbarMenuChildren m_children;
};

// A check-box entry. Without a handler it is disabled; with one, a change first resends the
// pointer position, then hands the new value to the handler.
class CkbMenuButton : public ToolbarMenuChild
{
public:
    CkbMenuButton(std::optional<bool> value, std::function<void(bool)> onChanged, QString label)
        : m_value(value)
        , m_onChanged(std::move(onChanged))
        , m_label(std::move(label))
    {}
    void addTo(ToolbarMenuBuild& build) const override;

private:
    std::optional<bool> m_value;
    std::function<void(bool)> m_onChanged;
    QString m_label;
};

// The radio entry behind RdoMenuButton, for any value type: selected, what choosing it does (none
// disables it), and whether choosing it closes the menu. One that keeps the menu open is a widget
// entry that takes the click, and resends no pointer position.
void addRadioEntry(ToolbarMenuBuild& build, const QString& label, bool selected, std::function<void()> choose,
                   bool closeOnActivate);

template <class T>
class RdoMenuButton : public ToolbarMenuChild
{
public:
    RdoMenuButton(T value, T groupValue, std::function<void(const T&)> onChanged, QString label,
                  bool closeOnActivate = true)
        : m_value(std::move(value))
        , m_groupValue(std::move(groupValue))
        , m_onChanged(std::move(onChanged))
        , m_label(std::move(label))
        , m_closeOnActivate(closeOnActivate)
    {}
    void addTo(ToolbarMenuBuild& build) const override
    {
        std::function<void()> choose;
        if (m_onChanged) {
            choose = [onChanged = m_onChanged, value = m_value] { onChanged(value); };
        }
        addRadioEntry(build, m_label, m_value == m_groupValue, std::move(choose), m_closeOnActivate);
    }

private:
    T m_value;
    T m_groupValue;
    std::function<void(const T&)> m_onChanged;
    QString m_label;
    bool m_closeOnActivate;
};

// A plain menu item. Without onPressed it is disabled and touches nothing; otherwise a press first
// resends the pointer position, then runs onPressed.
class ToolbarMenuItemButton : public ToolbarMenuChild
{
public:
    ToolbarMenuItemButton(QString label, std::function<void()> onPressed, QIcon trailingIcon = {})
        : m_label(std::move(label))
        , m_onPressed(std::move(onPressed))
        , m_trailingIcon(std::move(trailingIcon))
    {}
    void addTo(ToolbarMenuBuild& build) const override;

private:
    QString m_label;
    std::function<void()> m_onPressed;
    QIcon m_trailingIcon;
};

class ToolbarMenuDivider : public ToolbarMenuChild
{
public:
    void addTo(ToolbarMenuBuild& build) const override;
};

// A row that keeps the menu open (a slider, say): a widget entry whose widget takes the clicks.
class ToolbarMenuWidgetRow : public ToolbarMenuChild
{
public:
    explicit ToolbarMenuWidgetRow(std::function<QWidget*()> makeWidget)
        : m_makeWidget(std::move(makeWidget))
    {}
    void addTo(ToolbarMenuBuild& build) const override;

private:
    std::function<QWidget*()> m_makeWidget;
};

} // namespace ui
