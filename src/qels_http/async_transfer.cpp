/*
 * Runs one libcurl transfer to its end inside a coroutine, without blocking the thread. libcurl
 * names the sockets and the timeout it cares about through callbacks, Asio waits on them, and each
 * event is fed back through act. When act sees the transfer finished, it cancels the timer that
 * wait_done sleeps on, and the coroutine goes on. There is no lock, so the executor must not run
 * the handlers and the coroutine at the same time. stop has to run before the easy handle is used
 * elsewhere or freed.
 */
#include "async_transfer.h"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <map>

namespace libtarnwick::qels_http {
namespace {

namespace asio = boost::asio;

struct CurlMultiFree
{
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// The multi handle of one transfer and the Asio objects that watch for it. Handlers hold it
// by shared_ptr, so it outlives every wait it started.
class MultiDriver : public std::enable_shared_from_this<MultiDriver>
{
public:
    explicit MultiDriver(asio::any_io_executor executor)
        : executor_(executor)
        , timer_(executor)
        , wake_(executor)
    {}

    ~MultiDriver() = default;

    bool start(CURL* easy)
    {
        multi_.reset(curl_multi_init());
        if (!multi_) {
            return false;
        }
        // The callbacks are installed before the handle is added, because adding it can already
        // ask for a timeout. That request reaches arm_timer and its shared_from_this, so the
        // driver must be owned by a shared_ptr before start is called.
        curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETFUNCTION, &MultiDriver::on_socket);
        curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_.get(), CURLMOPT_TIMERFUNCTION, &MultiDriver::on_timer);
        curl_multi_setopt(multi_.get(), CURLMOPT_TIMERDATA, this);
        easy_ = easy;
        return curl_multi_add_handle(multi_.get(), easy) == CURLM_OK;
    }

    // Waits until the transfer is done; false when the wait was cancelled.
    asio::awaitable<bool> wait_done()
    {
        while (!done_) {
            // This timer is not meant to expire. It ends when act cancels it or when the coroutine
            // is cancelled; both look like an aborted wait, so the error is ignored and done_
            // decides.
            wake_.expires_at(asio::steady_timer::time_point::max());
            boost::system::error_code ignored;
            co_await wake_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
            // done_ is tested first, so a transfer that finished just as the cancellation came
            // still counts as done.
            if (!done_ && (co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
                co_return false;
            }
        }
        co_return true;
    }

    CURLcode result() const { return result_; }

    // Takes the handle out of the multi and lets go of every socket and the timer.
    void stop()
    {
        // Removing the handle can call on_socket, which erases from sockets_, so it must happen
        // before the loop below walks that map.
        if (multi_ && easy_ != nullptr) {
            curl_multi_remove_handle(multi_.get(), easy_);
            easy_ = nullptr;
        }
        // Handlers already queued with a success code still run later. They see this flag and
        // return before touching the multi, which is gone by then.
        stopped_ = true;
        timer_.cancel();
        for (auto& [fd, watch] : sockets_) {
            // Ends the pending waits and gives the descriptor up without closing it, because the
            // socket belongs to libcurl.
            watch->descriptor.release();
        }
        sockets_.clear();
        // Comes last: a removal callback during the cleanup finds no entry and does nothing.
        multi_.reset();
    }

private:
    // The interest libcurl last announced for one socket, and whether a wait is outstanding in
    // each direction. Pending handlers share it, so it can outlive its map entry.
    struct Watch
    {
        explicit Watch(asio::any_io_executor executor, int fd)
            : descriptor(executor, fd)
        {}
        asio::posix::stream_descriptor descriptor;
        int what = CURL_POLL_NONE;
        bool reading = false;
        bool writing = false;
    };

    static int on_socket(CURL*, curl_socket_t fd, int what, void* self, void*)
    {
        static_cast<MultiDriver*>(self)->watch(fd, what);
        return 0;
    }

    static int on_timer(CURLM*, long timeout_ms, void* self)
    {
        static_cast<MultiDriver*>(self)->arm_timer(timeout_ms);
        return 0;
    }

    void watch(curl_socket_t fd, int what)
    {
        if (what == CURL_POLL_REMOVE) {
            if (const auto it = sockets_.find(fd); it != sockets_.end()) {
                // libcurl closes the socket itself.
                it->second->descriptor.release();
                sockets_.erase(it);
            }
            return;
        }
        auto& watch = sockets_[fd];
        if (!watch) {
            watch = std::make_shared<Watch>(executor_, fd);
        }
        watch->what = what;
        arm(fd, watch);
    }

    // Starts at most one wait per direction. If the interest grows from reading to both while a
    // read wait is pending, only the write wait is added.
    void arm(curl_socket_t fd, const std::shared_ptr<Watch>& watch)
    {
        if ((watch->what & CURL_POLL_IN) && !watch->reading) {
            watch->reading = true;
            watch->descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                                         [self = shared_from_this(), fd, watch](boost::system::error_code error) {
                                             // Cleared before ready runs, otherwise arm would take
                                             // the finished wait for a pending one and start no
                                             // new one.
                                             watch->reading = false;
                                             self->ready(fd, watch, error, CURL_CSELECT_IN);
                                         });
        }
        if ((watch->what & CURL_POLL_OUT) && !watch->writing) {
            watch->writing = true;
            watch->descriptor.async_wait(asio::posix::stream_descriptor::wait_write,
                                         [self = shared_from_this(), fd, watch](boost::system::error_code error) {
                                             watch->writing = false;
                                             self->ready(fd, watch, error, CURL_CSELECT_OUT);
                                         });
        }
    }

