#pragma once

// The core as the App sees it at start-up, answered in this process: option scopes in memory
// (saved to one JSON file when a profile path is given), translation echoing the key, the app
// name "Varno", the own id "123456789", connection status {"controlling_peers":[]}. Tests script
// any call to answer, fail (ok false) or never answer, feed the global streams and set frames.
// One DemoCore serves the process; each UI instance binds its own CoreCalls over it.

#include <core_calls.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace demo_core {

using Json = nlohmann::ordered_json;

class DemoCore
{
public:
    enum class Mode
    {
        Answer,
        Fail,
        Never,
    };
    struct Script
    {
        Mode mode = Mode::Answer;
        Json value;
        std::string error;
    };

    // With a profile path the option scopes load from it and every write saves it.
    explicit DemoCore(std::filesystem::path profile = {});

    // Script "lookup" or "bind" to fail to make the frame lookup or the typed calls fail.
    ui::CoreBinding binding();

    // Scripts: the next calls of `method` answer `value`, fail with `error`, or never answer.
    void answer(const std::string& method, Json value);
    // Answers queued for the next calls only, used before the standing script.
    void answerOnce(const std::string& method, Json value);
    void fail(const std::string& method, const std::string& error);
    void never(const std::string& method);
    void clearScript(const std::string& method);

    // Every call as "method(arg, arg)", in order.
    std::vector<std::string> calls() const;
    std::size_t callCount(const std::string& method) const;
    void clearCalls();

    // Global streams: the arguments instances opened them with, and feeding one by its argument.
    // Callable from any thread; answers the number of open streams reached.
    std::vector<std::string> streamArguments() const;
    int postText(const std::string& argument, const std::string& text);

    // Frames served by session_get_rgba, by session id text and display.
    void setFrame(const std::string& sessionId, std::int32_t display, std::vector<std::uint8_t> bytes);
    int nextRgbaCount(const std::string& sessionId, std::int32_t display) const;

    // Option scopes.
    std::map<std::string, std::string> mainOptions;
    std::map<std::string, std::string> localOptions;
    std::map<std::string, std::string> localUiOptions;
    std::map<std::string, std::string> buildinOptions;
    std::map<std::pair<std::string, std::string>, std::string> peerOptions;
    std::map<std::string, std::string> cmConfig;
    std::string appName = "Varno";
    std::string myId = "123456789";
    std::string inputSource = "Input source 1";
    bool customClient = false;
    bool incomingOnly = false;
    bool outgoingOnly = false;

    // Used by the per-instance binding.
    std::optional<Script> scriptOf(const std::string& method);
    void record(const std::string& method, const std::vector<std::string>& args);
    void save() const;
    int openStream(const std::string& argument, ui::Scheduler& scheduler, std::function<void(std::string)> onItem,
                   std::shared_ptr<bool> alive);
    const std::uint8_t* frame(const std::string& sessionId, std::int32_t display);
    void releaseFrame(const std::string& sessionId, std::int32_t display);
    std::uint64_t frameSize(const std::string& sessionId, std::int32_t display) const;

private:
    void load();

    std::filesystem::path m_profile;
    mutable std::mutex m_mutex;
    std::map<std::string, Script> m_scripts;
    std::map<std::string, std::vector<Json>> m_once;
    std::vector<std::string> m_calls;
    struct Stream
    {
        std::string argument;
        ui::Scheduler* scheduler;
        std::function<void(std::string)> onItem;
        std::weak_ptr<bool> alive;
    };
    std::vector<Stream> m_streams;
    std::map<std::pair<std::string, std::int32_t>, std::vector<std::uint8_t>> m_frames;
    std::map<std::pair<std::string, std::int32_t>, int> m_released;
};

} // namespace demo_core
