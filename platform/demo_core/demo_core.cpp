/*
 * Answers the app's core calls in process. A typical call on a Binding works out a default from
 * DemoCore's state, then goes through sync or async, which record the call, ask scriptOf for a
 * script and give back the scripted answer, the scripted error or that default. Bindings made from
 * one DemoCore share it, and its mutex guards scripts, recorded calls, streams and frames. Events
 * travel the other way: postText hands text to the scheduler of each live stream opened with the
 * same argument. The core must outlive its bindings and the accessors that binding() hands out.
 */
#include "demo_core.h"

#include <fstream>

namespace demo_core {
namespace {

using ui::CoreError;
using ui::CoreResult;
using ui::Task;

// Suspends for good: the frame is destroyed with its instance, never resumed.
struct NeverAwaiter
{
    bool await_ready() const noexcept { return false; }
    // The handle is dropped here, so nothing is left that could resume the coroutine.
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};

// Scripted failures of synchronous calls carry this code, while async uses "BRIDGE", so a caller
// can tell the two paths apart.
CoreError syncError(const std::string& text)
{
    return CoreError{"EXECUTE_SYNC", text};
}

// A scripted value of the wrong JSON type does not fail the call: get<T> throws, and the fallback
// is used. A script holding "yes" for a bool call therefore gives the unscripted default.
template <class T>
T fromJson(const Json& value, T fallback)
{
    try {
        return value.get<T>();
    } catch (const Json::exception&) {
        return fallback;
    }
}

// One instance's view of the shared core. It keeps no options or frames of its own, so a value set
// through one binding is seen by the others on the same core.
class Binding final : public ui::CoreCalls
{
public:
    Binding(DemoCore& core, ui::Scheduler& scheduler)
        : m_core(core)
        , m_scheduler(scheduler)
        , m_alive(std::make_shared<bool>(true))
    {}

    // The call is recorded before its script is looked up, so failing calls show in the record
    // too. The script lookup may use up one queued answer, so it must happen once per call. A
    // Never script has no effect here, since a synchronous call has to return: it gives the
    // fallback.
    template <class T>
    CoreResult<T> sync(const std::string& method, const std::vector<std::string>& args, T fallback)
    {
        m_core.record(method, args);
        auto script = m_core.scriptOf(method);
        if (script && script->mode == DemoCore::Mode::Fail) {
            return syncError(script->error);
        }
        if (script && script->mode == DemoCore::Mode::Answer) {
            return fromJson<T>(script->value, fallback);
        }
        return fallback;
    }

    // Runs as a bool call so that recording and scripting stay in one place. The bool itself is
    // dropped and only an error is passed on.
    CoreResult<void> syncVoid(const std::string& method, const std::vector<std::string>& args)
    {
        auto r = sync<bool>(method, args, true);
        if (!r) {
            return r.error();
        }
        return {};
    }

    // Method and arguments are taken by value because the coroutine frame has to own them across
    // its suspensions. The frame also uses this binding through its members, so the binding must
    // still exist when the coroutine resumes.
    template <class T>
    Task<CoreResult<T>> async(std::string method, std::vector<std::string> args, T fallback)
    {
        m_core.record(method, args);
        // This is a copy taken before the first suspension. Changing the script while the call is
        // waiting does not alter its outcome.
        auto script = m_core.scriptOf(method);
        if (script && script->mode == DemoCore::Mode::Never) {
            // The call has already been recorded at this point, so one that never answers still
            // shows in calls().
            co_await NeverAwaiter{};
        }
        // The core answers from its own thread; the reply reaches the instance after its current work.
        co_await ui::delay(m_scheduler, 0);
        if (script && script->mode == DemoCore::Mode::Fail) {
            co_return CoreError{"BRIDGE", script->error};
        }
        if (script && script->mode == DemoCore::Mode::Answer) {
            co_return fromJson<T>(script->value, fallback);
        }
        co_return fallback;
    }

    // The async twin of syncVoid: a bool call whose value is dropped and whose error is passed on.
    Task<CoreResult<void>> asyncVoid(std::string method, std::vector<std::string> args)
    {
        auto r = co_await async<bool>(std::move(method), std::move(args), true);
        if (!r) {
            co_return r.error();
        }
        co_return CoreResult<void>{};
    }

