#pragma once

// The OIDC sign-in's calls to the core, one per login dialog. Starts and cancels run one at a
// time in call order (each queued step waits for the one before it ended), and every step checks
// that its attempt is still the current one, so a superseded attempt falls away.

#include <rx.h>
#include <shared_result.h>
#include <task.h>
#include <ui_instance.h>

#include <result.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class OidcAuthController
{
public:
    // The password login's name in `currentOp`.
    static constexpr char kPasswordOp[] = "tarnwick";
    // True when the core took the call and the attempt is still current; a failed core call
    // gives its error.
    using Outcome = qel_common::Result<bool>;

    explicit OidcAuthController(UiInstance& instance);
    OidcAuthController(const OidcAuthController&) = delete;
    OidcAuthController& operator=(const OidcAuthController&) = delete;

    bool canStart() const;
    Task<Outcome> start(std::string name);
    // `currentOp` is left to the caller.
    Task<Outcome> cancelCurrent(std::string name);
    // Only the first call acts: cancels a running OIDC sign-in before and after the queue.
    Task<void> close();
    bool isCurrent(int generation, const std::string& name) const;
    bool closed() const;
    int generation() const;

    // Empty, kPasswordOp, or the running OIDC option's name.
    Rx<std::string>& currentOp();
    // A cancel is under way.
    Rx<bool>& busy();

private:
    struct State;
    // Runs `step` after every step queued before it, as a root of the instance, so the queue
    // goes on when the caller stops waiting.
    static SharedResult<Outcome> enqueue(const std::shared_ptr<State>& state,
                                         std::function<Task<Outcome>(State&)> step);

    std::shared_ptr<State> m_state;
};

} // namespace ui
