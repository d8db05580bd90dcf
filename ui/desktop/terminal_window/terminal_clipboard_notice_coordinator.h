#pragma once

// Which blocked clipboard write the window's one clipboard notice acts on. Idle -> shown (a
// blocked write raised the notice) -> busy (an action or the close is under way; the buttons are
// off) -> shown again or idle. Writes blocked while shown replace the request the notice acts on;
// while busy they are dropped. Listeners (the notice) hear `changes` when the busy flag moves.
// GUI thread.

#include <rx.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace ui {

template <class Source>
struct TerminalClipboardNoticeRequest
{
    Source source;
    std::string text;
    // Enable/Decline (the decision is open) rather than Copy/Dismiss.
    bool asksPermission = false;
};

template <class Source>
class TerminalClipboardNoticeCoordinator
{
public:
    using Request = TerminalClipboardNoticeRequest<Source>;

    const std::optional<Request>& current() const { return m_current; }
    bool isShowing() const { return m_isShowing; }
    bool isActionInFlight() const { return m_isActionInFlight; }
    bool buttonsEnabled() const { return m_isShowing && !m_isActionInFlight && m_current; }
    RxBase changes;

    // The request to raise a notice for, or none (refused, dropped, or given to the shown notice).
    std::optional<Request> recordBlocked(const std::function<bool(const Source&)>& canWrite,
                                         const std::string& permission, Source source, std::string text)
    {
        if (!canWrite(source) || (!permission.empty() && permission != "Y")) {
            return std::nullopt;
        }
        if (m_isShowing) {
            if (!m_isActionInFlight) {
                const bool asks = m_current ? m_current->asksPermission : permission.empty();
                m_current = Request{std::move(source), std::move(text), asks};
            }
            return std::nullopt;
        }
        m_current = Request{std::move(source), std::move(text), permission.empty()};
        m_isShowing = true;
        return m_current;
    }

    std::optional<Request> currentForSource(const Source& source) const
    {
        if (m_current && m_current->source == source) {
            return m_current;
        }
        return std::nullopt;
    }

    std::optional<Request> claimCurrentAction()
    {
        if (!buttonsEnabled()) {
            return std::nullopt;
        }
        m_isActionInFlight = true;
        Q_EMIT changes.changed();
        return m_current;
    }

    void releaseAction()
    {
        if (m_isActionInFlight) {
            m_isActionInFlight = false;
            Q_EMIT changes.changed();
        }
    }

    bool beginClose()
    {
        if (!m_isShowing) {
            return false;
        }
        m_isActionInFlight = true;
        Q_EMIT changes.changed();
        return true;
    }

    // Back to idle without telling the listeners (the notice is gone or going).
    void clear()
    {
        m_current.reset();
        m_isShowing = false;
        m_isActionInFlight = false;
    }

private:
    std::optional<Request> m_current;
    bool m_isShowing = false;
    bool m_isActionInFlight = false;
};

} // namespace ui
