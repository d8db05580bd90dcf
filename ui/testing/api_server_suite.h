// A fixture whose suite shares one scripted account server: started with the suite, reset after
// each test, and `serveSignedIn` points the fixture's stand-in core at it.
#pragma once

#include <fake_api_server.h>

#include <string>

namespace ui::testing {

// `Base` is a fixture with an `InstanceFixture f`.
template <class Base>
class WithApiServer : public Base
{
protected:
    static void SetUpTestSuite() { server = new FakeApiServer(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void TearDown() override { server->reset(); }

    // The server reset and knowing `token` as "ann"'s; the UI (not the core) sends the requests,
    // to the server, signed in with the token.
    void serveSignedIn(const std::string& token)
    {
        server->reset();
        server->setState({{"tokens", {{token, "ann"}}}});
        this->f.core.setOption("local", "enable-ui-http-on-core", "N");
        this->f.core.setOption("main", "api-server", server->url());
        this->f.core.setOption("local", "access_token", token);
    }

    static inline FakeApiServer* server = nullptr;
};

} // namespace ui::testing
