#pragma once

// Keeps a screen region out of use while a remote session drives the mouse: over the child a
// layer that takes every pointer event (and keeps the child out of the keyboard focus) while
// the block flag is set, optionally darkened. Entering the region asks whether the mouse is
// being driven; leaving it always unblocks.

#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace ui {

// Absorbs the pointer and the keyboard focus of `child` while `block` is true.
class PreventMouseKey : public QWidget
{
public:
    PreventMouseKey(bool block, QWidget* child, QWidget* parent = nullptr);

    void setBlocked(bool block);
    bool blocked() const { return m_blocked; }
    QWidget* child() const { return m_child; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_child;
    QWidget* m_shield;
    bool m_blocked = false;
    // The focus policies the child's widgets had before a block.
    std::vector<std::pair<QPointer<QWidget>, Qt::FocusPolicy>> m_policies;
};

PreventMouseKey* preventMouseKeyBuilder(bool block, QWidget* child);

// Answers false in this build: regions with a `use` callback are never blocked.
Task<bool> varnoNeedsRemoteBlock();

// The mouse counts as driven remotely when its latest input came less than 120 ms before the
// check, as the core measures it after 120 ms.
Task<void> shouldBeBlocked(UiInstance& instance, Rx<bool>& block, std::function<void()> use = {});

class RemoteBlock : public QWidget
{
public:
    static constexpr std::int64_t kMouseWindowMs = 120;

    RemoteBlock(UiInstance& instance, Rx<bool>& block, QWidget* child, bool mask, std::function<void()> use = {},
                QWidget* parent = nullptr);

    PreventMouseKey& prevent() { return *m_prevent; }
    bool maskShown() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    UiInstance& m_instance;
    Rx<bool>& m_block;
    std::function<void()> m_use;
    PreventMouseKey* m_prevent;
    QWidget* m_mask = nullptr;
    // The pending check of the last entry; leaving (or going away) drops it unfinished.
    std::unique_ptr<TaskSet> m_check;
};

} // namespace ui
