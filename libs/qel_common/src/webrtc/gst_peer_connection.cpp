/*
 * Implements peer connections and data channels on GStreamer's webrtcbin. The factory builds a
 * pipeline, hooks in the certificate, ICE servers and local addresses, connects the signals and
 * then starts it. Signals arrive on the stack's own threads: they queue messages or post to a
 * strand, where most user handlers run, while requests to the stack go through a promise that a
 * coroutine awaits. Callbacks from the stack hold a weak reference to the peer, so they do not
 * keep it alive. Signals are disconnected before the objects behind them are released.
 */
#include "webrtc/gst_peer_connection.h"

#include "log.h"
#include "url/url.h"
#include "webrtc/io_runtime.h"
#include "webrtc/webrtc_stream.h"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <deque>
#include <mutex>
#include <variant>

namespace qel_common::webrtc {

namespace asio = boost::asio;

namespace {

using Strand = asio::strand<asio::io_context::executor_type>;

// Writes wait while this much is queued in the channel: a stalled peer makes a send time out
// instead of piling up memory.
constexpr guint64 kBufferedBound = 1 << 20;
// The level at which the stack reports that its queue has drained. Writers stop above 1 MiB and
// are woken at 256 KiB, so they do not toggle around a single limit.
constexpr guint64 kBufferedLow = 256 << 10;

struct Requirement
{
    const char* element;
    const char* package;
};

// Elements a connection cannot do without, paired with the package to name in the error, so a
// missing one is reported before a pipeline is built.
constexpr Requirement kRequirements[] = {
    {"webrtcbin", "gstreamer1.0-plugins-bad"}, {"dtlsdec", "gstreamer1.0-plugins-bad"},
    {"sctpenc", "gstreamer1.0-plugins-bad"},   {"srtpenc", "gstreamer1.0-plugins-bad"},
    {"rtpbin", "gstreamer1.0-plugins-good"},   {"nicesrc", "gstreamer1.0-nice"},
};

// The static result is computed once, on the first call, even when several threads ask together. A
// failure is kept as well, so later calls return the same error without another attempt.
Result<void> init_gstreamer()
{
    static const Result<void> ready = []() -> Result<void> {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            std::string text = error ? error->message : "unknown failure";
            g_clear_error(&error);
            return make_error(ErrorKind::Other, "GStreamer failed to start: " + text);
        }
        for (const auto& requirement : kRequirements) {
            GstElementFactory* factory = gst_element_factory_find(requirement.element);
            if (!factory) {
                return make_error(ErrorKind::NotFound, std::string("GStreamer element ") + requirement.element +
                                                           " missing (Debian package " + requirement.package + ")");
            }
            gst_object_unref(factory);
        }
        return {};
    }();
    return ready;
}

// Credentials go into a URI where ':' and '@' are separators, so anything outside the unreserved
// characters is escaped: "a:b" becomes "a%3Ab". The loop uses unsigned char because a negative
// value would index outside the hex table.
std::string percent_encoded(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// "stun:host:port" as webrtcbin's "stun://host:port"; "turn(s):host:port" with its credentials.
void apply_ice_servers(GstElement* webrtc, const std::vector<IceServer>& servers)
{
    // webrtcbin has a single STUN property, so the first such URL wins and later ones are ignored.
    // TURN servers are added one by one and may be many.
    bool stun_set = false;
    for (const auto& server : servers) {
        for (const auto& url : server.urls) {
            if (url.starts_with("stun:") && !stun_set) {
                g_object_set(webrtc, "stun-server", ("stun://" + url.substr(5)).c_str(), nullptr);
                stun_set = true;
            } else if (url.starts_with("turn:") || url.starts_with("turns:")) {
                const auto colon = url.find(':');
                const auto turn = url.substr(0, colon) + "://" + percent_encoded(server.username) + ":" +
                                  percent_encoded(server.credential) + "@" + url.substr(colon + 1);
                gboolean added = FALSE;
                g_signal_emit_by_name(webrtc, "add-turn-server", turn.c_str(), &added);
                // A refused server is logged and passed over, so the connection can still use the
                // others.
                if (!added) {
                    log::warn(kLogTarget, "WebRTC stack refused TURN server " + url);
                }
            }
            // "stuns:" is not handed on: libnice has no STUN over TLS.
        }
    }
}

// Every IPv4 address and every IPv6 address but link-local ones; nothing else is gathered.
void restrict_local_addresses(GstElement* webrtc)
{
    // The property getter returns a reference of our own, released at the end of the function.
    GObject* ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (!ice) {
        return;
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (auto* entry = list; entry; entry = entry->ifa_next) {
            // Interfaces without an address have a null pointer here.
            if (!entry->ifa_addr) {
                continue;
            }
            char text[INET6_ADDRSTRLEN] = {};
            if (entry->ifa_addr->sa_family == AF_INET) {
                inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
            } else if (entry->ifa_addr->sa_family == AF_INET6) {
                const auto& address = reinterpret_cast<sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
                // Tests for fe80::/10: the first byte is 0xfe and the top two bits of the second
                // are 10, so fe80 to febf match and fec0 does not.
                if (address.s6_addr[0] == 0xfe && (address.s6_addr[1] & 0xc0) == 0x80) {
                    continue;
                }
                inet_ntop(AF_INET6, &address, text, sizeof text);
            } else {
                continue;
            }
            gboolean added = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", text, &added);
        }
        freeifaddrs(list);
    }
    gst_object_unref(ice);
}

PeerState peer_state_of(GstWebRTCPeerConnectionState state)
{
    switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
        return PeerState::New;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
        return PeerState::Connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        return PeerState::Connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        return PeerState::Disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        return PeerState::Failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
        return PeerState::Closed;
    }
    // Reached when the stack reports a value outside the list above, which is then treated as a
    // failed connection.
    return PeerState::Failed;
}

// One promise of webrtcbin, awaited by a coroutine: the callback runs on a stack thread and only
// fills the result and wakes the waiter.
struct PromiseWait
{
    std::mutex mutex;
    std::optional<Result<GstStructure*>> result;
    std::shared_ptr<runtime::Signal> signal;

