#pragma once

// What every multi-window facility does the same way (the Qt one and the tests' fake): the work
// waiting for a window's widget, and one call of a window's method handler.

#include "multi_window.h"
#include "posted_work.h"

#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace host {

// Runs `work` after the current work; dropping it is allowed when its receiver is gone. Taken by
// reference, so the work is moved once, into its queue, not at every hop on the way.
using PostWork = std::function<void(PostedWork&& work)>;

// The `onAttached` work of one window: posted once its widget is attached, at once when it is.
class AttachWaiters
{
public:
    void add(bool attached, std::function<void()> ready, const PostWork& post)
    {
        if (attached) {
            post(std::move(ready));
        } else {
            m_waiting.push_back(std::move(ready));
        }
    }
    void attached(const PostWork& post)
    {
        for (auto& ready : std::exchange(m_waiting, {})) {
            post(std::move(ready));
        }
    }

private:
    std::vector<std::function<void()>> m_waiting;
};

// The caller hears exactly one answer, posted after the current work (never inside the handler):
// the handler's first reply; an error when the handler throws (exceptions stop here, they never
// cross into the caller's module); none ("no reply") when the handler drops its reply unanswered.
// `post` is shared by the facility's calls, so a call copies no poster of its own.
inline void callHandler(const MethodHandler& handler, const std::string& method, Json argument, int from, Reply reply,
                        std::shared_ptr<const PostWork> post)
{
    struct Once
    {
        Reply reply;
        std::shared_ptr<const PostWork> post;
        bool answered = false;

        void answer(Answer answer)
        {
            if (std::exchange(answered, true) || !reply) {
                return;
            }
            // The answer is moved on to the caller, not copied: it may be a large text.
            (*post)([reply = std::move(reply), answer = std::move(answer)]() mutable { reply(std::move(answer)); });
        }
        ~Once() { answer(std::nullopt); }
    };
    auto once = std::make_shared<Once>();
    once->reply = std::move(reply);
    once->post = std::move(post);
    try {
        handler(method, std::move(argument), from, [once](Answer answer) { once->answer(std::move(answer)); });
    } catch (const std::exception& e) {
        once->answer(qel_common::make_error(qel_common::ErrorKind::Other, e.what()));
    } catch (...) {
        once->answer(qel_common::make_error(qel_common::ErrorKind::Other, "the handler of " + method + " failed"));
    }
}

} // namespace host
