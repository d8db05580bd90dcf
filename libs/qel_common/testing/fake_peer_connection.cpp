/*
 * Connects pairs of peers inside one process, with no network. Each description carries the id of
 * the peer that made it, and set_remote_description looks that id up in a process-wide registry.
 * Once both peers have a local description and point at each other, try_connect marks them
 * connected and gives every channel a linked mirror on the other side. A write then goes straight
 * into the far channel's queue, where read picks it up. Handlers are posted to one shared strand,
 * except for the Closed state, which close() reports directly. FakeWebRtcStack installs the
 * factory that hands these peers to the code under test.
 */
#include "fake_peer_connection.h"

#include "runtime/deadline.h"
#include "webrtc/certificate.h"
#include "webrtc/io_runtime.h"
#include "webrtc/seams.h"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <map>

namespace qel_common::testing {

namespace asio = boost::asio;
using webrtc::PeerState;

namespace {

// Handler calls of one connection run in order, as the stack delivers them.
using Strand = asio::strand<asio::io_context::executor_type>;

// Built on first use from the runtime pointer, so callers must check that the runtime exists, as
// post() does. All fake peers share this strand, so posted handlers of two different peers do not
// overlap either.
Strand& fake_strand()
{
    static Strand strand = asio::make_strand(*webrtc::webrtc_io_runtime());
    return strand;
}

// Never runs the work inline, so a caller may hold its own mutex here, as on_open does. Without a
// runtime the work is dropped.
void post(std::function<void()> work)
{
    if (webrtc::webrtc_io_runtime()) {
        asio::post(fake_strand(), std::move(work));
    }
}

// Guards the map of peer ids. The entries are weak, so being registered does not keep a peer
// alive.
std::mutex registry_mutex;
std::map<std::string, std::weak_ptr<FakePeerConnection>>& registry()
{
    static std::map<std::string, std::weak_ptr<FakePeerConnection>> peers;
    return peers;
}

// Takes the text after the tag up to the line end: "a=x-fake-peer:fake3\r\n" gives "fake3".
// Without the tag the result is empty.
std::string fake_peer_of(std::string_view sdp)
{
    constexpr std::string_view tag = "a=x-fake-peer:";
    const auto at = sdp.find(tag);
    if (at == std::string_view::npos) {
        return {};
    }
    const auto rest = sdp.substr(at + tag.size());
    return std::string(rest.substr(0, rest.find_first_of("\r\n")));
}

// Forwards to the channel and shares its ownership, so the channel lives as long as a detached
// user holds this.
class FakeDetached final : public webrtc::DetachedChannel
{
public:
    explicit FakeDetached(std::shared_ptr<FakeDataChannel> channel)
        : channel_(std::move(channel))
    {}
    asio::awaitable<Result<void>> write(std::span<const std::uint8_t> message) override
    {
        co_return co_await channel_->write(message);
    }
    asio::awaitable<Result<std::size_t>> read(std::span<std::uint8_t> into) override
    {
        co_return co_await channel_->read(into);
    }

private:
    std::shared_ptr<FakeDataChannel> channel_;
};

} // namespace

// The open check and the registration share one lock, so a handler is posted once whether it is
// set before or after the channel opens. If the channel closes first, stored handlers are not
// called.
void FakeDataChannel::on_open(std::function<void()> handler)
{
    std::lock_guard lock(mutex_);
    if (open_) {
        post(std::move(handler));
    } else {
        open_handlers_.push_back(std::move(handler));
    }
}

void FakeDataChannel::open()
{
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(mutex_);
        if (open_ || closed_) {
            return;
        }
        open_ = true;
        // Swapped out under the lock and posted after it. Since open_ is already set, a handler
        // registered from now on is posted by on_open itself.
        handlers.swap(open_handlers_);
    }
    for (auto& handler : handlers) {
        post(std::move(handler));
    }
}

// Every call is counted, but only the first one has an effect. It queues an end marker for the
// local reader and one for the far side. Both pushes happen after the lock is released, because
// push() takes the mutex itself. Messages already queued are still read before the end.
asio::awaitable<Result<void>> FakeDataChannel::close()
{
    std::shared_ptr<FakeDataChannel> far;
    {
        std::lock_guard lock(mutex_);
        ++closes_;
        if (closed_) {
            co_return Result<void>{};
        }
        closed_ = true;
        open_ = false;
        far = far_.lock();
    }
    push(std::monostate{});
    if (far) {
        far->deliver_end();
    }
    co_return Result<void>{};
}