    // Frees the copied reply. The three tests stand for a reply that came, that is not an error,
    // and that is not null, since a successful reply may carry no structure.
    ~PromiseWait()
    {
        if (result && *result && **result) {
            gst_structure_free(**result);
        }
    }

    static void on_reply(GstPromise* promise, gpointer data)
    {
        auto* self = static_cast<std::shared_ptr<PromiseWait>*>(data);
        // Stands when the promise was interrupted or expired instead of replied to.
        Result<GstStructure*> outcome = make_error(ErrorKind::Other, "WebRTC stack operation interrupted");
        if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
            const GstStructure* reply = gst_promise_get_reply(promise);
            GError* error = nullptr;
            if (reply && gst_structure_has_field(reply, "error")) {
                gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
                outcome = make_error(ErrorKind::Other, error ? error->message : "WebRTC stack error");
                g_clear_error(&error);
            } else {
                // The reply belongs to the promise and goes away with it, so a copy is kept for
                // the waiter.
                outcome = reply ? gst_structure_copy(reply) : nullptr;
            }
        }
        // The result is stored before the waiter is signalled, and both happen under the lock that
        // the waiter takes before reading.
        std::lock_guard lock((*self)->mutex);
        (*self)->result = std::move(outcome);
        (*self)->signal->try_send(boost::system::error_code{});
    }
    static void release(gpointer data) { delete static_cast<std::shared_ptr<PromiseWait>*>(data); }
};

// Starts `emit` with a fresh promise and waits for its reply.
template <class Emit>
asio::awaitable<Result<std::shared_ptr<PromiseWait>>> await_promise(Emit emit)
{
    auto wait = std::make_shared<PromiseWait>();
    wait->signal = runtime::make_signal();
    // The promise owns a heap copy of the shared pointer, which the release function deletes. A
    // reply that comes after the awaiting coroutine is gone therefore still finds a live object.
    GstPromise* promise = gst_promise_new_with_change_func(
        &PromiseWait::on_reply, new std::shared_ptr<PromiseWait>(wait), &PromiseWait::release);
    emit(promise);
    // Gives up our reference; the stack holds its own for as long as it needs the promise.
    gst_promise_unref(promise);
    // Taking the error code as a value turns a cancelled wait into an error result instead of an
    // exception.
    auto [ec] = co_await wait->signal->async_receive(asio::as_tuple(asio::use_awaitable));
    std::lock_guard lock(wait->mutex);
    if (ec || !wait->result) {
        co_return make_error(ErrorKind::Other, "WebRTC stack operation cancelled");
    }
    if (!*wait->result) {
        co_return wait->result->error();
    }
    co_return wait;
}

