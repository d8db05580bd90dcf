/*
 * Turns an endpoint text into a connected-to-be WebRTC stream. open_webrtc_stream spawns the
 * set-up task on the WebRTC runtime; the task decodes the remote endpoint, makes a peer connection
 * with its handlers, exchanges descriptions and files the record in the peer cache. The finished
 * record comes back through a shared handoff and is wrapped in a message stream. The set-up
 * returns once the local description is set, without waiting for the channel to open; that is
 * reported later through the state cell. The cache is reached only under the session lock, the
 * test overrides only under their own mutex.
 */
#include "webrtc/setup.h"

#include "config/option_scopes.h"
#include "log.h"
#include "webrtc/certificate.h"
#include "webrtc/gst_peer_connection.h"
#include "webrtc/io_runtime.h"
#include "webrtc/seams.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <mutex>

namespace qel_common::webrtc {

namespace asio = boost::asio;

namespace {

std::mutex seams_mutex;
PeerConnectionFactory factory_override;
seams::SetupTask setup_override;

// Returns a copy, so the factory runs after the mutex is released and a later override cannot
// change it halfway.
PeerConnectionFactory current_factory()
{
    std::lock_guard lock(seams_mutex);
    return factory_override ? factory_override : PeerConnectionFactory(make_gst_peer_connection);
}

std::string_view word(bool flag)
{
    return flag ? "true" : "false";
}

// A cached record serves again only if its relay setting matches, nobody has abandoned it and its
// session is not closed. One still connecting counts as usable. Call it with the session lock
// held, since `entry` lives in the cache.
bool usable(const WebRtcStream& entry, bool relay_only)
{
    return entry.relay_only == relay_only && !entry.handoff->abandoned.load() &&
           entry.state.current().kind != WebRtcSessionState::Kind::Closed;
}

// The count sits in the handoff that all copies of a record share, so the copy in the cache, which
// is made without this function, does not count as a user. Whoever receives the result owes one
// drop.
WebRtcStream counted_copy(const WebRtcStream& stream)
{
    stream.handoff->handles.fetch_add(1);
    return stream;
}

struct Negotiated
{
    std::string endpoint;
    std::string key;
};

// Runs the offer or answer exchange and returns the local endpoint text with the session key. Both
// roles take the key from the offer, the offerer from its own and the answerer from the remote
// one. The handlers must be registered before this runs, because setting the local description can
// start candidate gathering.
asio::awaitable<Result<Negotiated>> negotiate(PeerConnection& peer, const std::optional<std::string>& remote_json,
                                              bool relay_only)
{
    if (!remote_json) {
        auto offer = co_await peer.create_offer();
        if (!offer) {
            co_return std::move(offer).error();
        }
        auto endpoint = encode_webrtc_endpoint(*offer, relay_only);
        if (!endpoint) {
            co_return std::move(endpoint).error();
        }
        if (auto set = co_await peer.set_local_description(*offer); !set) {
            co_return std::move(set).error();
        }
        log::debug(kLogTarget, "local offer SDP built (" + std::to_string(offer->sdp.size()) + " bytes, endpoint " +
                                   std::to_string(endpoint->size()) + " bytes)");
        auto key = webrtc_session_key(offer->sdp);
        if (!key) {
            co_return std::move(key).error();
        }
        log::debug(kLogTarget, "Start webrtc with local key: " + *key);
        co_return Negotiated{std::move(*endpoint), std::move(*key)};
    }
    auto remote = parse_session_description(*remote_json);
    if (!remote) {
        co_return std::move(remote).error();
    }
    // Taken now for the log line below, because the description is moved into the peer connection.
    const auto remote_size = remote->sdp.size();
    auto key = webrtc_session_key(remote->sdp);
    if (!key) {
        co_return std::move(key).error();
    }
    if (auto set = co_await peer.set_remote_description(std::move(*remote)); !set) {
        co_return std::move(set).error();
    }
    auto answer = co_await peer.create_answer();
    if (!answer) {
        co_return std::move(answer).error();
    }
    auto endpoint = encode_webrtc_endpoint(*answer, relay_only);
    if (!endpoint) {
        co_return std::move(endpoint).error();
    }
    if (auto set = co_await peer.set_local_description(*answer); !set) {
        co_return std::move(set).error();
    }
    log::debug(kLogTarget, "remote offer SDP received (" + std::to_string(remote_size) +
                               " bytes), local answer endpoint " + std::to_string(endpoint->size()) + " bytes");
    log::debug(kLogTarget, "Start webrtc with remote key: " + *key);
    co_return Negotiated{std::move(*endpoint), std::move(*key)};
}

// The default set-up task. It leaves the stream in the shared handoff instead of returning it, so
// a stream finished after the caller gave up is still dropped by the handoff's destructor.
asio::awaitable<Result<void>> run_setup(std::string endpoint, std::uint64_t timeout_ms, bool relay_only,
                                        std::shared_ptr<SetupHandoff> handoff)
{
    auto stream = co_await webrtc_stream_setup(std::move(endpoint), timeout_ms, relay_only);
    if (!stream) {
        co_return std::move(stream).error();
    }
    handoff->stream = std::move(*stream);
    co_return Result<void>{};
}

} // namespace

bool congestion_control_wanted(std::string_view option)
{
    return option == "Y";
}

asio::awaitable<Result<WebRtcStream>> webrtc_stream_setup(std::string remote_endpoint, std::uint64_t timeout_ms,
                                                          bool relay_only)
{
    log::debug(kLogTarget, "New webrtc stream (remote endpoint: " + std::to_string(remote_endpoint.size()) + " bytes)");
    std::optional<std::string> remote_json;
    std::string remote_key;
    if (!remote_endpoint.empty()) {
        auto decoded = decode_webrtc_endpoint(remote_endpoint);
        if (!decoded) {
            co_return std::move(decoded).error();
        }
        // An endpoint that decodes to an empty text leaves `remote_json` unset, so this side
        // becomes the offerer just as with no endpoint.
        if (!decoded->empty()) {
            auto description = parse_session_description(*decoded);
            if (!description) {
                co_return std::move(description).error();
            }
            auto key = webrtc_session_key(description->sdp);
            if (!key) {
                co_return std::move(key).error();
            }
            remote_key = std::move(*key);
            remote_json = std::move(*decoded);
        }
    }
    const bool offerer = !remote_json;
    if (!offerer) {
        // A repeated offer is answered from the cache before any connection is made. The lock is
        // not kept during the negotiation below, which is why the cache is searched again at the
        // end.
        auto guard = co_await webrtc_session_lock().lock();
        auto& cache = webrtc_peer_cache();
        if (auto it = cache.find("answer:" + remote_key); it != cache.end()) {
            if (usable(it->second, relay_only)) {
                auto copy = counted_copy(it->second);
                guard.release();
                log::debug(kLogTarget, "Start webrtc with cached peer");
                co_return copy;
            }
            log::debug(kLogTarget, "Ignoring cached webrtc peer (relay_only " +
                                       std::string(word(it->second.relay_only)) + ", wanted " +
                                       std::string(word(relay_only)) + ")");
        }
    }

    // Set before the connection exists, because the switch is read when an association is made. It
    // is shared by the whole process, so the latest set-up decides for associations made after it.
    const bool congestion = congestion_control_wanted(config::get_option("allow-webrtc-congestion-control"));
    set_sctp_congestion_control(congestion);
    auto certificate = make_certificate();
    if (!certificate) {
        co_return std::move(certificate).error();
    }
    PeerConfig config{parse_ice_servers(config::get_option("ice-servers")), relay_only, std::move(*certificate)};

    auto [state_sender, state_receiver] = StateCell::make(WebRtcSessionState{});
    auto [candidate_sender, candidate_receiver] = CandidateQueue::make();

    auto made = current_factory()(std::move(config));
    if (!made) {
        co_return std::move(made).error();
    }
    std::shared_ptr<PeerConnection> peer = std::move(*made);
    peer->on_local_candidate(local_candidate_handler(std::move(candidate_sender)));

    auto slot = std::make_shared<ChannelSlot>();
    if (offerer) {
        auto channel = peer->create_data_channel("bootstrap");
        if (!channel) {
            (void)co_await peer->close();
            co_return std::move(channel).error();
        }
        (*channel)->on_open(bootstrap_open_handler(state_sender));
        slot->channel = std::move(*channel);
    } else {
        // The slot is never empty: the placeholder stands in it until the remote's channel
        // arrives, and the handler shares this same slot.
        slot->channel = placeholder_channel();
        peer->on_data_channel(remote_channel_handler(state_sender, slot));
    }
    // The handler takes the peer as a weak pointer. A strong one, stored inside the peer itself,
    // would keep the connection alive for good.
    peer->on_state_change(session_state_handler(slot, state_sender, peer));

    auto negotiated = co_await negotiate(*peer, remote_json, relay_only);
    if (!negotiated) {
        (void)co_await peer->close();
        co_return std::move(negotiated).error();
    }
    // Only a warning, the stream is still built: 1024 bytes pass silently, 1025 are logged.
    if (negotiated->endpoint.size() > kEndpointBudget) {
        log::warn(kLogTarget, "WebRTC endpoint is " + std::to_string(negotiated->endpoint.size()) +
                                  " bytes, over the " + std::to_string(kEndpointBudget) +
                                  " byte UDP budget; a peer reached over UDP may never receive it");
    }

    WebRtcStream stream{
        .key = std::move(negotiated->key),
        .peer_connection = peer,
        .data_channel = slot,
        .state = state_receiver,
        .local_candidates = std::make_shared<LocalCandidates>(candidate_receiver),
        .channel_io = std::make_shared<DetachedSlot>(),
        .send_gate = std::make_shared<runtime::AsyncLock>(),
        .read_buffers = std::make_shared<ReadBuffers>(),
        .handoff = std::make_shared<WebRtcHandoff>(),
        .endpoint = std::make_shared<const std::string>(std::move(negotiated->endpoint)),
        .timeout_ms = timeout_ms,
        .relay_only = relay_only,
    };

    // The role is part of the key because both ends derive the same session key from one offer. A
    // process that connects to itself thus holds "offer:K" and "answer:K" side by side.
    const std::string cache_key = std::string(offerer ? "offer:" : "answer:") + stream.key;
    auto guard = co_await webrtc_session_lock().lock();
    auto& cache = webrtc_peer_cache();
    // Another set-up for the same offer may have stored its stream while this one negotiated. The
    // stored one wins: the caller gets a counted copy of it, and the connection just made is
    // closed in the background, after the lock is released.
    if (auto it = cache.find(cache_key); it != cache.end() && usable(it->second, relay_only)) {
        auto copy = counted_copy(it->second);
        guard.release();
        spawn_peer_close(peer);
        co_return copy;
    }
    // Overwrites an entry that was found unusable; a plain insert would leave the old one in
    // place.
    cache.insert_or_assign(cache_key, stream);
    guard.release();
    co_return counted_copy(stream);
}

asio::awaitable<Result<stream::MessageStream>> open_webrtc_stream(std::string endpoint, std::uint64_t timeout_ms,
                                                                  bool relay_only)
{
    auto* io = webrtc_io_runtime();
    if (!io) {
        co_return make_error(ErrorKind::Other, "WebRTC I/O runtime unavailable");
    }
    // Copied under the mutex and run outside it, since a mutex must not stay locked across a
    // co_await.
    seams::SetupTask task;
    {
        std::lock_guard lock(seams_mutex);
        task = setup_override ? setup_override : seams::SetupTask(run_setup);
    }
    auto handoff = std::make_shared<SetupHandoff>();
    // The task as an awaitable, not a closure: g++ 12 destroys closures handed to co_spawn twice.
    auto [failure, outcome] = co_await asio::co_spawn(*io, task(std::move(endpoint), timeout_ms, relay_only, handoff),
                                                      asio::as_tuple(asio::use_awaitable));
    // Set when an exception escaped the task; errors the task returns arrive in `outcome`. The
    // exception becomes an error result here, so it does not reach the caller as a throw.
    if (failure) {
        std::string reason = "unknown failure";
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
        }
        co_return make_error(ErrorKind::Other, "WebRTC setup task failed: " + reason);
    }
    if (!outcome) {
        co_return std::move(outcome).error();
    }
    // Can happen with an override that reports success without filling the handoff.
    if (!handoff->stream) {
        co_return make_error(ErrorKind::Other, "WebRTC setup handoff was empty");
    }
    WebRtcStream stream = std::move(*handoff->stream);
    // Moving out leaves the optional engaged with a hollow record, so it is cleared before the
    // handoff's destructor can take it for a stream left behind.
    handoff->stream.reset();
    // Marks the stream as taken by a caller; the count made by the set-up passes to the
    // DataChannelStream built below, whose destructor gives it back.
    stream.handoff->claimed = true;
    stream::WebRtcStream kind;
    kind.send_timeout_ms = timeout_ms;
    kind.channel = std::make_unique<DataChannelStream>(std::move(stream));
    co_return stream::MessageStream(std::move(kind));
}

namespace seams {

// An empty function clears the override. Set-ups that already fetched their factory keep the copy
// they have.
void set_peer_connection_factory(PeerConnectionFactory factory)
{
    std::lock_guard lock(seams_mutex);
    factory_override = std::move(factory);
}

void set_setup_task(SetupTask task)
{
    std::lock_guard lock(seams_mutex);
    setup_override = std::move(task);
}

} // namespace seams

} // namespace qel_common::webrtc
