#pragma once

// A process-wide platform service: the real implementation by default, a test's fake when set.
// The instance a caller got stays alive while the caller holds it, even if a test swaps it.

#include <memory>
#include <mutex>
#include <vector>

namespace platform::darwin {

template <class Interface, class Real>
class ServiceSlot
{
public:
    Interface& get()
    {
        std::lock_guard lock(mutex_);
        if (!current_) {
            current_ = std::make_shared<Real>();
        }
        // Keep every installed instance alive until reset, so references handed out stay valid.
        return *current_;
    }
    void set(std::shared_ptr<Interface> replacement)
    {
        std::lock_guard lock(mutex_);
        if (current_) {
            retired_.push_back(current_);
        }
        current_ = std::move(replacement);
    }
    void reset() { set(nullptr); }

private:
    std::mutex mutex_;
    std::shared_ptr<Interface> current_;
    std::vector<std::shared_ptr<Interface>> retired_;
};

} // namespace platform::darwin