// The caller owns the returned description and must free it. On success the parsed SDP message
// belongs to the description, so it is freed here only when the type is unusable.
Result<GstWebRTCSessionDescription*> to_gst(const SessionDescription& description)
{
    GstSDPMessage* sdp = nullptr;
    gst_sdp_message_new_from_text(description.sdp.c_str(), &sdp);
    if (!sdp) {
        return make_error(ErrorKind::InvalidData, "the WebRTC stack could not read the SDP");
    }
    GstWebRTCSDPType type = GST_WEBRTC_SDP_TYPE_OFFER;
    switch (description.type) {
    case SdpType::Offer:
        type = GST_WEBRTC_SDP_TYPE_OFFER;
        break;
    case SdpType::Pranswer:
        type = GST_WEBRTC_SDP_TYPE_PRANSWER;
        break;
    case SdpType::Answer:
        type = GST_WEBRTC_SDP_TYPE_ANSWER;
        break;
    case SdpType::Rollback:
        type = GST_WEBRTC_SDP_TYPE_ROLLBACK;
        break;
    case SdpType::Unspecified:
        gst_sdp_message_free(sdp);
        return make_error(ErrorKind::InvalidData, "the WebRTC stack needs a description type");
    }
    return gst_webrtc_session_description_new(type, sdp);
}

// webrtcbin writes the fingerprint of the certificate its DTLS element had when the description
// was made, which is the process-wide one: the handshake runs with ours, so ours goes in.
std::string with_fingerprint(std::string_view sdp, std::string_view fingerprint)
{
    std::string out;
    while (!sdp.empty()) {
        const auto end = sdp.find('\n');
        // The line keeps its own ending, so lines that are not replaced are copied byte for byte.
        const auto line = sdp.substr(0, end == std::string_view::npos ? sdp.size() : end + 1);
        sdp.remove_prefix(line.size());
        // Replaces the attribute wherever it occurs, at session level or in a media section. The
        // given text already starts with the hash name, as in "sha-256 AB:CD".
        if (line.starts_with("a=fingerprint:")) {
            out.append("a=fingerprint:").append(fingerprint).append("\r\n");
        } else {
            out.append(line);
        }
    }
    return out;
}

// Messages of a channel, queued from its creation on so that nothing is lost before detach().
class MessageQueue
{
public:
    using Item = std::variant<std::vector<std::uint8_t>, Error, std::monostate>;

    // Called from signal handlers on stack threads. Storing the item and waking the reader under
    // one lock means that a reader either sees the item or has already registered to be woken.
    void push(Item item)
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
        wake();
    }
    // Each waiter is woken once and then dropped; a writer that has to wait again registers anew.
    void buffered_low()
    {
        std::lock_guard lock(mutex_);
        if (low_) {
            low_->try_send(boost::system::error_code{});
            low_.reset();
        }
    }

    // Gives one whole message per call, and 0 once the channel has closed. There is room for one
    // waiting reader, so reads must not overlap.
    asio::awaitable<Result<std::size_t>> read(std::span<std::uint8_t> into)
    {
        while (true) {
            auto waiter = runtime::make_signal();
            {
                std::lock_guard lock(mutex_);
                if (!items_.empty()) {
                    auto& front = items_.front();
                    // The close marker stays in the queue, so later reads report the end too
                    // instead of waiting for something that will not come.
                    if (std::holds_alternative<std::monostate>(front)) {
                        co_return std::size_t{0};
                    }
                    // Taken out before it is examined, so an error is reported once, and a message
                    // too large for the buffer is dropped while the ones behind it stay readable.
                    Item item = std::move(front);
                    items_.pop_front();
                    if (auto* error = std::get_if<Error>(&item)) {
                        co_return *error;
                    }
                    auto& message = std::get<std::vector<std::uint8_t>>(item);
                    if (message.size() > into.size()) {
                        co_return make_error(ErrorKind::InvalidData, "message larger than 65536 bytes");
                    }
                    std::copy(message.begin(), message.end(), into.begin());
                    co_return message.size();
                }
                // Registered under the same lock as the check for an empty queue; otherwise a
                // message pushed in between would not wake this reader.
                reader_ = waiter;
            }
            // Waking up hands over no item. The loop goes back and looks at the queue again.
            auto [ec] = co_await waiter->async_receive(asio::as_tuple(asio::use_awaitable));
            if (ec) {
                co_return make_error(ErrorKind::Other, "read cancelled");
            }
        }
    }

    asio::awaitable<void> wait_buffered_low()
    {
        auto waiter = runtime::make_signal();
        {
            // Holds one waiter: a second call would take the place of the first, so one write at a
            // time may wait.
            std::lock_guard lock(mutex_);
            low_ = waiter;
        }
        (void)co_await waiter->async_receive(asio::as_tuple(asio::use_awaitable));
    }

