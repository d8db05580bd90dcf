/*
 * Checks the JSON form of Client and its session type. The table test takes its cases from a
 * Python script, compares whether fromJson accepts each one with the script's verdict, and hands
 * the rewritten records back to the script. The other two tests need no script: one pins the
 * defaults of the optional keys and the key order of toJson, the other the precedence in type().
 */
#include <client.h>

#include <gtest/gtest.h>

#include <QProcess>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// Runs the case script with the mode; answers its output.
std::string runScript(const QString& mode, const std::string& input = {})
{
    QProcess python;
    python.start(QStringLiteral(VARNO_PYTHON_EXE), {QStringLiteral(CLIENT_CASES_PY), mode});
    python.write(QByteArray::fromStdString(input));
    // Gives the script its end of input; one that reads stdin to the end would otherwise wait
    // until the timeout below.
    python.closeWriteChannel();
    // EXPECT, since the ASSERT form returns without a value and can't be used in a function that
    // returns a string.
    EXPECT_TRUE(python.waitForFinished(30'000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardOutput().toStdString();
    return python.readAllStandardOutput().toStdString();
}

TEST(CmClientRecord, ThePythonCaseTableDecodesAsExpectedAndEveryRecordWritesBackTheSame)
{
    const Json table = Json::parse(runScript("cases"));
    // Guards against an empty or shortened table, with which the loop would pass while checking
    // little or nothing.
    ASSERT_GT(table.size(), 60u);
    std::string ours;
    for (const auto& c : table) {
        const std::string name = c["name"];
        const Json input = Json::parse(c["json"].get<std::string>());
        // Stays empty when fromJson throws invalid_argument, which is compared with the table's
        // "ok" below. Another kind of exception escapes and fails the test.
        std::optional<Client> decoded;
        try {
            decoded = Client::fromJson(input);
        } catch (const std::invalid_argument&) {
        }
        ASSERT_EQ(decoded.has_value(), c["ok"].get<bool>()) << name;
        if (decoded) {
            const std::string text = decoded->toJson().dump();
            // One record a line, in table order; a refused case leaves no line.
            ours += text + "\n";
            // nlohmann-json is the second reader: the round trip gives the same record.
            EXPECT_EQ(Client::fromJson(Json::parse(text)).toJson(), decoded->toJson()) << name;
        }
    }
    // The output is not needed: the script's exit code, checked in runScript, is the result.
    runScript("check", ours);
}

TEST(CmClientRecord, MissingOptionalKeysReadAsFalseAndEmpty)
{
    Json json = Json::parse(R"({"id":1,"authorized":true,"is_file_transfer":false,"is_view_camera":false,
        "port_forward":"","name":"n","peer_id":"p","keyboard":true,"clipboard":true,"audio":true,"file":true,
        "restart":true,"recording":true,"block_input":true,"disconnected":false,"from_switch":false,
        "in_voice_call":false,"incoming_voice_call":false})");
    const Client client = Client::fromJson(json);
    EXPECT_FALSE(client.isTerminal);
    EXPECT_EQ(client.avatar, "");
    EXPECT_FALSE(client.privacyMode);
    EXPECT_EQ(client.unreadChatMessageCount->get(), 0);
    const Json written = client.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) {
        keys.push_back(key);
    }
    // The vectors compare in order, so moving an assignment in toJson fails here. The three keys
    // absent from the input are expected too, as toJson writes defaults like other values.
    EXPECT_EQ(keys, (std::vector<std::string>{"id",
                                              "authorized",
                                              "is_file_transfer",
                                              "is_view_camera",
                                              "is_terminal",
                                              "port_forward",
                                              "name",
                                              "avatar",
                                              "peer_id",
                                              "keyboard",
                                              "clipboard",
                                              "audio",
                                              "file",
                                              "restart",
                                              "recording",
                                              "block_input",
                                              "privacy_mode",
                                              "disconnected",
                                              "from_switch",
                                              "in_voice_call",
                                              "incoming_voice_call"}));
}

TEST(CmClientRecord, TypePrecedence)
{
    struct Case
    {
        bool file, camera, terminal;
        std::string portForward;
        ClientType type;
    };
    // Each row clears what won in the row above and leaves the weaker marks set, so swapping two
    // checks in type() fails a row.
    const std::vector<Case> cases = {
        {true, true, true, "host:22", ClientType::file},
        {false, true, true, "host:22", ClientType::camera},
        {false, false, true, "host:22", ClientType::terminal},
        {false, false, false, "host:22", ClientType::portForward},
        {false, false, false, "", ClientType::remote},
    };
    for (const auto& c : cases) {
        Client client;
        client.isFileTransfer = c.file;
        client.isViewCamera = c.camera;
        client.isTerminal = c.terminal;
        client.portForward = c.portForward;
        EXPECT_EQ(client.type(), c.type) << c.file << c.camera << c.terminal << c.portForward;
    }
}

} // namespace
} // namespace ui