Result<std::shared_ptr<webrtc::DetachedChannel>> FakeDataChannel::detach()
{
    std::lock_guard lock(mutex_);
    if (!open_) {
        return make_error(ErrorKind::NotConnected, "data channel is not open");
    }
    return std::shared_ptr<webrtc::DetachedChannel>(std::make_shared<FakeDetached>(shared_from_this()));
}

// Appends in arrival order and wakes the waiting reader, if there is one. The signal is dropped
// after one use, as read() makes a new one each time round.
void FakeDataChannel::push(Item item)
{
    std::lock_guard lock(mutex_);
    incoming_.push_back(std::move(item));
    if (waiter_) {
        waiter_->try_send(boost::system::error_code{});
        waiter_.reset();
    }
}

void FakeDataChannel::deliver(std::vector<std::uint8_t> message)
{
    push(std::move(message));
}

void FakeDataChannel::deliver_error(Error error)
{
    push(std::move(error));
}

// Marks this side closed as if the far side had ended it; closes() does not count it.
void FakeDataChannel::deliver_end()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        open_ = false;
    }
    push(std::monostate{});
}

void FakeDataChannel::fail_writes_after(int writes)
{
    std::lock_guard lock(mutex_);
    fail_after_ = writes;
}

void FakeDataChannel::set_write_delay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    write_delay_ = delay;
}

bool FakeDataChannel::is_open() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

int FakeDataChannel::closes() const
{
    std::lock_guard lock(mutex_);
    return closes_;
}

std::vector<std::vector<std::uint8_t>> FakeDataChannel::written() const
{
    std::lock_guard lock(mutex_);
    return written_;
}

// Turning this off saves the memory for the copies in long transfers; writes() goes on counting.
void FakeDataChannel::keep_written(bool keep)
{
    std::lock_guard lock(mutex_);
    keep_written_ = keep;
}

std::size_t FakeDataChannel::writes() const
{
    std::lock_guard lock(mutex_);
    return writes_;
}

asio::awaitable<Result<void>> FakeDataChannel::write(std::span<const std::uint8_t> message)
{
    // The delay is copied out first because the mutex must not be held across a co_await, which
    // may resume on another thread. The closed check comes after the sleep, so a channel closed
    // during the delay fails the write.
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(mutex_);
        delay = write_delay_;
    }
    if (delay.count() > 0) {
        co_await runtime::sleep_until(runtime::deadline_after(static_cast<std::uint64_t>(delay.count())));
    }
    std::shared_ptr<FakeDataChannel> far;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            co_return make_error(ErrorKind::BrokenPipe, "data channel closed");
        }
        // Counts successful writes since the channel was made, not since the script was set. With
        // 2, the first two writes pass and the third fails, as do all later ones, since a failed
        // write does not raise the count. A negative value turns the failure off.
        if (fail_after_ >= 0 && writes_ >= static_cast<std::size_t>(fail_after_)) {
            co_return make_error(ErrorKind::BrokenPipe, "scripted write failure");
        }
        ++writes_;
        if (keep_written_) {
            written_.emplace_back(message.begin(), message.end());
        }
        far = far_.lock();
    }
    // Delivered with no lock held, so two channels writing to each other cannot each hold one
    // mutex while waiting for the other. Without a live far channel the write still succeeds.
    if (far) {
        far->deliver(std::vector<std::uint8_t>(message.begin(), message.end()));
    }
    co_return Result<void>{};
}

// Takes one queued item per call, or waits for one. Made for a single reader at a time, as waiter_
// holds just one signal.
asio::awaitable<Result<std::size_t>> FakeDataChannel::read(std::span<std::uint8_t> into)
{
    while (true) {
        auto waiter = runtime::make_signal();
        {
            std::lock_guard lock(mutex_);
            if (!incoming_.empty()) {
                Item item = std::move(incoming_.front());
                incoming_.pop_front();
                if (auto* error = std::get_if<Error>(&item)) {
                    co_return *error;
                }
                auto* message = std::get_if<std::vector<std::uint8_t>>(&item);
                if (!message) {
                    incoming_.push_front(std::monostate{}); // the end stays the end
                    co_return std::size_t{0};
                }
                // A message is handed over whole or not at all: 10 bytes for a 4-byte buffer give
                // an error, and the message has already left the queue.
                if (message->size() > into.size()) {
                    co_return make_error(ErrorKind::InvalidData, "message larger than 65536 bytes");
                }
                std::copy(message->begin(), message->end(), into.begin());
                co_return message->size();
            }
            // Set under the same lock that found the queue empty, so the next push is sure to see
            // it. After the wake-up the loop looks at the queue again.
            waiter_ = waiter;
        }
        auto [ec] = co_await waiter->async_receive(asio::as_tuple(asio::use_awaitable));
        if (ec) {
            co_return make_error(ErrorKind::Other, "read cancelled");
        }
    }
}