private:
    // The caller must hold the mutex.
    void wake()
    {
        if (reader_) {
            reader_->try_send(boost::system::error_code{});
            reader_.reset();
        }
    }

    std::mutex mutex_;
    std::deque<Item> items_;
    std::shared_ptr<runtime::Signal> reader_;
    std::shared_ptr<runtime::Signal> low_;
};

// One object plays both roles, the channel and its detached stream, so detaching hands out another
// pointer to the same object. It holds its own reference to the stack's channel for as long as it
// lives.
class GstChannel final : public DataChannel, public DetachedChannel, public std::enable_shared_from_this<GstChannel>
{
public:
    GstChannel(GstWebRTCDataChannel* channel, Strand strand)
        : channel_(GST_WEBRTC_DATA_CHANNEL(gst_object_ref(channel)))
        , strand_(std::move(strand))
    {}
    // Handlers are found by the data pointer they were connected with. They have to go before the
    // queue and the open handlers, which are destroyed after this body has run.
    ~GstChannel() override
    {
        g_signal_handlers_disconnect_by_data(channel_, queue_.get());
        g_signal_handlers_disconnect_by_data(channel_, open_.get());
        gst_object_unref(channel_);
    }

    // Signals connect once the object is shared; their data outlive no handler.
    void connect()
    {
        // Without a threshold the stack would report a drained buffer only at zero, and writers
        // would idle until then.
        g_object_set(channel_, "buffered-amount-low-threshold", kBufferedLow, nullptr);
        // An empty message may come with no data at all. The pointer is then null and the size 0,
        // which makes an empty vector.
        g_signal_connect(channel_, "on-message-data", G_CALLBACK(+[](GstWebRTCDataChannel*, GBytes* data, gpointer q) {
                             gsize size = 0;
                             const auto* bytes =
                                 static_cast<const std::uint8_t*>(data ? g_bytes_get_data(data, &size) : nullptr);
                             static_cast<MessageQueue*>(q)->push(std::vector<std::uint8_t>(bytes, bytes + size));
                         }),
                         queue_.get());
        // Text is queued as its bytes, so a reader sees no difference between text and binary
        // messages.
        g_signal_connect(channel_, "on-message-string", G_CALLBACK(+[](GstWebRTCDataChannel*, gchar* text, gpointer q) {
                             const std::string_view view = text ? text : "";
                             static_cast<MessageQueue*>(q)->push(std::vector<std::uint8_t>(view.begin(), view.end()));
                         }),
                         queue_.get());
        // Goes behind the messages already queued, so a reader receives those before it learns of
        // the close.
        g_signal_connect(channel_, "on-close", G_CALLBACK(+[](GstWebRTCDataChannel*, gpointer q) {
                             static_cast<MessageQueue*>(q)->push(std::monostate{});
                         }),
                         queue_.get());
        g_signal_connect(channel_, "on-error", G_CALLBACK(+[](GstWebRTCDataChannel*, GError* error, gpointer q) {
                             static_cast<MessageQueue*>(q)->push(
                                 make_error(ErrorKind::Other, error ? error->message : "data channel error"));
                         }),
                         queue_.get());
        g_signal_connect(channel_, "on-buffered-amount-low", G_CALLBACK(+[](GstWebRTCDataChannel*, gpointer q) {
                             static_cast<MessageQueue*>(q)->buffered_low();
                         }),
                         queue_.get());
        g_signal_connect(channel_, "on-open",
                         G_CALLBACK(+[](GstWebRTCDataChannel*, gpointer o) { static_cast<OpenHandlers*>(o)->fire(); }),
                         open_.get());
        open_->strand = strand_;
        // A channel from the remote side may have opened before the handler above was connected.
        // Should both paths fire, the second finds the handler list already empty.
        if (is_open()) {
            open_->fire();
        }
    }

