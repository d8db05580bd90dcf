#pragma once

// The sign-in dialogs' tests: a shown main window bound to the stand-in core, with its
// window-wide root, whose account requests go to the scripted account server (started once per
// suite, reset per test). Helpers find the open dialog and its parts as a user sees them.

#include <dialog_fixture.h>
#include <fake_api_server.h>
#include <log_capture.h>
#include <task_runner.h>

#include <control.h>

#include <QLineEdit>
#include <QTest>

#include <memory>
#include <optional>
#include <string>

namespace ui::testing {

class SignInFixture : public DialogFixture
{
protected:
    using Json = nlohmann::ordered_json;

    static void SetUpTestSuite() { server = new FakeApiServer(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    SignInFixture()
    {
        server->reset();
        f.core.setOption("local", "enable-ui-http-on-core", "N");
        f.core.setOption("main", "api-server", server->url());
        f.core.answer("mainGetUuid", "uuid-of-this-mac");
    }
    ~SignInFixture() override { server->reset(); }

    // Turns Qt's loop and the scheduler until `done`: the account server answers through Qt
    // Network.
    bool settleUntil(const std::function<bool()>& done)
    {
        const bool ok = pumpUntil(*f.scheduler, done);
        settle();
        return ok;
    }
    void addUser(const std::string& name, const std::string& password)
    {
        server->setState({{"users", {{{"name", name}, {"password", password}, {"email", name + "@example.net"}}}}});
    }
    void type(QLineEdit& edit, const QString& text)
    {
        edit.setFocus();
        QTest::keyClicks(&edit, text);
        settle();
    }
    QString visibleText(const QString& objectName)
    {
        auto* label = dialog() ? dialog()->findChild<QLabel*>(objectName) : nullptr;
        return label && label->isVisible() ? label->text() : QString();
    }
    std::string localOption(const std::string& key) { return f.core.option("local", key).value_or(""); }

    static FakeApiServer* server;
    LogCapture log;
};

inline FakeApiServer* SignInFixture::server = nullptr;

} // namespace ui::testing
