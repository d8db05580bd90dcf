// The server configuration string and the "ID/Relay Server" dialog against the stand-in core:
// what is checked, what is stored and in which order, the sign-out when the API server changes,
// the clipboard import and export, and the string as other tools read and write it.

#include "server_settings.h"

#include <dialog_fixture.h>
#include <log_capture.h>

#include <control.h>

#include <QProcess>
#include <QToolButton>

namespace ui {
namespace {

using standin_core::Answer;
using standin_core::CoreValue;
using standin_core::RecordedCall;

// The port in the relay and the "+" and "=" in the key have to survive both the JSON and the
// base64 step of a round trip.
const ServerConfig kConfig{"id.example.net", "relay.example.net:21117", "https://api.example.net",
                           "OeVuKk5nlHiXp+APNn0Y3pC1Iwpwn44JGqrQCsWqmBw="};

// Runs a tool with `input` on stdin; its stdout, or a failure naming the tool.
std::string run(const QString& program, const QStringList& args, const std::string& input)
{
    QProcess process;
    process.start(program, args);
    // ADD_FAILURE records the failure without leaving the function, so the empty result is
    // returned by hand and the caller's comparison still runs.
    if (!process.waitForStarted()) {
        ADD_FAILURE() << program.toStdString() << " did not start";
        return {};
    }
    process.write(QByteArray::fromStdString(input));
    // Tools that read stdin to its end finish only once it is closed; otherwise waitForFinished
    // would sit out its timeout.
    process.closeWriteChannel();
    process.waitForFinished();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().toStdString();
}

// Undoes the encoding by hand, reversal first and base64 second, so that encode is checked against
// Qt's decoder and not only against decode.
TEST(ServerConfigString, EncodesCompactJsonInUrlSafeBase64Reversed)
{
    const ServerConfig config{" id.example.net ", "relay", "", "a+b/c"};
    EXPECT_EQ(config.idServer, "id.example.net") << "the constructor trims";
    EXPECT_EQ(config.toJsonText(), R"({"host":"id.example.net","relay":"relay","api":"","key":"a+b/c"})");
    const std::string encoded = config.encode();
    std::string base64(encoded.rbegin(), encoded.rend());
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(base64), QByteArray::Base64UrlEncoding).toStdString(),
              config.toJsonText());
    EXPECT_EQ(base64.size() % 4, 0u) << "padded";
    // This holds because of the length of the sample: its JSON is 64 bytes, one more than 21
    // groups of three, so the base64 is 88 characters and ends in two "=". A sample of 63 or 66
    // bytes would have no padding and fail here.
    EXPECT_EQ(encoded.front(), '=') << "the padding leads once reversed";
    EXPECT_EQ(ServerConfig::decode(encoded), config);
}