    std::string label() const override
    {
        gchar* label = nullptr;
        g_object_get(channel_, "label", &label, nullptr);
        std::string out = label ? label : "";
        g_free(label);
        return out;
    }
    bool ordered() const override
    {
        gboolean ordered = TRUE;
        g_object_get(channel_, "ordered", &ordered, nullptr);
        return ordered;
    }
    std::optional<std::uint16_t> max_packet_lifetime() const override { return limit("max-packet-lifetime"); }
    std::optional<std::uint16_t> max_retransmits() const override { return limit("max-retransmits"); }

    // May be called before or after the channel opens; in both cases the handler runs on the
    // strand and not inside this call.
    void on_open(std::function<void()> handler) override { open_->add(std::move(handler)); }

    asio::awaitable<Result<void>> close() override
    {
        close_now();
        co_return Result<void>{};
    }
    void close_now() { gst_webrtc_data_channel_close(channel_); }

    // Refused until the channel is open. Messages that came earlier are waiting in the queue for
    // the first read.
    Result<std::shared_ptr<DetachedChannel>> detach() override
    {
        if (!is_open()) {
            return make_error(ErrorKind::NotConnected, "data channel is not open");
        }
        return std::shared_ptr<DetachedChannel>(shared_from_this());
    }

    // Waits for room, then hands the message to the stack. The caller's bytes must stay valid
    // until the write completes, because the copy is made after the wait.
    asio::awaitable<Result<void>> write(std::span<const std::uint8_t> message) override
    {
        // Checked again after each wake-up, since being woken does not prove that the amount is
        // still below the bound.
        while (buffered() > kBufferedBound) {
            co_await queue_->wait_buffered_low();
        }
        GBytes* bytes = g_bytes_new(message.data(), message.size());
        GError* error = nullptr;
        const bool sent = gst_webrtc_data_channel_send_data_full(channel_, bytes, &error);
        g_bytes_unref(bytes);
        if (!sent) {
            std::string text = error ? error->message : "data channel send failed";
            g_clear_error(&error);
            co_return make_error(ErrorKind::BrokenPipe, std::move(text));
        }
        co_return Result<void>{};
    }

    asio::awaitable<Result<std::size_t>> read(std::span<std::uint8_t> into) override
    {
        co_return co_await queue_->read(into);
    }

private:
    // A separate heap object because its address is the data of the "on-open" signal. Handlers are
    // posted to the strand, so user code does not run on a stack thread or under this mutex.
    struct OpenHandlers
    {
        std::mutex mutex;
        bool open = false;
        std::optional<Strand> strand;
        std::vector<std::function<void()>> handlers;

        // The flag and the list share the mutex, so a handler added while the channel opens is
        // either in the list that gets fired or posted here, and is not lost between the two.
        void add(std::function<void()> handler)
        {
            std::lock_guard lock(mutex);
            if (open) {
                asio::post(*strand, std::move(handler));
            } else {
                handlers.push_back(std::move(handler));
            }
        }
        void fire()
        {
            std::lock_guard lock(mutex);
            open = true;
            for (auto& handler : handlers) {
                asio::post(*strand, std::move(handler));
            }
            handlers.clear();
        }
    };

    bool is_open() const
    {
        // Starts as closed, so a property that cannot be read does not count as open.
        GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
        g_object_get(channel_, "ready-state", &state, nullptr);
        return state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN;
    }
    guint64 buffered() const
    {
        guint64 amount = 0;
        g_object_get(channel_, "buffered-amount", &amount, nullptr);
        return amount;
    }
    std::optional<std::uint16_t> limit(const char* property) const
    {
        // The stack uses -1 for a limit that is not set, which becomes an empty optional.
        gint value = -1;
        g_object_get(channel_, property, &value, nullptr);
        if (value < 0) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(value);
    }

    GstWebRTCDataChannel* channel_;
    Strand strand_;
    // Heap-allocated to give the signal handlers a fixed address as their data.
    std::unique_ptr<MessageQueue> queue_ = std::make_unique<MessageQueue>();
    std::unique_ptr<OpenHandlers> open_ = std::make_unique<OpenHandlers>();
};

// Owns the pipeline and turns stack signals into handler calls. It must be created as a shared
// pointer, because signals and posted work both obtain references from it.
class GstPeer final : public PeerConnection, public std::enable_shared_from_this<GstPeer>
{
public:
    // Takes over the caller's pipeline reference. The I/O runtime must exist, which the factory
    // checks before it gets here. The webrtcbin element belongs to the pipeline and is not counted
    // separately.
    GstPeer(GstElement* pipeline, GstElement* webrtc, std::string fingerprint)
        : pipeline_(pipeline)
        , webrtc_(webrtc)
        , fingerprint_(std::move(fingerprint))
        , strand_(asio::make_strand(*webrtc_io_runtime()))
    {}
    ~GstPeer() override
    {
        // Signals go first, so that stopping the pipeline does not call back into an object being
        // destroyed. GStreamer also requires an element to be in the NULL state before its last
        // reference is dropped.
        disconnect();
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }

    // Not part of the constructor, since the weak pointer would still be empty there. The signal
    // data is a heap-allocated weak pointer, deleted when the signals are disconnected.
    void connect_signals()
    {
        auto* self = new std::weak_ptr<GstPeer>(weak_from_this());
        data_ = self;
        g_signal_connect(webrtc_, "on-ice-candidate", G_CALLBACK(&GstPeer::on_candidate), self);
        g_signal_connect(webrtc_, "notify::ice-gathering-state", G_CALLBACK(&GstPeer::on_gathering), self);
        g_signal_connect(webrtc_, "notify::connection-state", G_CALLBACK(&GstPeer::on_connection_state), self);
        g_signal_connect(webrtc_, "on-data-channel", G_CALLBACK(&GstPeer::on_data_channel_signal), self);
    }

    Result<std::shared_ptr<DataChannel>> create_data_channel(const std::string& label) override
    {
        GstWebRTCDataChannel* channel = nullptr;
        g_signal_emit_by_name(webrtc_, "create-data-channel", label.c_str(), nullptr, &channel);
        if (!channel) {
            return make_error(ErrorKind::Other, "the WebRTC stack could not create data channel " + label);
        }
        auto wrapped = std::make_shared<GstChannel>(channel, strand_);
        // The wrapper took a reference of its own, so the one returned by the signal is released
        // here.
        gst_object_unref(channel);
        wrapped->connect();
        return std::shared_ptr<DataChannel>(wrapped);
    }

    // Handlers can be replaced at any time. They are looked up when a notice is delivered, so
    // notices from before registration are not replayed unless they are still waiting on the
    // strand.
    void on_local_candidate(CandidateHandler handler) override
    {
        std::lock_guard lock(mutex_);
        candidate_handler_ = std::move(handler);
    }
    void on_data_channel(ChannelHandler handler) override
    {
        std::lock_guard lock(mutex_);
        channel_handler_ = std::move(handler);
    }
    void on_state_change(StateHandler handler) override
    {
        std::lock_guard lock(mutex_);
        state_handler_ = std::move(handler);
    }

    asio::awaitable<Result<SessionDescription>> create_offer() override
    {
        co_return co_await create_description("create-offer", "offer", SdpType::Offer);
    }
    asio::awaitable<Result<SessionDescription>> create_answer() override
    {
        co_return co_await create_description("create-answer", "answer", SdpType::Answer);
    }
    asio::awaitable<Result<void>> set_local_description(SessionDescription description) override
    {
        co_return co_await set_description("set-local-description", description);
    }
    asio::awaitable<Result<void>> set_remote_description(SessionDescription description) override
    {
        co_return co_await set_description("set-remote-description", description);
    }
    // The signal gives no reply, so success means that the candidate was handed over, not that the
    // stack could use it.
    asio::awaitable<Result<void>> add_ice_candidate(IceCandidate candidate) override
    {
        g_signal_emit_by_name(webrtc_, "add-ice-candidate", candidate.sdp_mline_index, candidate.candidate.c_str());
        co_return Result<void>{};
    }

    asio::awaitable<Result<void>> close() override
    {
        {
            std::lock_guard lock(mutex_);
            // A second close returns at once and does not report the closed state again.
            if (closed_) {
                co_return Result<void>{};
            }
            closed_ = true;
        }
        disconnect();
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        // The stack's own notice is gone with its signals; report the end ourselves, before the
        // close returns, so that whoever waited for it finds the session closed.
        StateHandler handler;
        {
            std::lock_guard lock(mutex_);
            // Copied out and called without the lock, so the handler may itself use this object.
            // Unlike other state changes it runs directly in the closing coroutine and not through
            // the strand.
            handler = state_handler_;
        }
        if (handler) {
            handler(PeerState::Closed);
        }
        co_return Result<void>{};
    }

private:
    // Used by both close and the destructor; the null check makes the second use do nothing.
    void disconnect()
    {
        if (data_) {
            g_signal_handlers_disconnect_by_data(webrtc_, data_);
            delete data_;
            data_ = nullptr;
        }
    }