    // A missing key reads as an empty string. This matches store, which erases a key when it is
    // set to empty.
    static std::string lookup(const std::map<std::string, std::string>& store, const std::string& key)
    {
        auto it = store.find(key);
        return it == store.end() ? std::string() : it->second;
    }

    CoreResult<std::string> translate(const std::string& name, const std::string& locale) override
    {
        return sync<std::string>("translate", {name, locale}, name);
    }
    CoreResult<std::string> mainGetAppNameSync() override
    {
        return sync<std::string>("mainGetAppNameSync", {}, m_core.appName);
    }
    CoreResult<std::string> mainGetBuildinOption(const std::string& key) override
    {
        return sync<std::string>("mainGetBuildinOption", {key}, lookup(m_core.buildinOptions, key));
    }
    CoreResult<bool> isIncomingOnly() override { return sync<bool>("isIncomingOnly", {}, m_core.incomingOnly); }
    CoreResult<bool> isOutgoingOnly() override { return sync<bool>("isOutgoingOnly", {}, m_core.outgoingOnly); }
    CoreResult<bool> isCustomClient() override { return sync<bool>("isCustomClient", {}, m_core.customClient); }
    CoreResult<std::string> mainGetInputSource() override
    {
        return sync<std::string>("mainGetInputSource", {}, m_core.inputSource);
    }
    CoreResult<std::string> mainGetOptionSync(const std::string& key) override
    {
        return sync<std::string>("mainGetOptionSync", {key}, lookup(m_core.mainOptions, key));
    }
    CoreResult<std::string> mainGetLocalOption(const std::string& key) override
    {
        return sync<std::string>("mainGetLocalOption", {key}, lookup(m_core.localOptions, key));
    }
    CoreResult<std::string> mainGetPeerOptionSync(const std::string& id, const std::string& key) override
    {
        // Peer options are keyed by the pair of id and key, so the single-key lookup does not fit
        // here.
        auto it = m_core.peerOptions.find({id, key});
        return sync<std::string>("mainGetPeerOptionSync", {id, key},
                                 it == m_core.peerOptions.end() ? std::string() : it->second);
    }
    CoreResult<std::string> getLocalUiOption(const std::string& key) override
    {
        return sync<std::string>("getLocalUiOption", {key}, lookup(m_core.localUiOptions, key));
    }
    CoreResult<bool> mainIsOptionFixed(const std::string& key) override
    {
        return sync<bool>("mainIsOptionFixed", {key}, false);
    }
    CoreResult<std::int64_t> versionToNumber(const std::string& version) override
    {
        // Dotted parts, three decimal digits each: "1.2.3" orders before "1.10.0".
        std::int64_t number = 0;
        std::size_t start = 0;
        // Four parts are always accounted for, and anything after the fourth is ignored. "1.2.3"
        // grows as 1, 1002, 1002003 and is then padded to 1002003000; "1.10.0" gives 1010000000.
        for (int part = 0; part < 4; ++part) {
            const auto end = version.find('.', start);
            const auto piece = version.substr(start, end == std::string::npos ? std::string::npos : end - start);
            std::int64_t n = 0;
            for (char c : piece) {
                // Digits are read up to the first other character, so "3-beta" counts as 3 and an
                // empty part as 0.
                if (c < '0' || c > '9') {
                    break;
                }
                n = n * 10 + (c - '0');
            }
            // The cap keeps a large part from spilling into the one before it: "1.1000" becomes
            // 1999000000, still below 2000000000 for "2".
            number = number * 1000 + std::min<std::int64_t>(n, 999);
            if (end == std::string::npos) {
                for (int rest = part + 1; rest < 4; ++rest) {
                    number *= 1000;
                }
                break;
            }
            start = end + 1;
        }
        return sync<std::int64_t>("versionToNumber", {version}, number);
    }
    CoreResult<bool> mainHideDock() override { return sync<bool>("mainHideDock", {}, true); }
    // The size comes from the same frame table the accessor reads, and is 0 when no frame is set
    // for this session and display.
    CoreResult<std::uint64_t> sessionGetRgbaSize(const std::string& sessionId, std::int32_t display) override
    {
        return sync<std::uint64_t>("sessionGetRgbaSize", {sessionId, std::to_string(display)},
                                   m_core.frameSize(sessionId, display));
    }
    CoreResult<void> sessionNextRgba(const std::string& sessionId, std::int32_t display) override
    {
        // The release is counted before the script is consulted, so a call scripted to fail still
        // raises nextRgbaCount.
        m_core.releaseFrame(sessionId, display);
        return syncVoid("sessionNextRgba", {sessionId, std::to_string(display)});
    }
    // The texture pointer is only written to the call record as a decimal number; it is not
    // dereferenced here.
    CoreResult<void> sessionRegisterPixelbufferTexture(const std::string& sessionId, std::int32_t display,
                                                       std::uintptr_t ptr) override
    {
        return syncVoid("sessionRegisterPixelbufferTexture", {sessionId, std::to_string(display), std::to_string(ptr)});
    }
    CoreResult<void> sessionRegisterGpuTexture(const std::string& sessionId, std::int32_t display,
                                               std::uintptr_t ptr) override
    {
        return syncVoid("sessionRegisterGpuTexture", {sessionId, std::to_string(display), std::to_string(ptr)});
    }