FakePeerConnection::FakePeerConnection(webrtc::PeerConfig config)
    : config_(std::move(config))
{
    // The counter is shared by the whole process, so ids do not repeat: fake1, fake2 and so on.
    static std::atomic<int> next{1};
    id_ = "fake" + std::to_string(next++);
    script_ = {
        {"candidate:1 1 udp 2122260223 198.51.100.1 40000 typ host", "0", 0},
        {"2 1 udp 1686052607 198.51.100.1 40001 typ srflx raddr 198.51.100.1 rport 40000", "0", 0},
    };
}

FakePeerConnection::~FakePeerConnection()
{
    // Does nothing for a peer that never made an offer or answer, as those are what register it.
    std::lock_guard lock(registry_mutex);
    registry().erase(id_);
}

Result<std::shared_ptr<webrtc::DataChannel>> FakePeerConnection::create_data_channel(const std::string& label)
{
    return std::shared_ptr<webrtc::DataChannel>(create_channel(label));
}

std::shared_ptr<FakeDataChannel> FakePeerConnection::create_channel(const std::string& label,
                                                                    FakeChannelOptions options)
{
    auto channel = std::make_shared<FakeDataChannel>(label, options);
    bool connected = false;
    {
        // Adding the channel and reading connected_ must share one lock. try_connect sets the flag
        // and copies the channel list under the same mutex, so a new channel is crossed either
        // there or here, never twice and never missed.
        std::lock_guard lock(mutex_);
        channels_.push_back(channel);
        connected = connected_;
    }
    if (connected) {
        cross(channel);
    }
    return channel;
}

// Builds the far twin of a channel with the same label and delivery options and links the two. The
// twin goes straight into the remote's list, not through create_channel, which would cross it back
// again. If the remote is gone, the result is null and the channel stays unopened.
std::shared_ptr<FakeDataChannel> FakePeerConnection::cross(const std::shared_ptr<FakeDataChannel>& local)
{
    auto remote = remote_.lock();
    if (!remote) {
        return nullptr;
    }
    FakeChannelOptions options{local->ordered(), local->max_packet_lifetime(), local->max_retransmits()};
    auto mirror = std::make_shared<FakeDataChannel>(local->label(), options);
    local->link(mirror);
    mirror->link(local);
    ChannelHandler handler;
    {
        std::lock_guard lock(remote->mutex_);
        remote->channels_.push_back(mirror);
        handler = remote->channel_handler_;
    }
    // The remote's handler runs before either side opens, so it can still register on_open on the
    // new channel. The lambda keeps both channels alive until then.
    post([handler, mirror, local] {
        if (handler) {
            handler(mirror);
        }
        mirror->open();
        local->open();
    });
    return mirror;
}

void FakePeerConnection::on_local_candidate(CandidateHandler handler)
{
    std::lock_guard lock(mutex_);
    candidate_handler_ = std::move(handler);
}

void FakePeerConnection::on_data_channel(ChannelHandler handler)
{
    std::lock_guard lock(mutex_);
    channel_handler_ = std::move(handler);
}

void FakePeerConnection::on_state_change(StateHandler handler)
{
    std::lock_guard lock(mutex_);
    state_handler_ = std::move(handler);
}

asio::awaitable<Result<webrtc::SessionDescription>> FakePeerConnection::create_offer()
{
    {
        // Registered here and not in the constructor, where weak_from_this() would still be empty.
        // From now on the id in the description can be found by the other peer.
        std::lock_guard lock(registry_mutex);
        registry()[id_] = weak_from_this();
    }
    std::string sdp = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0\r\n"
                      "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\nc=IN IP4 0.0.0.0\r\n"
                      "a=fingerprint:" +
                      config_.certificate.fingerprint + "\r\na=x-fake-peer:" + id_ + "\r\na=setup:actpass\r\n" +
                      "a=candidate:1 1 udp 2122260223 198.51.100.1 40000 typ host\r\n";
    std::size_t padding = 0;
    {
        std::lock_guard lock(mutex_);
        padding = sdp_padding_;
    }
    // Adds the padding plus 10 bytes for the attribute name and line end: 100 makes the text 110
    // bytes longer.
    if (padding > 0) {
        sdp += "a=x-pad:" + std::string(padding, 'p') + "\r\n";
    }
    co_return webrtc::SessionDescription{webrtc::SdpType::Offer, std::move(sdp)};
}