    // Shared by offers and answers: the signal to emit, the reply field to read and the type to
    // record come from the caller. The result holds our fingerprint in place of the stack's.
    asio::awaitable<Result<SessionDescription>> create_description(const char* signal, const char* field, SdpType type)
    {
        auto reply = co_await await_promise(
            [&](GstPromise* promise) { g_signal_emit_by_name(webrtc_, signal, nullptr, promise); });
        if (!reply) {
            co_return std::move(reply).error();
        }
        GstWebRTCSessionDescription* description = nullptr;
        // The wait object must stay in scope while the structure is read, because it frees the
        // structure when it goes.
        if (auto* structure = *(*reply)->result.value(); structure) {
            gst_structure_get(structure, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
        }
        if (!description) {
            co_return make_error(ErrorKind::Other, std::string("the WebRTC stack gave no ") + field);
        }
        // The text and the description are both allocated for us. The text is copied into the
        // result before the two are freed.
        gchar* text = gst_sdp_message_as_text(description->sdp);
        SessionDescription out{type, with_fingerprint(text ? text : "", fingerprint_)};
        g_free(text);
        gst_webrtc_session_description_free(description);
        co_return out;
    }

    asio::awaitable<Result<void>> set_description(const char* signal, const SessionDescription& description)
    {
        auto converted = to_gst(description);
        if (!converted) {
            co_return std::move(converted).error();
        }
        auto reply = co_await await_promise(
            [&](GstPromise* promise) { g_signal_emit_by_name(webrtc_, signal, *converted, promise); });
        // Freed after the reply and ahead of the error check, so both outcomes release it.
        gst_webrtc_session_description_free(*converted);
        if (!reply) {
            co_return std::move(reply).error();
        }
        co_return Result<void>{};
    }

    // Leaves the stack's thread before user code runs. The strand delivers states and candidates
    // one at a time in the order they were posted, and the captured pointer keeps the peer alive
    // until then.
    void post_state(PeerState state)
    {
        asio::post(strand_, [self = shared_from_this(), state] {
            StateHandler handler;
            {
                std::lock_guard lock(self->mutex_);
                handler = self->state_handler_;
            }
            if (handler) {
                handler(state);
            }
        });
    }

    // An empty optional tells the handler that gathering is complete and no more candidates will
    // come.
    void post_candidate(std::optional<IceCandidate> candidate)
    {
        // The handler is read when the call runs, so a replaced one never sees later calls.
        asio::post(strand_, [self = shared_from_this(), candidate = std::move(candidate)] {
            CandidateHandler handler;
            {
                std::lock_guard lock(self->mutex_);
                handler = self->candidate_handler_;
            }
            if (handler) {
                handler(candidate);
            }
        });
    }

    // Gives null once the last owner is gone, so a signal that arrives late is ignored by its
    // handler.
    static std::shared_ptr<GstPeer> peer_of(gpointer data)
    {
        return static_cast<std::weak_ptr<GstPeer>*>(data)->lock();
    }

    static void on_candidate(GstElement*, guint mline, gchar* candidate, gpointer data)
    {
        auto self = peer_of(data);
        if (!self || !candidate) {
            return;
        }
        const std::string text = candidate;
        // No multicast-DNS names: the far end could not resolve them here anyway.
        if (text.find(".local ") != std::string::npos) {
            return;
        }
        // The signal supplies the index of the media section but no name for it, so the name stays
        // empty.
        self->post_candidate(IceCandidate{text, "", mline});
    }

    static void on_gathering(GstElement* webrtc, GParamSpec*, gpointer data)
    {
        auto self = peer_of(data);
        // A property notification carries no value, so the state is read back here. Reaching
        // COMPLETE is the one change passed on.
        GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
        g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
        if (self && state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) {
            self->post_candidate(std::nullopt);
        }
    }

    static void on_connection_state(GstElement* webrtc, GParamSpec*, gpointer data)
    {
        auto self = peer_of(data);
        GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
        g_object_get(webrtc, "connection-state", &state, nullptr);
        if (self) {
            self->post_state(peer_state_of(state));
        }
    }

    static void on_data_channel_signal(GstElement*, GstWebRTCDataChannel* channel, gpointer data)
    {
        auto self = peer_of(data);
        if (!self) {
            return;
        }
        // Wrapped and connected right here on the stack's thread, before anything is posted:
        // messages that arrive before the handler runs are then already queued.
        auto wrapped = std::make_shared<GstChannel>(channel, self->strand_);
        wrapped->connect();
        asio::post(self->strand_, [self, wrapped] {
            ChannelHandler handler;
            {
                std::lock_guard lock(self->mutex_);
                handler = self->channel_handler_;
            }
            if (handler) {
                handler(wrapped);
            } else {
                // An offerer keeps no remote channel: closed once open rather than left to pile up.
                wrapped->on_open([wrapped] { wrapped->close_now(); });
            }
        });
    }

    GstElement* pipeline_;
    // Borrowed from the pipeline, so it is valid only as long as the pipeline is.
    GstElement* webrtc_;
    std::string fingerprint_;
    Strand strand_;
    std::weak_ptr<GstPeer>* data_ = nullptr;
    // Guards the closed flag and the three handlers. It is released before a handler is called.
    std::mutex mutex_;
    bool closed_ = false;
    CandidateHandler candidate_handler_;
    ChannelHandler channel_handler_;
    StateHandler state_handler_;
};

// Each connection's DTLS elements get its own certificate as they are made. The decoder made its
// DTLS connection (with the process-wide certificate) when it got its connection id, so the id is
// set again: the connection is made anew with our certificate, before the encoder fetches it.
void on_deep_element_added(GstBin*, GstBin*, GstElement* element, gpointer pem)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    // Fires for elements at any depth of the pipeline, since webrtcbin builds its transports
    // inside itself. Everything but the DTLS decoder is left alone.
    if (!factory || !g_str_equal(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "dtlsdec")) {
        return;
    }
    g_object_set(element, "pem", static_cast<const char*>(pem), nullptr);
    gchar* id = nullptr;
    g_object_get(element, "connection-id", &id, nullptr);
    // Without an id there is no connection to replace yet, and the certificate is already in place
    // for when one is made.
    if (id) {
        g_object_set(element, "connection-id", id, nullptr);
        g_free(id);
    }
}