    Task<CoreResult<std::string>> mainGetOption(std::string key) override
    {
        // The default is read when the call is made, not when the reply arrives, so a write in
        // between does not show in this answer.
        auto fallback = lookup(m_core.mainOptions, key);
        return async<std::string>("mainGetOption", {key}, fallback);
    }
    Task<CoreResult<void>> mainSetOption(std::string key, std::string value) override
    {
        // This is a plain function that returns a task, so the scope is changed and saved before
        // the caller awaits anything. A scripted failure reports an error but does not undo the
        // write.
        store(m_core.mainOptions, key, value);
        return asyncVoid("mainSetOption", {key, value});
    }
    Task<CoreResult<void>> mainSetLocalOption(std::string key, std::string value) override
    {
        store(m_core.localOptions, key, value);
        return asyncVoid("mainSetLocalOption", {key, value});
    }
    Task<CoreResult<void>> setLocalUiOption(std::string key, std::string value) override
    {
        store(m_core.localUiOptions, key, value);
        return asyncVoid("setLocalUiOption", {key, value});
    }
    Task<CoreResult<void>> mainSetInputSource(std::string sessionId, std::string value) override
    {
        // Kept in memory only: save() does not write the input source to the profile.
        m_core.inputSource = value;
        return asyncVoid("mainSetInputSource", {sessionId, value});
    }
    Task<CoreResult<void>> mainCheckConnectStatus() override { return asyncVoid("mainCheckConnectStatus", {}); }
    Task<CoreResult<void>> mainStartIpcUrlServer() override { return asyncVoid("mainStartIpcUrlServer", {}); }
    Task<CoreResult<void>> mainChangeTheme(std::string dark) override { return asyncVoid("mainChangeTheme", {dark}); }
    Task<CoreResult<void>> cmInit() override { return asyncVoid("cmInit", {}); }
    Task<CoreResult<std::string>> cmGetConfig(std::string name) override
    {
        auto fallback = lookup(m_core.cmConfig, name);
        return async<std::string>("cmGetConfig", {name}, fallback);
    }
    Task<CoreResult<void>> mainDeviceId(std::string id) override { return asyncVoid("mainDeviceId", {id}); }
    Task<CoreResult<void>> mainDeviceName(std::string name) override { return asyncVoid("mainDeviceName", {name}); }
    Task<CoreResult<void>> mainSetHomeDir(std::string home) override { return asyncVoid("mainSetHomeDir", {home}); }
    Task<CoreResult<void>> mainInit(std::string appDir, std::string customClientConfig) override
    {
        return asyncVoid("mainInit", {appDir, customClientConfig});
    }

    void startGlobalEventStream(std::string appType, std::function<void(std::string)> onItem) override
    {
        m_core.record("startGlobalEventStream", {appType});
        // The core keeps only a weak reference to m_alive. Once this binding is destroyed the
        // reference expires and the stream counts as closed, with no call to unregister it.
        m_core.openStream(appType, m_scheduler, std::move(onItem), m_alive);
    }

private:
    // Setting an empty value removes the key, so the profile holds no empty entries written this
    // way. Each change saves the whole profile at once.
    void store(std::map<std::string, std::string>& scope, const std::string& key, const std::string& value)
    {
        if (value.empty()) {
            scope.erase(key);
        } else {
            scope[key] = value;
        }
        m_core.save();
    }

