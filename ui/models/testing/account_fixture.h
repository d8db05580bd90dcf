#pragma once

// One instance bound to the stand-in core with its window-wide root, whose requests take the
// App's own client to the scripted account server (started once per suite, reset per test).

#include <ffi.h>

#include <app_harness.h>
#include <fake_api_server.h>
#include <task_runner.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ui::testing {

class AccountFixture : public ::testing::Test
{
protected:
    using Json = nlohmann::ordered_json;

    static void SetUpTestSuite() { server = new FakeApiServer(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server->running());
        server->reset();
        f.init();
        f.core.setOption("local", "enable-ui-http-on-core", "N");
        f.core.setOption("main", "api-server", server->url());
        f.core.answer("mainGetUuid", "uuid-of-this-mac");
        root = f.instance->registry().put<FFI>("", FFI::create(*f.instance), true);
    }
    void TearDown() override
    {
        // Ends stalled answers, so no request outlives its test.
        server->reset();
    }

    template <class T>
    T run(Task<T> task)
    {
        auto result = runTask(*f.instance, *f.scheduler, std::move(task));
        if (!result) {
            ADD_FAILURE() << "the task did not end";
            return T{};
        }
        return std::move(*result);
    }
    void run(Task<void> task)
    {
        auto done = std::make_shared<bool>(false);
        f.instance->spawn(
            [](Task<void> inner, std::shared_ptr<bool> flag) -> Task<void> {
                co_await std::move(inner);
                *flag = true;
            }(std::move(task), done),
            "test task");
        EXPECT_TRUE(pumpUntil(*f.scheduler, [&] { return *done; })) << "the task did not end";
    }
    // A user the server knows, signed in with the token it issued.
    std::string signIn(const std::string& name = "ann", const std::string& email = "ann@example.net")
    {
        server->setState(
            {{"users", {{{"name", name}, {"password", "pw"}, {"email", email}, {"display_name", "Ann"}}}}});
        auto [status, body] = server->send("POST", "/api/login", Json{{"username", name}, {"password", "pw"}}.dump());
        EXPECT_EQ(status, 200);
        const std::string token = Json::parse(body)["access_token"];
        f.core.setOption("local", "access_token", token);
        return token;
    }
    std::string localOption(const std::string& key) { return f.core.option("local", key).value_or(""); }

    static FakeApiServer* server;
    InstanceFixture f;
    std::shared_ptr<FFI> root;
};

inline FakeApiServer* AccountFixture::server = nullptr;

} // namespace ui::testing
