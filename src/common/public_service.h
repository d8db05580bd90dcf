#pragma once

// Whether an address belongs to the product family's public service, and the local option read
// that turns the peer-to-peer switches off for a server of the device's own. Plain functions on
// any thread.

#include <string>
#include <string_view>

namespace libtarnwick::common {

// The host of the text read as a URL, else of "http://" + text, in the parser's serialized form,
// one final dot ignored: the public domain itself or a name under it.
bool is_public_service_host(std::string_view address);

// get_local_option, except that "enable-webrtc", "enable-ipv6-punch" and "enable-udp-punch"
// left empty read "N" while the rendezvous server is not the public service's.
std::string get_local_option_gated(std::string_view key);

// Makes get_local_option_gated the IPC handler's session option read (its token requests).
void install_session_option_reader();

} // namespace libtarnwick::common
