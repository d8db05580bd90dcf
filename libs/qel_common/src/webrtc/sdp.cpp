/*
 * Walks the text line by line and sorts what it finds into session attributes, media sections and
 * their attributes; other line types are checked for form and then skipped. The first malformed
 * line ends the parse with an error that gives its number.
 */
#include "webrtc/sdp.h"

namespace qel_common::webrtc {

namespace {

Error sdp_error(std::size_t line_number, std::string_view what)
{
    return make_error(ErrorKind::InvalidData, "SDP line " + std::to_string(line_number) + ": " + std::string(what));
}

} // namespace

Result<Sdp> parse_sdp(std::string_view text)
{
    Sdp sdp;
    std::size_t line_number = 0;
    while (!text.empty()) {
        // Without a final newline `end` is npos: the line is then the whole rest, and the text
        // becomes empty, which ends the loop.
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++line_number;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        if (line.size() < 2 || line[1] != '=' || line[0] < 'a' || line[0] > 'z') {
            return sdp_error(line_number, "not a type=value line");
        }
        const char kind = line[0];
        const auto value = line.substr(2);
        if (line_number == 1 && kind != 'v') {
            return sdp_error(line_number, "the description must begin with v=");
        }
        if (kind == 'm') {
            // "m=application 9 UDP/DTLS/SCTP webrtc-datachannel" gives the type "application"; the
            // rest is not kept.
            const auto space = value.find(' ');
            if (space == 0 || space == std::string_view::npos) {
                return sdp_error(line_number, "media line without a media type and port");
            }
            sdp.media.push_back(SdpMedia{std::string(value.substr(0, space)), {}});
        } else if (kind == 'a') {
            if (value.empty()) {
                return sdp_error(line_number, "empty attribute");
            }
            // Only the first colon splits: "a=fingerprint:sha-256 AB:CD" gives "fingerprint" and
            // "sha-256 AB:CD". "a=x:" has an empty value, "a=x" none.
            const auto colon = value.find(':');
            SdpAttribute attribute{std::string(value.substr(0, colon)), std::nullopt};
            if (colon != std::string_view::npos) {
                attribute.value = std::string(value.substr(colon + 1));
            }
            (sdp.media.empty() ? sdp.attributes : sdp.media.back().attributes).push_back(std::move(attribute));
        }
    }
    if (line_number == 0) {
        return sdp_error(0, "empty description");
    }
    return sdp;
}

} // namespace qel_common::webrtc
