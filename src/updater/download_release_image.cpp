/*
 * Streams one URL into a file in a fresh private directory and returns both paths.
 * download_release_image builds the client, has mktemp make the directory, then lets the client
 * drive an ImageWriter: the head callback checks the status and creates the file, the body
 * callback buffers pieces, and a last flush and close finish it. The writer also records how far
 * it got, and those records are read before the client's own result to choose the error and decide
 * whether the directory goes. The time limits are shared process-wide behind one mutex.
 */
#include "download_release_image.h"

#include "connect_trial.h"
#include "log.h"
#include "process_state.h"
#include "system_error.h"
#include "tls/tls_choice.h"
#include "tool_runner.h"
#include "tool_text.h"
#include "update_paths.h"
#include "url/url.h"
#include "utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace libtarnwick::updater {
namespace {

constexpr std::string_view kTarget = "libtarnwick::updater";

std::mutex g_limits_mutex;
DownloadLimits g_limits;

const bool kResetRegistered = qel_common::process_state::register_reset([] {
    std::lock_guard lock(g_limits_mutex);
    g_limits = {};
});

qel_common::Error update_error(std::string text)
{
    return qel_common::make_error(qel_common::ErrorKind::Other, std::move(text));
}

void remove_quietly(const std::filesystem::path& directory)
{
    // The error_code overload does not throw on a file system error, so the caller still returns
    // the error that made it clean up.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

qel_common::Result<std::filesystem::path> make_download_directory()
{
    const auto run = tool_runner().run(tool_paths().mktemp, {"-d", mktemp_template(path_layout(), kDownloadDirPrefix)});
    if (!run) {
        return run.error();
    }
    if (!exited_successfully(run->wait_status)) {
        return update_error("[root-update] Failed to create private download directory: " + lossy_trimmed(run->err));
    }
    const auto text = decode_utf8(run->out);
    if (!text) {
        return update_error("[root-update] mktemp output error: " + text.error().text);
    }
    const auto trimmed = trim_whitespace(*text);
    // An empty path would make the image path relative: "" / "x.dmg" is just "x.dmg", a file in
    // the working directory.
    if (trimmed.empty()) {
        return update_error("[root-update] mktemp returned an empty download directory");
    }
    std::filesystem::path directory(trimmed);
    // Owner-only access is set before the download starts, so the image's wider 0666 (less the
    // umask) does not open it to other users.
    if (::chmod(directory.c_str(), 0700) != 0) {
        return qel_common::last_errno_error();
    }
    return directory;
}

// The image file, created once the final head says 2xx, and the outcome of the body.
struct ImageWriter
{
    std::filesystem::path path;
    // -1 means nothing to close. download_release_image puts it back before its own close, so the
    // destructor cannot close the same number again.
    int fd = -1;
    long status = 0;
    bool head_seen = false;
    std::optional<qel_common::Error> file_error;

    ~ImageWriter()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }

    qel_common::Result<void> on_final_head(long head_status)
    {
        // Set before the range check, so that after a 404 the caller finds head_seen true, status
        // 404 and no file created.
        head_seen = true;
        status = head_status;
        if (status < 200 || status > 299) {
            return update_error("status " + std::to_string(status));
        }
        // O_EXCL fails if the name already exists, even as a symbolic link, so nothing is
        // overwritten or followed.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            file_error = qel_common::last_errno_error();
            return *file_error;
        }
        pending.reserve(kWriteBytes);
        return {};
    }

    // Pieces are collected and written a megabyte at a time: one write(2) per piece would cost
    // about a fifth of the download's time in system calls.
    qel_common::Result<void> on_piece(std::string_view piece)
    {
        // The buffer is emptied before the piece that would overflow it. With full 8192-byte
        // pieces 128 fit exactly (128 * 8192 = 1048576) and the 129th causes the write.
        if (pending.size() + piece.size() > kWriteBytes) {
            if (auto flushed = flush(); !flushed) {
                return flushed;
            }
        }
        pending.insert(pending.end(), piece.begin(), piece.end());
        return {};
    }