asio::awaitable<Result<webrtc::SessionDescription>> FakePeerConnection::create_answer()
{
    if (remote_.expired()) {
        co_return make_error(ErrorKind::Other, "fake: no remote offer to answer");
    }
    // Registers this peer too, so the offering side can look up the answer's id.
    auto offer = co_await create_offer();
    offer->type = webrtc::SdpType::Answer;
    co_return offer;
}

asio::awaitable<Result<void>> FakePeerConnection::set_local_description(webrtc::SessionDescription description)
{
    std::vector<webrtc::IceCandidate> script;
    bool ends = true;
    {
        std::lock_guard lock(mutex_);
        local_ = std::move(description);
        script = script_;
        ends = gathering_ends_;
    }
    // Posted before try_connect() posts anything, so the handlers see the candidates, then the
    // empty end marker, then the state changes.
    for (auto& candidate : script) {
        emit_candidate(candidate);
    }
    if (ends) {
        emit_candidate(std::nullopt);
    }
    try_connect();
    co_return Result<void>{};
}

asio::awaitable<Result<void>> FakePeerConnection::set_remote_description(webrtc::SessionDescription description)
{
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(mutex_);
        delay = negotiation_delay_;
    }
    if (delay.count() > 0) {
        co_await runtime::sleep_until(runtime::deadline_after(static_cast<std::uint64_t>(delay.count())));
    }
    // Declared outside the lock on purpose: if this turns out to be the last reference, dropping
    // it runs the peer's destructor, which takes registry_mutex itself.
    std::shared_ptr<FakePeerConnection> remote;
    {
        std::lock_guard lock(registry_mutex);
        if (auto it = registry().find(fake_peer_of(description.sdp)); it != registry().end()) {
            remote = it->second.lock();
        }
    }
    if (!remote) {
        co_return make_error(ErrorKind::InvalidData, "fake: the description names no live fake peer");
    }
    {
        std::lock_guard lock(mutex_);
        remote_ = remote;
    }
    try_connect();
    co_return Result<void>{};
}

// Called after each description is set, and only the call that completes the pair goes on. In the
// usual order, A sets its offer, B sets it as remote and then sets its own answer, and all of
// these return early. A setting B's answer as remote is the step that connects.
void FakePeerConnection::try_connect()
{
    auto remote = remote_.lock();
    if (!remote) {
        return;
    }
    std::vector<std::shared_ptr<FakeDataChannel>> ours;
    std::vector<std::shared_ptr<FakeDataChannel>> theirs;
    {
        // Locks both mutexes together, so both peers may get here at once without deadlock. Both
        // flags change under these locks, so just one of the two calls does the connecting.
        std::scoped_lock lock(mutex_, remote->mutex_);
        if (connected_ || !local_ || !remote->local_ || remote->remote_.lock().get() != this) {
            return;
        }
        connected_ = true;
        remote->connected_ = true;
        ours = channels_;
        theirs = remote->channels_;
    }
    // Posted ahead of the channel work, so on the strand both peers are told Connected before any
    // of these channels opens.
    for (auto* peer : {this, remote.get()}) {
        peer->emit_state(PeerState::Connecting);
        peer->emit_state(PeerState::Connected);
    }
    // Walks copies made before any crossing. cross() adds mirrors to the live lists, and walking
    // those would mirror the mirrors.
    for (auto& channel : ours) {
        cross(channel);
    }
    for (auto& channel : theirs) {
        remote->cross(channel);
    }
}

asio::awaitable<Result<void>> FakePeerConnection::add_ice_candidate(webrtc::IceCandidate candidate)
{
    std::lock_guard lock(mutex_);
    // Only recorded; connecting does not depend on candidates.
    remote_candidates_.push_back(std::move(candidate));
    co_return Result<void>{};
}

asio::awaitable<Result<void>> FakePeerConnection::close()
{
    std::vector<std::shared_ptr<FakeDataChannel>> channels;
    {
        std::lock_guard lock(mutex_);
        ++closes_;
        channels = channels_;
    }
    // Works on a copy, as the mutex cannot be held over the co_await. Closing a channel also ends
    // its twin, but the other peer gets no state change from this.
    for (auto& channel : channels) {
        (void)co_await channel->close();
    }
    // Reported before the close returns, as the real stack does.
    StateHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = state_handler_;
    }
    if (handler) {
        handler(PeerState::Closed);
    }
    co_return Result<void>{};
}

