/*
 * Blocks a region's child by laying an event-eating layer over it and taking its focus policies
 * away. When the pointer enters, a task compares the core's mouse time with the time of entry and
 * writes the shared flag; the flag's change signal then drives both the block and the mask.
 * Leaving drops the task first and clears the flag after it.
 */
#include "remote_block.h"

#include <platform_ffi.h>

#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace ui {

namespace {

// Takes every pointer event over the region.
class Shield final : public QWidget
{
public:
    explicit Shield(QWidget* parent)
        : QWidget(parent)
    {
        // With no background of its own the layer leaves the child visible.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    bool event(QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            // Accepting keeps Qt from offering the event to the parent widgets next.
            e->accept();
            return true;
        default:
            return QWidget::event(e);
        }
    }
};

} // namespace

PreventMouseKey::PreventMouseKey(bool block, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_shield(new Shield(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_child);
    // The shield stays out of the layout, which would give it space beside the child; it follows
    // this widget's size by hand.
    m_shield->hide();
    setBlocked(block);
}

void PreventMouseKey::setBlocked(bool block)
{
    // A second block in a row would record NoFocus as the policy to restore and leave the child
    // without focus for good.
    if (block == m_blocked) {
        return;
    }
    m_blocked = block;
    if (block) {
        m_policies.clear();
        // findChildren leaves out the child itself, so it is added in front.
        QList<QWidget*> widgets = m_child->findChildren<QWidget*>();
        widgets.prepend(m_child);
        for (QWidget* w : widgets) {
            m_policies.emplace_back(w, w->focusPolicy());
            w->setFocusPolicy(Qt::NoFocus);
            if (w->hasFocus()) {
                w->clearFocus();
            }
        }
        m_shield->setGeometry(rect());
        m_shield->raise();
        m_shield->show();
    } else {
        // A widget deleted during the block reads as null here and is skipped.
        for (auto& [w, policy] : m_policies) {
            if (w) {
                w->setFocusPolicy(policy);
            }
        }
        m_policies.clear();
        m_shield->hide();
    }
}

void PreventMouseKey::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_shield->setGeometry(rect());
}

PreventMouseKey* preventMouseKeyBuilder(bool block, QWidget* child)
{
    return new PreventMouseKey(block, child);
}

Task<bool> varnoNeedsRemoteBlock()
{
    co_return false;
}

Task<void> shouldBeBlocked(UiInstance& instance, Rx<bool>& block, std::function<void()> use)
{
    // Only the presence of the callback counts; it is not called.
    if (use && !co_await varnoNeedsRemoteBlock()) {
        block.set(false);
        co_return;
    }
    // The core's mouse time counts from the epoch, as this does.
    const std::int64_t now = instance.scheduler().epochMs();
    // Only its recording matters; a failed check leaves the read to answer as it can.
    [[maybe_unused]] const auto checked =
        co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainCheckMouseTime(); });
    co_await instance.delay(RemoteBlock::kMouseWindowMs);
    // Entered at 1000 with a mouse time of 950, the difference is 50 and blocks; with 800 it is
    // 200 and does not. Input during the wait gives a negative difference, which blocks too.
    const auto mouseTime =
        co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainGetMouseTime(); });
    // No answer counts as no recent mouse input.
    block.set(mouseTime && double(now) - mouseTime.value() < double(RemoteBlock::kMouseWindowMs));
}

RemoteBlock::RemoteBlock(UiInstance& instance, Rx<bool>& block, QWidget* child, bool mask, std::function<void()> use,
                         QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_block(block)
    , m_use(std::move(use))
    , m_prevent(new PreventMouseKey(block.get(), child, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_prevent);
    if (mask) {
        m_mask = new QWidget(this);
        // The mask lies above the shield, so the mouse has to pass through it to be absorbed
        // there.
        m_mask->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_mask->setAutoFillBackground(true);
        QPalette p = m_mask->palette();
        p.setColor(QPalette::Window, QColor(0, 0, 0, 128));
        m_mask->setPalette(p);
    }
    setAttribute(Qt::WA_Hover);
    connect(&m_block, &RxBase::changed, this, [this] { refresh(); });
    // The flag may be set already, and no change signal would tell.
    refresh();
}

bool RemoteBlock::maskShown() const
{
    // isHidden gives the mask's own state, even while the region is not on screen.
    return m_mask && !m_mask->isHidden();
}

void RemoteBlock::refresh()
{
    m_prevent->setBlocked(m_block.get());
    if (m_mask) {
        m_mask->setGeometry(rect());
        m_mask->raise();
        m_mask->setVisible(m_block.get());
    }
}

void RemoteBlock::enterEvent(QEnterEvent*)
{
    // Replacing the set drops the check of an earlier entry, so two checks do not compete for the
    // flag.
    m_check = std::make_unique<TaskSet>();
    m_check->spawn(shouldBeBlocked(m_instance, m_block, m_use), "shouldBeBlocked");
}

void RemoteBlock::leaveEvent(QEvent*)
{
    // Dropped before the flag is cleared, so a waiting check cannot set it again afterwards.
    m_check.reset();
    m_block.set(false);
}

void RemoteBlock::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_mask) {
        m_mask->setGeometry(rect());
    }
}

} // namespace ui