    // Writes what was collected, completely.
    qel_common::Result<void> flush()
    {
        std::string_view rest(pending.data(), pending.size());
        // write(2) may take only part: if 1000000 of 1048576 bytes go out, the next round offers
        // the remaining 48576. EINTR means nothing was written, so the same bytes are tried again.
        while (!rest.empty()) {
            const auto written = ::write(fd, rest.data(), rest.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                file_error = qel_common::last_errno_error();
                return *file_error;
            }
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        pending.clear();
        return {};
    }

    static constexpr std::size_t kWriteBytes = 1 << 20;
    // Received bytes not yet in the file. The destructor does not write them, so a complete image
    // needs the explicit flush after the transfer.
    std::vector<char> pending;
};

qels_http::BlockingHttpClient download_client(const std::string& url)
{
    using qel_common::tls::TlsType;
    const auto cached_tls = qel_common::tls::tls_type_for_url(url);
    const auto cached_accept = qel_common::tls::accept_invalid_cert_for_url(url);
    // The remembered TLS type counts only if a certificate answer is remembered too and that
    // answer is false; otherwise the trial starts from PortableTls.
    const bool cached = cached_tls && cached_accept && !*cached_accept;
    // Never falls back to accepting an invalid certificate.
    auto client =
        qels_http::http_connect_trial(url, url, cached ? *cached_tls : TlsType::PortableTls, cached, false, false);
    auto settings = client.settings();
    settings.timeouts = {download_limits().connect_ms, 0};
    return qels_http::BlockingHttpClient(std::move(settings));
}

std::string host_of(const std::string& url)
{
    const auto parsed = qel_common::url::parse(url);
    return parsed && parsed->host ? parsed->host->serialize() : url;
}

} // namespace

DownloadLimits download_limits()
{
    // The copy is taken under the lock, so its three values belong together. A download reads the
    // limits twice, so set them before it starts.
    std::lock_guard lock(g_limits_mutex);
    return g_limits;
}

void set_download_limits(DownloadLimits limits)
{
    std::lock_guard lock(g_limits_mutex);
    g_limits = limits;
}

qel_common::Result<DownloadedImage> download_release_image(const std::string& url)
{
    const auto client = download_client(url);
    auto directory = make_download_directory();
    if (!directory) {
        return directory.error();
    }
    const auto slash = url.rfind('/');
    // Must outlive the send below, because both sink callbacks hold a reference to it.
    ImageWriter writer;
    writer.path = *directory / (slash == std::string::npos ? url : url.substr(slash + 1));

    const auto limits = download_limits();
    qels_http::HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.buffer_bytes = kDownloadPieceBytes;
    request.low_speed = qels_http::LowSpeedLimit{limits.low_speed_bytes_per_second, limits.low_speed_seconds};
    request.sink = qels_http::BodySink{[&writer](long status) { return writer.on_final_head(status); },
                                       [&writer](std::string_view piece) { return writer.on_piece(piece); }};
    const auto response = client.send(std::move(request));
    // The writer is asked before the response, because its status gives the clearer text, such as
    // "404 Not Found", whatever error the client reports for the refused head.
    if (writer.head_seen && (writer.status < 200 || writer.status > 299)) {
        remove_quietly(*directory);
        return update_error("[root-update] Failed to download: " + http_status_text(writer.status));
    }
    if (writer.file_error) {
        remove_quietly(*directory);
        return *writer.file_error;
    }
    if (!response) {
        // Before the head the directory stays for the sweep; a broken body takes it along.
        if (writer.head_seen) {
            remove_quietly(*directory);
        }
        return update_error(response.error().text);
    }
    // Up to a megabyte of the body is still only in memory; an image smaller than that has not
    // been written at all yet.
    if (auto flushed = writer.flush(); !flushed) {
        remove_quietly(*directory);
        return flushed.error();
    }
    const int fd = writer.fd;
    writer.fd = -1;
    // Some file systems report a failed write only at close, so its result decides whether the
    // image counts as complete.
    if (::close(fd) != 0) {
        // Taken before the clean-up, which can change errno.
        auto error = qel_common::last_errno_error();
        remove_quietly(*directory);
        return error;
    }
    qel_common::log::info(kTarget, "[root-update] Download served by " + host_of(response->effective_url));
    qel_common::log::info(kTarget, "[root-update] Downloaded to " + qel_common::utf8::to_lossy(writer.path.string()));
    return DownloadedImage{*directory, writer.path};
}

std::string http_status_text(long status)
{
    static const std::pair<long, std::string_view> kReasons[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {102, "Processing"},
        {103, "Early Hints"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {207, "Multi-Status"},
        {208, "Already Reported"},
        {226, "IM Used"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    // A code outside the table is still printed with its number, so a 599 stays recognisable in
    // the error text.
    for (const auto& [code, reason] : kReasons) {
        if (code == status) {
            return std::to_string(status) + " " + std::string(reason);
        }
    }
    return std::to_string(status) + " <unknown status code>";
}

} // namespace libtarnwick::updater