    DemoCore& m_core;
    ui::Scheduler& m_scheduler;
    // Streams of a gone instance are closed: the core holds only this weak token.
    std::shared_ptr<bool> m_alive;
};

Json toJson(const std::map<std::string, std::string>& scope)
{
    // Starting from an object makes an empty scope come out as {} and not as null.
    Json out = Json::object();
    for (const auto& [k, v] : scope) {
        out[k] = v;
    }
    return out;
}

// Merges into the scope without clearing it: keys already there stay unless the input has them.
// Entries that are not strings are skipped one by one, so a bad entry does not cost the others.
void fromJsonScope(const Json& in, std::map<std::string, std::string>& scope)
{
    if (!in.is_object()) {
        return;
    }
    for (const auto& [k, v] : in.items()) {
        if (v.is_string()) {
            scope[k] = v.get<std::string>();
        }
    }
}

} // namespace

DemoCore::DemoCore(std::filesystem::path profile)
    : m_profile(std::move(profile))
{
    load();
}

// Both callbacks capture this core by pointer, so the core must stay at the same address for as
// long as they are in use.
ui::CoreBinding DemoCore::binding()
{
    return ui::CoreBinding{[this]() -> ui::RgbaAccessor {
                               record("lookup", {"session_get_rgba"});
                               if (auto script = scriptOf("lookup"); script && script->mode == Mode::Fail) {
                                   // An empty accessor stands for a failed lookup. The script is
                                   // consulted when the accessor is asked for, not for each frame
                                   // read through it.
                                   return {};
                               }
                               return [this](const char* sessionId, std::int32_t display) {
                                   // A null session id is turned into an empty one, because
                                   // building a std::string from a null pointer is undefined.
                                   return frame(sessionId ? sessionId : "", display);
                               };
                           },
                           [this](ui::Scheduler& scheduler) -> std::unique_ptr<ui::CoreCalls> {
                               if (auto script = scriptOf("bind"); script && script->mode == Mode::Fail) {
                                   return nullptr;
                               }
                               return std::make_unique<Binding>(*this, scheduler);
                           }};
}

void DemoCore::answer(const std::string& method, Json value)
{
    // m_mutex is not recursive, so a method that holds it must not call another that locks it.
    std::lock_guard lock(m_mutex);
    m_scripts[method] = Script{Mode::Answer, std::move(value), {}};
}

void DemoCore::fail(const std::string& method, const std::string& error)
{
    std::lock_guard lock(m_mutex);
    m_scripts[method] = Script{Mode::Fail, {}, error};
}

void DemoCore::never(const std::string& method)
{
    std::lock_guard lock(m_mutex);
    m_scripts[method] = Script{Mode::Never, {}, {}};
}

// Removes the standing script only. Answers queued with answerOnce stay and are still used first.
void DemoCore::clearScript(const std::string& method)
{
    std::lock_guard lock(m_mutex);
    m_scripts.erase(method);
}

void DemoCore::answerOnce(const std::string& method, Json value)
{
    std::lock_guard lock(m_mutex);
    m_once[method].push_back(std::move(value));
}

// Queued answers go first, oldest first, and each is used once; then the standing script applies
// to every further call. With fail("x", "e") and answerOnce("x", 1), the first call answers 1 and
// the next ones fail with "e". The script is returned by value so the caller can use it after the
// lock is gone.
std::optional<DemoCore::Script> DemoCore::scriptOf(const std::string& method)
{
    std::lock_guard lock(m_mutex);
    if (auto once = m_once.find(method); once != m_once.end() && !once->second.empty()) {
        Script script{Mode::Answer, once->second.front(), {}};
        once->second.erase(once->second.begin());
        return script;
    }
    auto it = m_scripts.find(method);
    if (it == m_scripts.end()) {
        return std::nullopt;
    }
    return it->second;
}

void DemoCore::record(const std::string& method, const std::vector<std::string>& args)
{
    // The text is built before the lock is taken. A call with "s" and "0" becomes
    // "sessionNextRgba(s, 0)".
    std::string line = method + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        line += (i ? ", " : "") + args[i];
    }
    std::lock_guard lock(m_mutex);
    m_calls.push_back(line + ")");
}

std::vector<std::string> DemoCore::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::size_t DemoCore::callCount(const std::string& method) const
{
    std::lock_guard lock(m_mutex);
    // The opening bracket is part of the prefix, so counting mainGetOption does not also count
    // mainGetOptionSync.
    return std::size_t(std::count_if(m_calls.begin(), m_calls.end(),
                                     [&](const std::string& c) { return c.starts_with(method + "("); }));
}

