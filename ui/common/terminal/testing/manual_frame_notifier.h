/*
 * Collects callbacks until the test calls drawFrame, which runs them in the order they were
 * registered. Requests are only counted, so asking for a frame draws nothing.
 */
#pragma once

// A frame notifier the test draws frames on.

#include <frame_notifier.h>

#include <functional>
#include <utility>
#include <vector>

namespace ui::terminal::testing {

class ManualFrameNotifier : public FrameNotifier
{
public:
    void afterNextFrame(std::function<void()> callback) override { m_callbacks.push_back(std::move(callback)); }
    void requestFrame() override { ++requests; }
    void drawFrame()
    {
        // The list is emptied before the loop, so a callback registered by a running one waits for
        // the next drawFrame.
        for (auto& callback : std::exchange(m_callbacks, {})) {
            callback();
        }
    }
    int requests = 0;

private:
    std::vector<std::function<void()>> m_callbacks;
};

} // namespace ui::terminal::testing