// Runs on the thread that posted the message. Pipeline errors are logged at debug level only;
// users learn of a lost session through the connection state.
GstBusSyncReply drop_bus_message(GstBus*, GstMessage* message, gpointer)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        log::debug(kLogTarget, std::string("WebRTC pipeline error: ") + (error ? error->message : "unknown"));
        g_clear_error(&error);
    }
    return GST_BUS_DROP;
}

} // namespace

// Order matters here: the certificate hook goes in before webrtcbin joins the pipeline, and
// servers, transport policy, addresses and signals are set before the pipeline starts.
Result<std::shared_ptr<PeerConnection>> make_gst_peer_connection(PeerConfig config)
{
    if (auto ready = init_gstreamer(); !ready) {
        return ready.error();
    }
    if (!webrtc_io_runtime()) {
        return make_error(ErrorKind::Other, "WebRTC I/O runtime unavailable");
    }
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!pipeline || !webrtc) {
        if (pipeline) {
            gst_object_unref(pipeline);
        }
        return make_error(ErrorKind::Other,
                          "GStreamer could not make webrtcbin (Debian package gstreamer1.0-plugins-bad)");
    }
    // A copy owned by the signal connection and freed with it, so it stays valid for DTLS elements
    // that are created long after this call.
    auto* pem = g_strdup(config.certificate.pem.c_str());
    g_signal_connect_data(
        pipeline, "deep-element-added", G_CALLBACK(&on_deep_element_added), pem,
        +[](gpointer data, GClosure*) { g_free(data); }, GConnectFlags(0));
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    gst_bus_set_sync_handler(bus, &drop_bus_message, nullptr, nullptr);
    gst_object_unref(bus);
    // The pipeline takes ownership of webrtcbin from here on.
    gst_bin_add(GST_BIN(pipeline), webrtc);
    apply_ice_servers(webrtc, config.ice_servers);
    // With the relay policy, only candidates that go through a TURN server are used.
    if (config.relay_only) {
        g_object_set(webrtc, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);
    }
    restrict_local_addresses(webrtc);
    // From here the peer owns the pipeline, so the failure return below stops and releases it
    // through the destructor.
    auto peer = std::make_shared<GstPeer>(pipeline, webrtc, std::move(config.certificate.fingerprint));
    // Connected before the start, so early state changes are not missed.
    peer->connect_signals();
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        return make_error(ErrorKind::Other, "the WebRTC pipeline did not start");
    }
    return std::shared_ptr<PeerConnection>(peer);
}

} // namespace qel_common::webrtc
