// Runs inside the client namespace of the VPN-bypass topology (testing/netns/netns_run): a request
// of the HTTP clients to a server behind the tunnel leaves through the interface the bypass chose.

#include "bypass_interface.h"
#include "http_client.h"

#include "config/option_scopes.h"
#include "interface_list.h"
#include "isolated_test.h"
#include "peer_process.h"
#include "peers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace libtarnwick::qels_http {
namespace {

namespace testing = qel_common::testing;

// An HTTP server answering "hello" on 203.0.113.10:port in en1's peer.
std::unique_ptr<testing::PeerProcess> server_in_en1_peer(const std::string& script)
{
    // std::string cannot be built from a null pointer, so a missing variable is passed on below as
    // an empty name.
    const char* peer = std::getenv("VARNO_NETNS_en1peer");
    auto process = std::make_unique<testing::PeerProcess>(
        std::vector<std::string>{testing::find_on_path("ip"), "netns", "exec", peer != nullptr ? peer : "",
                                 std::string(testing::kDebianPython), "-c", script});
    // Both scripts print "ready" only once their socket is bound and listening, so waiting for the
    // line keeps a request from racing the server's start. EXPECT is used because ASSERT cannot
    // return from a function with a result.
    EXPECT_EQ(process->read_line(), "ready");
    return process;
}

// Two servers share one address behind en1: a listener on port 21116, which the rendezvous option
// names, and the web server on port 8080 that the request goes to.
class VpnBypassNetnsHttp : public testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so nothing runs against an
        // ordinary network set-up.
        ASSERT_NE(std::getenv("VARNO_NETNS_client"), nullptr) << "runs under testing/netns/netns_run";
        platform().set_ipv4_entries(platform::darwin::InterfaceList::ipv4_entries());
        qel_common::config::set_option("custom-rendezvous-server", "203.0.113.10:21116");
        // Accepted sockets are kept in a list because Python closes a connection once its socket
        // object is collected.
        rendezvous_ = server_in_en1_peer("import socket\n"
                                         "s = socket.socket()\n"
                                         "s.bind(('203.0.113.10', 21116))\n"
                                         "s.listen(16)\n"
                                         "print('ready', flush=True)\n"
                                         "held = []\n"
                                         "while True:\n"
                                         "    held.append(s.accept())\n");
        // The Content-Length of 5 matches the body "hello" and tells the client where the answer
        // ends.
        web_ = server_in_en1_peer("import http.server\n"
                                  "class Hello(http.server.BaseHTTPRequestHandler):\n"
                                  "    def do_GET(self):\n"
                                  "        self.send_response(200)\n"
                                  "        self.send_header('Content-Length', '5')\n"
                                  "        self.end_headers()\n"
                                  "        self.wfile.write(b'hello')\n"
                                  "server = http.server.HTTPServer(('203.0.113.10', 8080), Hello)\n"
                                  "print('ready', flush=True)\n"
                                  "server.serve_forever()\n");
    }

    std::unique_ptr<testing::PeerProcess> rendezvous_;
    std::unique_ptr<testing::PeerProcess> web_;
};

TEST_F(VpnBypassNetnsHttp, RequestLeavesThroughTheChosenInterface)
{
    const std::string url = "http://203.0.113.10:8080/";
    // The lookup's answer is handed to the client as its binding, so this one value links the
    // bypass decision to the interface used.
    const auto interface = resolve_http_host_blocking(url);
    EXPECT_EQ(interface, "en1");
    auto client = build_blocking_http_client(TlsType::Plain, false, interface);
    HttpRequest request;
    request.url = url;
    const auto result = client.send(request);
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "hello");
}

} // namespace
} // namespace libtarnwick::qels_http
