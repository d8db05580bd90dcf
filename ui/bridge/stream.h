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
#include <optional>
#include <string>
#include <type_traits>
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

// One stream message as the owner's executor receives it: an item, the error that ends the
// stream, or (neither) its end. The rare error lives apart, so that a queued item stays small.
template <class T>
struct StreamMessage
{
    std::optional<T> item;
    std::unique_ptr<BridgeError> error;

    static StreamMessage failure(BridgeError e) { return {std::nullopt, std::make_unique<BridgeError>(std::move(e))}; }
};

// Copies, classifies and decodes each message on the posting thread, so that the copy's memory is
// taken and given back there; the owner's executor only runs the callbacks. `U` is what an item
// becomes there: the decoded T itself, or what the listener's converter makes of it.
template <class T, class U = T>
class StreamSink final : public ports::QueuedSink<StreamMessage<U>>
{
public:
    using Decoder = Decoded<T> (*)(const Value&);
    using Converter = std::function<U(T item)>;
    using OnItem = std::function<void(U item)>;
    using OnError = std::function<void(const BridgeError& error)>;
    using OnDone = std::function<void()>;

    StreamSink(std::shared_ptr<StreamControl> control, Decoder decode, Converter convert, std::string symbol,
               OnItem onItem, OnError onError, OnDone onDone)
        : m_control(std::move(control))
        , m_decode(decode)
        , m_convert(std::move(convert))
        , m_symbol(std::move(symbol))
        , m_onItem(std::move(onItem))
        , m_onError(std::move(onError))
        , m_onDone(std::move(onDone))
    {}

private:
    // On a posting thread: reads only what never changes after construction.
    StreamMessage<U> make(const WireValue* message) override
    {
        if (const WireValue* item = replyItem(message)) {
            return decoded(Value::copyFrom(item));
        }
        auto reply = classifyReply(Value::copyFrom(message));
        if (!reply) {
            return StreamMessage<U>::failure(bridgeFailure(m_symbol + ": " + reply.error()));
        }
        switch (reply->kind) {
        case Reply::Kind::Item:
            return decoded(reply->item);
        case Reply::Kind::Failure:
            return StreamMessage<U>::failure(std::move(reply->failure));
        case Reply::Kind::End:
            break;
        }
        return {};
    }

    StreamMessage<U> decoded(const Value& value) const
    {
        auto item = m_decode(value);
        if (!item) {
            const auto& failure = item.error();
            return StreamMessage<U>::failure(
                bridgeFailure(failure.exact ? failure.text : m_symbol + ": " + failure.text));
        }
        if constexpr (std::is_same_v<T, U>) {
            return {std::move(item).value(), nullptr};
        } else {
            return {m_convert(std::move(item).value()), nullptr};
        }
    }

    void handle(StreamMessage<U> message) override
    {
        if (m_control->ended) {
            return;
        }
        if (message.item) {
            m_onItem(std::move(*message.item));
            return;
        }
        m_control->end();
        if (message.error) {
            if (m_onError) {
                m_onError(*message.error);
            }
        } else if (m_onDone) {
            m_onDone();
        }
    }

    std::shared_ptr<StreamControl> m_control;
    Decoder m_decode;
    // Called on the posting threads, possibly several at once.
    Converter m_convert;
    std::string m_symbol;
    OnItem m_onItem;
    OnError m_onError;
    OnDone m_onDone;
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
        return open<T>(nullptr, std::move(onItem), std::move(onError), std::move(onDone));
    }

    // The same, each item converted on the posting thread first: work the owner's executor need
    // not do (parsing a text, say). `convert` may run on several core threads at once, must not
    // throw, and must not call the core: it runs while the post holds the port registry.
    template <class U>
    Subscription listenAs(std::function<U(T item)> convert, std::function<void(U item)> onItem, OnError onError = {},
                          OnDone onDone = {})
    {
        return open<U>(std::move(convert), std::move(onItem), std::move(onError), std::move(onDone));
    }

private:
    Stream() = default;

    template <class U>
    Subscription open(std::function<U(T)> convert, std::function<void(U)> onItem, OnError onError, OnDone onDone)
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
        auto sink = std::make_shared<detail::StreamSink<T, U>>(control, m_decode, std::move(convert), m_symbol,
                                                               std::move(onItem), onError, std::move(onDone));
        control->port = ports::open(mailbox, ports::PortKind::Stream, control->label, std::move(sink));
        auto start = std::exchange(m_start, nullptr);
        if (auto started = start(control->port); !started) {
            control->end();
            return fail(std::move(started).error());
        }
        return Subscription(control);
    }

    std::optional<BridgeError> m_failure;
    std::weak_ptr<InstanceMailbox> m_mailbox;
    std::string m_symbol;
    std::string m_nativeName;
    Decoder m_decode = nullptr;
    Starter m_start;
};

} // namespace bridge