void DemoCore::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

std::vector<std::string> DemoCore::streamArguments() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& s : m_streams) {
        if (!s.alive.expired()) {
            out.push_back(s.argument);
        }
    }
    return out;
}

// Closed streams stay in the list, so the number returned counts every stream opened so far, not
// just the live ones.
int DemoCore::openStream(const std::string& argument, ui::Scheduler& scheduler, std::function<void(std::string)> onItem,
                         std::shared_ptr<bool> alive)
{
    std::lock_guard lock(m_mutex);
    m_streams.push_back(Stream{argument, &scheduler, std::move(onItem), alive});
    return int(m_streams.size());
}

int DemoCore::postText(const std::string& argument, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    int reached = 0;
    for (const auto& s : m_streams) {
        if (s.argument != argument || s.alive.expired()) {
            continue;
        }
        ++reached;
        // The task gets its own copies of the callback, the token and the text, because m_streams
        // may reallocate before it runs. The lock is held here, so post has to queue the task: a
        // callback run in place that called back into the core would lock m_mutex twice.
        s.scheduler->post([onItem = s.onItem, alive = s.alive, text] {
            // Checked again because the instance may have gone between posting and running. The
            // count returned by postText therefore means tasks posted, not texts delivered.
            if (!alive.expired()) {
                onItem(text);
            }
        });
    }
    return reached;
}

void DemoCore::setFrame(const std::string& sessionId, std::int32_t display, std::vector<std::uint8_t> bytes)
{
    std::lock_guard lock(m_mutex);
    // Empty bytes remove the frame, so frame() then gives null and frameSize() gives 0.
    if (bytes.empty()) {
        m_frames.erase({sessionId, display});
    } else {
        m_frames[{sessionId, display}] = std::move(bytes);
    }
}

// The pointer refers to the stored bytes and outlives the lock. It holds until setFrame replaces
// or removes this same session and display; changes to other keys do not move it, since map nodes
// stay in place.
const std::uint8_t* DemoCore::frame(const std::string& sessionId, std::int32_t display)
{
    std::lock_guard lock(m_mutex);
    auto it = m_frames.find({sessionId, display});
    return it == m_frames.end() ? nullptr : it->second.data();
}

std::uint64_t DemoCore::frameSize(const std::string& sessionId, std::int32_t display) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_frames.find({sessionId, display});
    return it == m_frames.end() ? 0 : it->second.size();
}

// Only counts the release. The bytes stay available until setFrame changes them.
void DemoCore::releaseFrame(const std::string& sessionId, std::int32_t display)
{
    std::lock_guard lock(m_mutex);
    ++m_released[{sessionId, display}];
}

int DemoCore::nextRgbaCount(const std::string& sessionId, std::int32_t display) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_released.find({sessionId, display});
    return it == m_released.end() ? 0 : it->second;
}

void DemoCore::load()
{
    if (m_profile.empty()) {
        return;
    }
    std::ifstream in(m_profile);
    if (!in) {
        return;
    }
    // With exceptions turned off, broken JSON comes back as a discarded value, and the core starts
    // with empty scopes just as it does without a profile.
    auto profile = Json::parse(in, nullptr, false);
    if (profile.is_discarded() || !profile.is_object()) {
        return;
    }
    fromJsonScope(profile.value("main", Json::object()), mainOptions);
    fromJsonScope(profile.value("local", Json::object()), localOptions);
    fromJsonScope(profile.value("local_ui", Json::object()), localUiOptions);
}

// Writes the three scopes that load() reads, under the same names; a scope added to one must be
// added to the other. The remaining options live in memory only.
void DemoCore::save() const
{
    if (m_profile.empty()) {
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(m_profile.parent_path(), ec);
    const Json profile = {
        {"main", toJson(mainOptions)}, {"local", toJson(localOptions)}, {"local_ui", toJson(localUiOptions)}};
    // Written beside and renamed over, so a crash never leaves half a profile.
    const auto temp = m_profile.string() + ".tmp";
    {
        // The inner block closes the stream, and so flushes it, before the rename below puts the
        // file in place.
        std::ofstream out(temp, std::ios::trunc);
        out << profile.dump(2) << '\n';
    }
    std::filesystem::rename(temp, m_profile, ec);
}

} // namespace demo_core