// Builds variants of one encoded string that must read back as the same record, then texts that
// must be refused.
TEST(ServerConfigString, ReadsPlainJsonMissingPaddingTheStandardAlphabetAndRefusesWhatItCannotRead)
{
    // Bytes that give "+" and "/" in the standard alphabet, so both alphabets are exercised.
    const ServerConfig config{"id.example.net", "relay.example.net", "https://api.example.net", "?\?\?>>>~~~"};
    const std::string encoded = config.encode();
    std::string unpadded = encoded;
    // The padding stands at the front of a reversed string. Here the JSON is 103 bytes, so two "="
    // go and 138 characters stay; 138 % 4 is 2, and decode has to add the two back.
    unpadded.erase(0, unpadded.find_first_not_of('='));
    std::string standard = encoded;
    std::replace(standard.begin(), standard.end(), '-', '+');
    std::replace(standard.begin(), standard.end(), '_', '/');
    // If the sample held neither "-" nor "_", the standard alphabet case would repeat the first
    // case and prove nothing.
    ASSERT_NE(standard, encoded);

    struct Case
    {
        const char* name;
        std::string text;
        std::optional<ServerConfig> want;
    };
    // The refusals stop at different places. A numeric key or a list as host sits in a valid
    // object, so readMember fails it with no base64 attempt. The array is valid JSON but no
    // object, so it goes on to the base64 check and fails on its brackets. "ab=cd" reads "dc=ba"
    // once reversed, with letters after the padding.
    const Case cases[] = {
        {"the string", encoded, config},
        {"padding removed", unpadded, config},
        {"standard alphabet", standard, config},
        {"plain JSON", config.toJsonText(), config},
        {"null and missing members", R"({"host":"h","relay":null})", ServerConfig{"h", "", "", ""}},
        {"a numeric key", R"({"host":"h","key":5})", std::nullopt},
        {"a list as host", R"({"host":["h"]})", std::nullopt},
        {"a JSON array", R"(["h"])", std::nullopt},
        {"not base64", "not a configuration!", std::nullopt},
        {"base64 of no JSON object", "==QMyMzM", std::nullopt},
        {"padding inside", "ab=cd", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides are optionals, so a refusal matches std::nullopt and an accepted text is
        // compared field by field.
        EXPECT_EQ(ServerConfig::decode(c.text), c.want);
    }
}

// Checks the format against independent programs in both directions, so a mistake that encode and
// decode share would still show. The test needs rev, basenc, jq and python3 on the machine.
TEST(ServerConfigString, OtherToolsReadAndWriteTheSameBytes)
{
    // The values bring in what JSON must escape (quotes, a backslash, a line break) and what it
    // must leave alone (Chinese characters and an umlaut).
    const ServerConfig config{"服务器.example", "relay \"east\"", "https://api.example.net/ä", "key\\with\nlines"};
    const std::string encoded = config.encode();

    // rev and basenc undo it byte for byte.
    const std::string unreversed = run("rev", {}, encoded + "\n");
    // rev works line by line and keeps the newline given to it; basenc accepts that newline when
    // decoding, so it does not reach the JSON.
    EXPECT_EQ(run("basenc", {"--base64url", "-d"}, unreversed), config.toJsonText());

    // python3 decodes it and writes the same compact JSON, non-ASCII included.
    const std::string script = "import base64, json, sys\n"
                               "s = sys.stdin.read()[::-1]\n"
                               "obj = json.loads(base64.urlsafe_b64decode(s).decode('utf-8'))\n"
                               "sys.stdout.write(json.dumps(obj, separators=(',', ':'), ensure_ascii=False))\n";
    EXPECT_EQ(run("/usr/bin/python3", {"-c", QString::fromStdString(script)}, encoded), config.toJsonText());

    // jq -c agrees on the JSON itself.
    EXPECT_EQ(run("jq", {"-c", "."}, config.toJsonText()), config.toJsonText() + "\n");

    // And what python3 writes, we read.
    const std::string fromPython = run("/usr/bin/python3",
                                       {"-c", "import base64, json, sys\n"
                                              "j = json.dumps({'host': 'h.example', 'relay': 'r', 'api': None,"
                                              " 'key': 'k'}, separators=(',', ':')).encode()\n"
                                              "sys.stdout.write(base64.urlsafe_b64encode(j).decode()[::-1])\n"},
                                       "");
    // Python writes None as null, which decode reads as an empty API server.
    EXPECT_EQ(ServerConfig::decode(fromPython), (ServerConfig{"h.example", "r", "", "k"}));
}

// Runs setServerConfig without a dialog and offers the recorded core calls and the error slots for
// checking.
class ServerConfigSave : public testing::DialogFixture
{
protected:
    // The answers are set through free functions by symbol, not on this fixture, so they are taken
    // back here lest the next test meet them.
    ~ServerConfigSave() override
    {
        for (const char* symbol : {"wire_main_test_if_valid_server", "wire_main_get_api_server"}) {
            standin_core::clearAnswer(symbol);
        }
    }

    // Spawns the save, lets it run to its end and returns its result. Without controllers no input
    // field is written.
    bool save(ServerConfig config, std::optional<ServerControllers> controllers = std::nullopt)
    {
        std::optional<bool> result;
        // The lambda captures nothing and takes all it needs as parameters: those are kept in the
        // coroutine's frame, while captures would die with the temporary lambda at the end of this
        // statement. result is a reference into save, so the task must be over before save
        // returns.
        instance().spawn([](UiInstance& instance, std::shared_ptr<ServerErrors> errors, ServerConfig config,
                            std::optional<ServerControllers> controllers, std::optional<bool>& result) -> Task<void> {
            result = co_await setServerConfig(instance, std::move(controllers), errors, config);
        }(instance(), errors, std::move(config), std::move(controllers), result));
        settle();
        // An empty optional means the coroutine never got to its end, which would otherwise look
        // like a refused save.
        EXPECT_TRUE(result.has_value()) << "the save ended";
        return result.value_or(false);
    }

    // Keeps the order in which the calls were made, so a test can compare sequences as well as
    // counts.
    std::vector<std::string> coreCalls(std::string_view prefix)
    {
        std::vector<std::string> out;
        for (const auto& call : f.core.calls()) {
            if (call.starts_with(prefix)) {
                out.push_back(call);
            }
        }
        return out;
    }

    // Each address answers its own problem, checked to be asked with testWithProxy true.
    void serverProblems(std::map<std::string, std::string> problems)
    {
        // The map is captured by value because the core asks after this function has returned.
        standin_core::setAnswerFunction("wire_main_test_if_valid_server", [problems](const RecordedCall& call) {
            EXPECT_EQ(call.arguments.at(1).integer, 1) << "testWithProxy";
            // An address without an entry gets the empty text, which the save takes as usable.
            auto it = problems.find(call.arguments.at(0).bytes);
            return Answer::value(CoreValue::text(it == problems.end() ? "" : it->second));
        });
    }

    // Index 0 is the ID server, 1 the relay server and 2 the API server; the key has no error.
    std::string error(std::size_t i) { return (*errors)[i].get(); }

    // One object serves all saves of a test, so an error left by the first is still there for the
    // second.
    std::shared_ptr<ServerErrors> errors = std::make_shared<ServerErrors>();
};

// The old ID server is stored first, so that the test can tell clearing an option from leaving it
// alone.
TEST_F(ServerConfigSave, FourEmptyValuesAreStoredAsFourEmptyOptionsWithoutACheck)
{
    f.core.setOption("main", "custom-rendezvous-server", "old.example.net");
    EXPECT_TRUE(save(ServerConfig{}));
    EXPECT_TRUE(coreCalls("mainTestIfValidServer").empty());
    // The sequence is compared whole: the options are written in this order, and empty values are
    // written too instead of skipped.
    EXPECT_EQ(coreCalls("mainSetOption"),
              (std::vector<std::string>{"mainSetOption(custom-rendezvous-server, )", "mainSetOption(relay-server, )",
                                        "mainSetOption(api-server, )", "mainSetOption(key, )"}));
    EXPECT_EQ(f.core.option("main", "custom-rendezvous-server"), std::nullopt) << "the empty text clears it";
}

TEST_F(ServerConfigSave, OneTrailingSlashGoesAndTheNormalisedValuesReachTheFieldsAndTheCore)
{
    struct Case
    {
        const char* given;
        const char* stored;
    };
    // Exactly one slash goes, hence "a//" becomes "a/". White space goes first, or the slash in "
    // b.example.net/  " would not be at the end.
    const Case cases[] = {{"a/", "a"}, {"a//", "a/"}, {"  b.example.net/  ", "b.example.net"}, {"c", "c"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        QLineEdit fields[4];
        ServerControllers controllers{&fields[0], &fields[1], &fields[2], &fields[3]};
        // The expected calls below are those of one case, so the calls of the case before are
        // dropped.
        f.core.clearCalls();
        ServerConfig config;
        config.idServer = c.given;
        config.relayServer = c.given;
        config.apiServer = "https://" + trimmed(c.given);
        config.key = std::string(" ") + c.given + " ";
        EXPECT_TRUE(save(config, controllers));
        EXPECT_EQ(fields[0].text().toStdString(), c.stored);
        EXPECT_EQ(fields[1].text().toStdString(), c.stored);
        EXPECT_EQ(fields[2].text().toStdString(), std::string("https://") + c.stored);
        EXPECT_EQ(fields[3].text().toStdString(), trimmed(c.given)) << "the key keeps its slash";
        // The two calls are for the ID and the relay server, which hold the same text here. The
        // API server is checked by its prefix alone and the key not at all.
        EXPECT_EQ(coreCalls("mainTestIfValidServer"),
                  (std::vector<std::string>{std::string("mainTestIfValidServer(") + c.stored + ", true)",
                                            std::string("mainTestIfValidServer(") + c.stored + ", true)"}));
        EXPECT_EQ(f.core.option("main", "custom-rendezvous-server"), c.stored);
        EXPECT_EQ(f.core.option("main", "api-server"), std::string("https://") + c.stored);
    }
}

TEST_F(ServerConfigSave, AnApiServerWithoutHttpIsRefusedUnderItsFieldAndNothingIsStored)
{
    for (const char* api : {"ftp://x", "api.example.net", "HTTPS://api.example.net"}) {
        SCOPED_TRACE(api);
        f.core.clearCalls();
        EXPECT_FALSE(save(ServerConfig{"id.example.net", "", api, ""}));
        EXPECT_EQ(error(2), "API Server: invalid_http");
        EXPECT_TRUE(coreCalls("mainSetOption").empty());
    }
}

// The save stops at the first problem. Errors placed beforehand in the later slots show which
// checks were reached, since a check that runs overwrites its slot.
TEST_F(ServerConfigSave, ACheckThatFailsShowsTheTranslatedAnswerAndKeepsTheOtherErrors)
{
    standin_core::setAnswerFunction("wire_translate", [](const RecordedCall& call) {
        const std::string& key = call.arguments.at(0).bytes;
        return Answer::value(CoreValue::text(key == "Invalid server" ? "Ungültiger Server" : key));
    });
    (*errors)[1].set("relay error from before");
    (*errors)[2].set("api error from before");
    serverProblems({{"bad.example.net", "Invalid server"}});
    // "nohttp" would be refused as well, but the ID server fails first and the API server is not
    // looked at.
    EXPECT_FALSE(save(ServerConfig{"bad.example.net", "relay.example.net", "nohttp", ""}));
    EXPECT_EQ(error(0), "Ungültiger Server");
    EXPECT_EQ(error(1), "relay error from before") << "its check never ran";
    EXPECT_EQ(error(2), "api error from before");
    EXPECT_TRUE(coreCalls("mainSetOption").empty());
    EXPECT_EQ(coreCalls("mainTestIfValidServer").size(), 1u);

    // A good ID server clears its error; the relay's problem stops the save there.
    serverProblems({{"bad-relay.example.net", "Failed to connect to relay server"}});
    // The new answers list only the relay, so the ID server now passes and its slot is set to the
    // empty text.
    EXPECT_FALSE(save(ServerConfig{"id.example.net", "bad-relay.example.net", "", ""}));
    EXPECT_EQ(error(0), "");
    EXPECT_EQ(error(1), "Failed to connect to relay server");
    // The fixture's destructor does not clear this symbol, so the test does.
    standin_core::clearAnswer("wire_translate");
}

// A sign-out takes three things together: a user who is signed in, an old server that is not
// empty, and a new one that differs. Each of the last three cases leaves one of them out.
TEST_F(ServerConfigSave, ChangingTheApiServerSignsTheSignedInUserOutOfTheOldOne)
{
    struct Case
    {
        const char* name;
        const char* user;
        const char* before;
        const char* after;
        bool signsOut;
    };
    const Case cases[] = {
        {"signed in, changed", "anna", "https://old.example.net", "https://new.example.net", true},
        {"signed out, changed", "", "https://old.example.net", "https://new.example.net", false},
        {"signed in, from empty", "anna", "", "https://new.example.net", false},
        {"signed in, unchanged", "anna", "https://same.example.net", "https://same.example.net", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.core.clearCalls();
        root->userModel.userName.set(c.user);
        // The save asks for the API server twice, before and after storing, and these two answers
        // are used up in that order.
        f.core.answerOnce("mainGetApiServer", c.before);
        f.core.answerOnce("mainGetApiServer", c.after);
        EXPECT_TRUE(save(ServerConfig{"", "", c.after, ""}));
        // The save only spawns the sign-out and does not wait for it, so the scheduler runs on
        // until it is done.
        f.scheduler->runUntilIdle();
        // The sign-out's request goes to the old server, and the user is signed out.
        const auto logouts = coreCalls("mainHttpRequest(" + std::string(c.before) + "/api/logout, post");
        EXPECT_EQ(logouts.size(), c.signsOut ? 1u : 0u);
        // *c.user is the first character of the name and is zero for the empty name, so this
        // expects a signed-in user only where there was one and no sign-out took place.
        EXPECT_EQ(root->userModel.isLogin(), !c.signsOut && *c.user);
    }
}

// Drives the real dialog through its widgets, and takes the call lists, error answers and clean-up
// from the fixture above.
class ServerConfigDialog : public ServerConfigSave
{
protected:
    // Relies on the object names the dialog gives its inputs: "serverField:" and the option's key.
    QLineEdit* field(const char* option) { return part<QLineEdit>(QString("serverField:") + option); }
    std::vector<std::string> fieldTexts()
    {
        std::vector<std::string> texts;
        for (const char* option : {"custom-rendezvous-server", "relay-server", "api-server", "key"}) {
            // A missing field becomes "(none)", so the comparison fails with a readable text and
            // no null pointer is followed.
            texts.push_back(field(option) ? field(option)->text().toStdString() : "(none)");
        }
        return texts;
    }
    QToolButton* titleButton(const char* tip) { return part<QToolButton>(QString("glyphButton:") + tip); }
    // ASSERT_NE needs a function returning void and leaves only this one, so a test goes on even
    // when the dialog did not open.
    void open()
    {
        instance().spawn(showServerSettings(instance(), manager()));
        settle();
        ASSERT_NE(dialog(), nullptr);
    }
};

TEST_F(ServerConfigDialog, OpensWithTheCoreOptionsAndSavesThemWithToastAndCallback)
{
    f.core.setOption("main", "custom-rendezvous-server", "id.example.net");
    f.core.setOption("main", "key", "OeVuKk5nlHiXp+APNn0Y3pC1Iwpwn44JGqrQCsWqmBw=");
    int changed = 0;
    instance().spawn(showServerSettings(instance(), manager(), [&changed] { ++changed; }));
    settle();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(fieldTexts(),
              (std::vector<std::string>{"id.example.net", "", "", "OeVuKk5nlHiXp+APNn0Y3pC1Iwpwn44JGqrQCsWqmBw="}));
    EXPECT_EQ(part<QLabel>("dialogTitle")->text(), "ID/Relay Server");
    // The focus is given by a posted callback, so it can be seen only after settle.
    EXPECT_EQ(QApplication::focusWidget(), field("custom-rendezvous-server"));

    // Enter and Escape do nothing.
    key(Qt::Key_Escape);
    key(Qt::Key_Return);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(coreCalls("mainSetOption").empty());

    // Typed with spaces and a slash on purpose; the last check expects the stored option without
    // them.
    field("relay-server")->setText(" relay.example.net/ ");
    field("api-server")->setText("https://api.example.net");
    press("OK");
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(toasts(), std::vector<std::string>{"Successful"});
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(f.core.option("main", "relay-server"), "relay.example.net");
}

// With the ID and relay fields empty no address check is needed, so the missing "http" is the
// first thing to stop the save.
TEST_F(ServerConfigDialog, AFailedSaveShowsFailedAndTheErrorUnderItsFieldAndStaysOpen)
{
    open();
    field("api-server")->setText("api.example.net");
    press("OK");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(toasts(), std::vector<std::string>{"Failed"});
    std::vector<std::string> shown;
    // Each of the three server fields has an error label that is hidden while its text is empty,
    // so only the visible ones count.
    for (auto* line : dialog()->findChildren<QLabel*>("serverFieldError")) {
        if (line->isVisible()) {
            shown.push_back(line->text().toStdString());
        }
    }
    EXPECT_EQ(shown, std::vector<std::string>{"API Server: invalid_http"});
    press("Cancel");
    EXPECT_EQ(dialog(), nullptr);
}

// The options hold secrets next to the server values. The broken JSON carries one, and the log
// must name the fault without quoting it.
TEST_F(ServerConfigDialog, UnreadableOptionsOpenFourEmptyFieldsAndLogTheFaultWithoutTheText)
{
    testing::LogCapture log;
    f.core.answerOnce("mainGetOptions", R"({"2fa":"SECRETSECRET", broken)");
    open();
    EXPECT_EQ(fieldTexts(), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_EQ(log.countPrefix("Invalid server config: "), 1u);
    EXPECT_FALSE(log.mentions("SECRETSECRET"));
}

TEST_F(ServerConfigDialog, ExportThenImportGivesTheSameValuesAndImportRefusesWhatItCannotUse)
{
    testing::LogCapture log;
    open();
    // The trailing spaces must not reach the clipboard: the export below equals the encoding of
    // the trimmed record.
    field("custom-rendezvous-server")->setText(QString::fromStdString(kConfig.idServer) + "  ");
    field("relay-server")->setText(QString::fromStdString(kConfig.relayServer));
    field("api-server")->setText(QString::fromStdString(kConfig.apiServer));
    field("key")->setText(QString::fromStdString(kConfig.key));
    titleButton("Export Server Config")->click();
    settle();
    const std::string exported = clipboardFake->text().toStdString();
    EXPECT_EQ(exported, kConfig.encode());
    EXPECT_EQ(log.count("ServerConfig export: " + exported), 1u);
    EXPECT_EQ(toasts(), std::vector<std::string>{"Export server configuration successfully"});
    // Each check expects a single toast, so the clock moves on before the next one is raised.
    advance(4000);

    struct Case
    {
        const char* name;
        QString clipboard;
        std::string toast;
        std::vector<std::string> fields;
    };
    const std::vector<std::string> want = {kConfig.idServer, kConfig.relayServer, kConfig.apiServer, kConfig.key};
    // Differs from the exported values in every field, so a refused import can be told from one
    // that wrote the fields.
    const std::vector<std::string> other = {"other.example.net", "", "", ""};
    // The refusals differ in kind: "hello" has five characters, a length base64 cannot have; the
    // numeric key fails in readMember; the empty host decodes well but names no ID server.
    const Case cases[] = {
        {"empty", "  ", "Clipboard is empty", other},
        {"no configuration", "hello", "Invalid server configuration", other},
        {"a numeric key", R"({"host":"h","key":1})", "Invalid server configuration", other},
        {"an empty host", QString::fromStdString(ServerConfig{"", "r", "https://a", "k"}.encode()),
         "Invalid server configuration", other},
        {"the string", QString::fromStdString(exported), "Import server configuration successfully", want},
        {"its JSON", QString::fromStdString(kConfig.toJsonText()), "Import server configuration successfully", want},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < 4; ++i) {
            dialog()->findChildren<QLineEdit*>()[int(i)]->setText(QString::fromStdString(other[i]));
        }
        // Emptied for each case, so an ID server found afterwards can only come from that import.
        f.core.setOption("main", "custom-rendezvous-server", "");
        clipboardFake->setText(c.clipboard);
        titleButton("Import server config")->click();
        settle();
        EXPECT_EQ(toasts(), std::vector<std::string>{c.toast});
        EXPECT_EQ(fieldTexts(), c.fields);
        // A successful import stores the values itself, while a refused one leaves the option
        // empty.
        EXPECT_EQ(f.core.option("main", "custom-rendezvous-server").value_or(""),
                  c.fields == want ? kConfig.idServer : "")
            << "stored at once, without OK";
        advance(4000);
    }
}

} // namespace
} // namespace ui
