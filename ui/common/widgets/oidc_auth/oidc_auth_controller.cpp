/*
 * Puts the sign-in's starts and cancels into a chain in which each step awaits the shared result
 * of the step before. start() and cancelCurrent() first change the generation and flags
 * synchronously, then queue a step that does the core calls and checks afterwards whether its
 * attempt still counts. close() bypasses the chain for its first cancel, waits for the chain to
 * drain and cancels again.
 */
#include "oidc_auth_controller.h"

#include <platform_ffi.h>
#include <redact.h>
#include <ui_log.h>

#include <utility>

namespace ui {

namespace {
constexpr char kLogTarget[] = "oidc";
} // namespace

// Shared by the controller and the coroutines it spawned, so queued steps can finish after the
// controller is gone. The instance is a plain reference and has to outlive them all.
struct OidcAuthController::State
{
    explicit State(UiInstance& instance)
        : instance(instance)
    {}

    // The name is compared as well as the generation because callers can write currentOp through
    // the controller's reference without a new generation.
    bool isCurrent(int g, const std::string& name) const
    {
        return !closed && generation == g && currentOp.get() == name;
    }
    Task<CoreResult<void>> cancelInCore()
    {
        co_return co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainAccountAuthCancel(); });
    }
    Task<void> cancelBackend()
    {
        auto cancelled = co_await cancelInCore();
        if (!cancelled) {
            log::warn(kLogTarget, "Failed to cancel account authentication " + redactText(cancelled.error().message));
        }
    }

    UiInstance& instance;
    Rx<std::string> currentOp;
    Rx<bool> busy{false};
    int generation = 0;
    bool closed = false;
    // The end of the last queued step.
    std::optional<SharedResult<Outcome>> tail;
};

OidcAuthController::OidcAuthController(UiInstance& instance)
    : m_state(std::make_shared<State>(instance))
{}

bool OidcAuthController::canStart() const
{
    return !m_state->closed && !m_state->busy.get();
}

bool OidcAuthController::isCurrent(int generation, const std::string& name) const
{
    return m_state->isCurrent(generation, name);
}

bool OidcAuthController::closed() const
{
    return m_state->closed;
}

int OidcAuthController::generation() const
{
    return m_state->generation;
}

Rx<std::string>& OidcAuthController::currentOp()
{
    return m_state->currentOp;
}

Rx<bool>& OidcAuthController::busy()
{
    return m_state->busy;
}

SharedResult<OidcAuthController::Outcome> OidcAuthController::enqueue(const std::shared_ptr<State>& state,
                                                                      std::function<Task<Outcome>(State&)> step)
{
    SharedResult<Outcome> done(state->instance.scheduler());
    // The tail is replaced before anything is spawned, so the next call chains behind this step
    // even if this one has not begun.
    std::optional<SharedResult<Outcome>> previous = std::exchange(state->tail, done);
    // Everything is passed as a parameter, not captured: parameters live in the coroutine's frame,
    // while captures would die with this lambda when enqueue() returns. The previous step's
    // outcome is ignored, so a failed step does not block the queue.
    auto run = [](std::shared_ptr<State> state, std::optional<SharedResult<Outcome>> previous,
                  std::function<Task<Outcome>(State&)> step, SharedResult<Outcome> done) -> Task<void> {
        if (previous) {
            (void)co_await previous->wait();
        }
        done.settle(co_await step(*state));
    };
    state->instance.spawn(run(state, std::move(previous), std::move(step), done), "oidc auth step");
    return done;
}

Task<OidcAuthController::Outcome> OidcAuthController::start(std::string name)
{
    if (!canStart()) {
        co_return false;
    }
    // A start does not set busy, so a second one is let in and supersedes the first: after two
    // quick calls the generation is 2 and the step holding 1 gives up at its next check.
    const int g = ++m_state->generation;
    m_state->currentOp.set(name);
    auto done = enqueue(m_state, [g, name](State& state) -> Task<Outcome> {
        if (!state.isCurrent(g, name)) {
            co_return false;
        }
        auto cancelled = co_await state.cancelInCore();
        if (!cancelled) {
            co_return Outcome(qel_common::Error{qel_common::ErrorKind::Other, cancelled.error().message});
        }
        // Checked again because the attempt may have been superseded or closed during the cancel;
        // without this the core would begin a sign-in nobody waits for.
        if (!state.isCurrent(g, name)) {
            co_return false;
        }
        auto started = co_await callCore(state.instance,
                                         [&name](bridge::TarnwickImpl& core) { return core.mainAccountAuth(name); });
        if (!started) {
            co_return Outcome(qel_common::Error{qel_common::ErrorKind::Other, started.error().message});
        }
        co_return state.isCurrent(g, name);
    });
    co_return co_await done.wait();
}

Task<OidcAuthController::Outcome> OidcAuthController::cancelCurrent(std::string name)
{
    if (!canStart() || m_state->currentOp.get() != name) {
        co_return false;
    }
    const int g = ++m_state->generation;
    // Set before the step is queued, so canStart() refuses new starts and cancels from now until
    // the core has answered.
    m_state->busy.set(true);
    auto done = enqueue(m_state, [g, name](State& state) -> Task<Outcome> {
        auto cancelled = co_await state.cancelInCore();
        // Cleared before the error is looked at, so a refused cancel does not leave the controller
        // busy.
        state.busy.set(false);
        if (!cancelled) {
            co_return Outcome(qel_common::Error{qel_common::ErrorKind::Other, cancelled.error().message});
        }
        co_return state.isCurrent(g, name);
    });
    co_return co_await done.wait();
}

Task<void> OidcAuthController::close()
{
    // The local copy keeps the state alive across the awaits below, even if the controller is
    // destroyed meanwhile.
    auto state = m_state;
    if (state->closed) {
        co_return;
    }
    const std::string op = state->currentOp.get();
    const bool wasOidc = !op.empty() && op != kPasswordOp;
    state->closed = true;
    ++state->generation;
    state->currentOp.set({});
    if (wasOidc) {
        co_await state->cancelBackend();
    }
    if (auto tail = state->tail) {
        (void)co_await tail->wait();
    }
    // A step already past its last check may have had its mainAccountAuth call reach the core
    // after the first cancel; this one ends such a sign-in.
    if (wasOidc) {
        co_await state->cancelBackend();
    }
}

} // namespace ui
