#pragma once

// Stream<T>: the items a core function posts over time. listen() opens the port (labelled with
// the native name and a per-name counter) and calls the function; items, the error and the end
// arrive on the owner's executor in posting order. A failure before the call (conversion, a
// missing symbol) is delivered as the stream's error when it is listened to.

#include "bridge_error.h"
#include "decoders.h"
#include "ports.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace bridge {

namespace detail {

// What a subscription controls: the port and whether the stream has ended.
struct StreamControl
{
    std::int64_t port = 0;
    std::string label;
    bool ended = false;

    void end()
    {
        if (!ended) {
            ended = true;
            ports::close(port);
        }
    }
};

} // namespace detail

class Subscription
{
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<detail::StreamControl> control)
        : m_control(std::move(control))
    {}

    // Closes the port; items already posted are not delivered and onDone is not called.
    void cancel()
    {
        if (m_control) {
            m_control->end();
        }
    }
    bool isActive() const { return m_control && !m_control->ended; }
    std::int64_t port() const { return m_control ? m_control->port : 0; }
    std::string label() const { return m_control ? m_control->label : std::string(); }

private:
    std::shared_ptr<detail::StreamControl> m_control;
};

template <class T>
class [[nodiscard]] Stream
{
public:
    using Decoder = Decoded<T> (*)(const Value&);
    using OnItem = std::function<void(T item)>;
    using OnError = std::function<void(const BridgeError& error)>;
    using OnDone = std::function<void()>;
    // Binds the symbol and calls the native function with the port first.
    using Starter = std::function<Result<void, BridgeError>(std::int64_t port)>;

    static Stream failed(BridgeError error)
    {
        Stream out;
        out.m_failure = std::move(error);
        return out;
    }

    Stream(std::weak_ptr<InstanceMailbox> mailbox, std::string symbol, std::string nativeName, Decoder decode,
           Starter start)
        : m_mailbox(std::move(mailbox))
        , m_symbol(std::move(symbol))
        , m_nativeName(std::move(nativeName))
        , m_decode(decode)
        , m_start(std::move(start))
    {}

    // Listened to once; a second listen fails as the stream's error.
    Subscription listen(OnItem onItem, OnError onError = {}, OnDone onDone = {})
    {
        auto fail = [&](BridgeError error) {
            if (onError) {
                onError(error);
            }
            return Subscription();
        };
        if (m_failure) {
            return fail(*m_failure);
        }
        if (!m_start) {
            return fail(bridgeFailure(m_symbol + ": the stream was already listened to"));
        }
        auto mailbox = m_mailbox.lock();
        if (!mailbox) {
            return fail(bridgeFailure(m_symbol + ": the UI instance is gone"));
        }
        auto control = std::make_shared<detail::StreamControl>();
        control->label = mailbox->nextStreamLabel(m_nativeName);
        auto handler =
            std::make_shared<ports::Handler>([control, decode = m_decode, symbol = m_symbol, onItem = std::move(onItem),
                                              onError, onDone = std::move(onDone)](Value message) {
                if (control->ended) {
                    return;
                }
                auto endWith = [&](BridgeError error) {
                    control->end();
                    if (onError) {
                        onError(error);
                    }
                };
                auto reply = classifyReply(std::move(message));
                if (!reply) {
                    return endWith(bridgeFailure(symbol + ": " + reply.error()));
                }
                switch (reply->kind) {
                case Reply::Kind::Item: {
                    auto item = decode(reply->item);
                    if (!item) {
                        const auto& failure = item.error();
                        return endWith(bridgeFailure(failure.exact ? failure.text : symbol + ": " + failure.text));
                    }
                    onItem(std::move(item).value());
                    return;
                }
                case Reply::Kind::Failure:
                    return endWith(std::move(reply->failure));
                case Reply::Kind::End:
                    control->end();
                    if (onDone) {
                        onDone();
                    }
                    return;
                }
            });
        control->port = ports::open(mailbox, ports::PortKind::Stream, control->label, std::move(handler));
        auto start = std::exchange(m_start, nullptr);
        if (auto started = start(control->port); !started) {
            control->end();
            return fail(std::move(started).error());
        }
        return Subscription(control);
    }

private:
    Stream() = default;

    std::optional<BridgeError> m_failure;
    std::weak_ptr<InstanceMailbox> m_mailbox;
    std::string m_symbol;
    std::string m_nativeName;
    Decoder m_decode = nullptr;
    Starter m_start;
};

} // namespace bridge