void FakePeerConnection::emit_state(PeerState state)
{
    // The handler is picked now, so replacing it later does not redirect a call that is already
    // posted.
    StateHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = state_handler_;
    }
    if (handler) {
        post([handler, state] { handler(state); });
    }
}

void FakePeerConnection::emit_candidate(std::optional<webrtc::IceCandidate> candidate)
{
    // The handler is read when the call runs, so a replaced one never sees later calls.
    post([self = shared_from_this(), candidate] {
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

int FakePeerConnection::closes() const
{
    std::lock_guard lock(mutex_);
    return closes_;
}

std::vector<webrtc::IceCandidate> FakePeerConnection::remote_candidates() const
{
    std::lock_guard lock(mutex_);
    return remote_candidates_;
}

std::vector<std::shared_ptr<FakeDataChannel>> FakePeerConnection::channels() const
{
    std::lock_guard lock(mutex_);
    return channels_;
}

void FakePeerConnection::script_candidates(std::vector<webrtc::IceCandidate> candidates)
{
    std::lock_guard lock(mutex_);
    script_ = std::move(candidates);
}

void FakePeerConnection::set_negotiation_delay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    negotiation_delay_ = delay;
}

void FakePeerConnection::set_gathering_ends(bool ends)
{
    std::lock_guard lock(mutex_);
    gathering_ends_ = ends;
}

void FakePeerConnection::set_sdp_padding(std::size_t bytes)
{
    std::lock_guard lock(mutex_);
    sdp_padding_ = bytes;
}

// Shared between the stack and the factory lambda, so a factory call still under way stays valid
// while the stack is destroyed.
struct FakeWebRtcStack::State
{
    std::mutex mutex;
    std::vector<std::shared_ptr<FakePeerConnection>> made;
    std::optional<Error> failure;
    std::chrono::milliseconds negotiation_delay{0};
    std::size_t sdp_padding = 0;
    bool gathering_ends = true;
};

FakeWebRtcStack::FakeWebRtcStack()
    : state_(std::make_shared<State>())
{
    webrtc::seams::set_peer_connection_factory(
        [state = state_](webrtc::PeerConfig config) -> Result<std::shared_ptr<webrtc::PeerConnection>> {
            // The settings are read at each creation, so a change affects later peers only. A
            // scripted failure returns before anything is added to made.
            std::lock_guard lock(state->mutex);
            if (state->failure) {
                return *state->failure;
            }
            auto peer = std::make_shared<FakePeerConnection>(std::move(config));
            peer->set_negotiation_delay(state->negotiation_delay);
            peer->set_sdp_padding(state->sdp_padding);
            peer->set_gathering_ends(state->gathering_ends);
            state->made.push_back(peer);
            return std::shared_ptr<webrtc::PeerConnection>(peer);
        });
}

FakeWebRtcStack::~FakeWebRtcStack()
{
    // Removes the factory set by the constructor. Peers already made live on for as long as
    // someone holds them.
    webrtc::seams::set_peer_connection_factory(nullptr);
}

// Bypasses the factory: the peer is not listed in made(), and the stack's scripted failure, delay,
// padding and gathering settings do not apply to it.
std::shared_ptr<FakePeerConnection> FakeWebRtcStack::make(bool relay_only)
{
    auto certificate = webrtc::make_certificate();
    return std::make_shared<FakePeerConnection>(webrtc::PeerConfig{{}, relay_only, std::move(*certificate)});
}

std::vector<std::shared_ptr<FakePeerConnection>> FakeWebRtcStack::made() const
{
    std::lock_guard lock(state_->mutex);
    return state_->made;
}

void FakeWebRtcStack::fail_creation(std::optional<Error> error)
{
    std::lock_guard lock(state_->mutex);
    // Stays in force for every later creation until it is cleared with an empty value.
    state_->failure = std::move(error);
}

} // namespace qel_common::testing

namespace qel_common::testing {

void FakeWebRtcStack::set_negotiation_delay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(state_->mutex);
    // Existing peers keep their delay; use the peer's own setter to change one.
    state_->negotiation_delay = delay;
}

void FakeWebRtcStack::set_gathering_ends(bool ends)
{
    std::lock_guard lock(state_->mutex);
    // With false, later peers still report their candidates but not the end marker.
    state_->gathering_ends = ends;
}

void FakeWebRtcStack::set_sdp_padding(std::size_t bytes)
{
    std::lock_guard lock(state_->mutex);
    state_->sdp_padding = bytes;
}

} // namespace qel_common::testing