    void ready(curl_socket_t fd, const std::shared_ptr<Watch>& watch, boost::system::error_code error, int event)
    {
        if (stopped_ || error == asio::error::operation_aborted) {
            return;
        }
        // A failed wait is reported as a socket error, so libcurl decides what becomes of the
        // transfer.
        act(fd, error ? CURL_CSELECT_ERR : event);
        // Still watched with the same interest: wait again.
        if (!stopped_) {
            // act may have removed this socket, and the same number may already belong to a new
            // one. Comparing the Watch pointers keeps the old entry from arming the new socket's
            // descriptor.
            if (const auto it = sockets_.find(fd); it != sockets_.end() && it->second == watch) {
                arm(fd, watch);
            }
        }
    }

    void arm_timer(long timeout_ms)
    {
        // A new timeout replaces the old one, and a negative value means no timer at all. Zero
        // still goes through the timer, so act is not entered from inside a libcurl callback,
        // where calling back into the multi is not allowed.
        timer_.cancel();
        if (timeout_ms < 0) {
            return;
        }
        timer_.expires_after(std::chrono::milliseconds(timeout_ms));
        timer_.async_wait([self = shared_from_this()](boost::system::error_code error) {
            if (!error && !self->stopped_) {
                self->act(CURL_SOCKET_TIMEOUT, 0);
            }
        });
    }

    void act(curl_socket_t fd, int event)
    {
        int running = 0;
        curl_multi_socket_action(multi_.get(), fd, event, &running);
        int left = 0;
        // The end of a transfer is reported only through this queue, so it is emptied after each
        // action.
        while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
            if (message->msg == CURLMSG_DONE) {
                result_ = message->data.result;
                done_ = true;
            }
        }
        if (done_) {
            wake_.cancel();
        }
    }

    asio::any_io_executor executor_;
    asio::steady_timer timer_;
    asio::steady_timer wake_;
    std::unique_ptr<CURLM, CurlMultiFree> multi_;
    CURL* easy_ = nullptr;
    std::map<curl_socket_t, std::shared_ptr<Watch>> sockets_;
    bool done_ = false;
    bool stopped_ = false;
    CURLcode result_ = CURLE_OK;
};

} // namespace

asio::awaitable<HttpResult> perform_async(std::unique_ptr<EasyTransfer> transfer)
{
    auto driver = std::make_shared<MultiDriver>(co_await asio::this_coro::executor);
    if (!driver->start(transfer->handle())) {
        driver->stop();
        co_return HttpFailure{"Failed to set up the request: no multi handle", false, false};
    }
    const bool finished = co_await driver->wait_done();
    const CURLcode code = driver->result();
    driver->stop();
    // After a cancellation the code still holds its initial CURLE_OK, so finished must be tested
    // before the code is believed.
    if (!finished) {
        co_return HttpFailure{std::string(kTransferCancelled), false, false};
    }
    co_return transfer->finish(code);
}

} // namespace libtarnwick::qels_http
