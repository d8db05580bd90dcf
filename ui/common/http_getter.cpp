/*
 * Serves HTTP gets to helper code that waits on a pending answer rather than on a task. Each get
 * creates a pending and resolver pair, spawns a coroutine that owns the resolver, and returns the
 * pending side at once; the coroutine settles it later.
 */
#include "http_getter.h"

#include "http_service.h"

#include <exception>

namespace ui {

namespace {

// The url, headers and resolver are taken by value because they must live in the coroutine's frame
// after the caller has returned.
Task<void> fetch(UiInstance& instance, std::string url, HttpHeaders headers,
                 bridge::Resolver<helpers::HttpGetAnswer> resolver)
{
    try {
        auto answer = co_await http::get(instance, std::move(url), std::move(headers));
        if (answer) {
            resolver.settle(helpers::HttpGetAnswer{answer->statusCode, std::move(answer->body)});
        } else {
            resolver.settle(bridge::BridgeError{"HTTP", answer.error().text, {}});
        }
    } catch (const std::exception& e) {
        resolver.settle(bridge::BridgeError{"HTTP", e.what(), {}});
    }
}

} // namespace

bridge::Pending<helpers::HttpGetAnswer> ServiceHttpGetter::get(std::string url,
                                                               std::map<std::string, std::string> headers)
{
    auto [pending, resolver] = bridge::makePending<helpers::HttpGetAnswer>();
    m_instance.spawn(fetch(m_instance, std::move(url), std::move(headers), std::move(resolver)), "http get");
    return pending;
}

void installHttpGetter(UiInstance& instance)
{
    instance.registry().put<helpers::HttpGetter>({}, std::make_shared<ServiceHttpGetter>(instance), true);
}

} // namespace ui
