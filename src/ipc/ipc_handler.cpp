/*
 * Takes one decoded IPC message, picks a branch by its kind, reads or changes the config store and
 * the session registries, and sends the answer back on the same connection. Several kinds serve
 * both as question and as answer, told apart by whether their optional value is present. Replies
 * built as a message go through one helper that logs a failed send and lets the caller carry on.
 * Writes of options or whole records first take an option snapshot, whose reactions run when it
 * goes out of scope, after the reply attempt. A store of unchanged records can be answered from
 * its raw text, before any decoding.
 */
#include "ipc_handler.h"

#include "handler_hooks.h"
#include "json_writer.h"
#include "option_changes.h"

#include "app_control.h"
#include "child_process.h"
#include "key_release.h"
#include "privacy_mode_registry.h"
#include "session_registries.h"
#include "user_name.h"

#include "audio_restart.h"
#include "server_restart.h"

#include "clock.h"
#include "config/app_names.h"
#include "config/config.h"
#include "config/config2.h"
#include "config/option_maps.h"
#include "config/option_scopes.h"
#include "config/permanent_password/passwords.h"
#include "config/rendezvous_server.h"
#include "config/settings_paths.h"
#include "config/trusted_devices.h"
#include "log.h"
#include "system_paths.h"
#include "utf8.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include <filesystem>
#include <map>
#include <thread>

namespace libtarnwick::ipc {

namespace config = qel_common::config;
namespace connection = libtarnwick::server::connection;
namespace input_service = libtarnwick::server::input_service;
namespace log = qel_common::log;

namespace {

constexpr std::string_view kTarget = "libtarnwick::ipc";
// The pause between removing the socket file and launching the new instance.
constexpr auto kBeforeReopen = std::chrono::milliseconds{1500};
// The pause between launching the new instance and ending this one.
constexpr auto kBeforeTerminate = std::chrono::milliseconds{300};

using Awaitable = boost::asio::awaitable<void>;

// Every reply is a named value before the co_await: g++ 12 can destroy a temporary aggregate
// inside a co_await expression twice.
Awaitable reply(IpcConnection& connection, Data message)
{
    // A failed send stops here and the caller isn't told, so steps that follow a reply run even
    // when the peer has gone.
    if (auto sent = co_await ipc_client_send(connection, message); !sent) {
        log_ignored_error(sent.error());
    }
}

// Puts the separator before each item but the first: an empty list gives empty text, and "a", "b"
// with "," gives "a,b".
std::string join(const std::vector<std::string>& items, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += (i ? std::string{separator} : "") + items[i];
    }
    return out;
}

// The flag spelling of the password answers. The "hide_cm" answer uses "true" and "false" instead.
std::string yes_no(bool value)
{
    return value ? "Y" : "N";
}

// A path may hold bytes that are not UTF-8. Such a path becomes empty text here, so the reply
// built from it stays valid UTF-8.
std::string path_text(const std::filesystem::path& path)
{
    const std::string& text = path.native();
    return qel_common::utf8::is_valid(text) ? text : std::string{};
}

// An empty result is sent as a null value, so the peer sees the same answer for an unknown name
// and for a value that is not available at the moment.
std::optional<std::string> config_query(std::string_view name)
{
    // Built once, on the first call, while the lambdas run again for each query and so read
    // current values. The keys are views of string literals, which outlive the map. Lookup
    // compares exact bytes, so "ID" does not find "id".
    static const std::map<std::string_view, std::function<std::optional<std::string>()>, std::less<>> answers = {
        {"id", [] { return config::get_id(); }},
        {"temporary-password", [] { return config::temporary_password(); }},
        {"permanent-password-storage-and-salt",
         [] {
             // One string carries both parts: the storage, a newline, then the salt.
             auto [storage, salt] = config::get_permanent_password_storage_and_salt();
             return storage + "\n" + salt;
         }},
        {"salt", [] { return config::salt_or_generate(); }},
        {"unlock-pin", [] { return config::get_unlock_pin(); }},
        {"rendezvous_server",
         [] { return config::rendezvous_server_choice() + "," + join(config::rendezvous_server_list(), ","); }},
        {"rendezvous_servers", [] { return join(config::rendezvous_server_list(), ","); }},
        {"fingerprint",
         []() -> std::optional<std::string> {
             // Writing a new id clears the confirmation, so this answer turns null again after an
             // id write.
             if (!config::get_key_confirmed()) {
                 return std::nullopt;
             }
             return fingerprint_text(config::get_key_pair().public_key);
         }},
        {"trusted-devices", [] { return config::trusted_devices_json(); }},
        {"voice-call-input", [] { return server::audio_service::voice_call_input_device(); }},
        {"permanent-password-set", [] { return yes_no(config::is_permanent_password_set()); }},
        {"permanent-password-is-preset", [] { return yes_no(config::uses_preset_password()); }},
        {"hide_cm",
         []() -> std::optional<std::string> {
             // Null needs both conditions to be false; either the sync flag or a custom
             // application name is enough to get a real answer.
             if (!connection::api_sync_flag() && !connection::is_custom_app_name()) {
                 return std::nullopt;
             }
             return config::hide_cm_allowed() ? "true" : "false";
         }},
    };
    auto it = answers.find(name);
    return it == answers.end() ? std::nullopt : it->second();
}

// Takes just the name, so that passwords and pins passing through config_setting don't reach the
// log.
void updated(std::string_view name)
{
    log::info(kTarget, std::string{name} + " updated");
}

// Applies one named write. Of these names, "permanent-password" is the one that gets a reply; the
// others change state silently, and the peer has to query to see the result.
Awaitable config_setting(IpcConnection& ipc, const std::string& name, std::string value)
{
    if (name == "id") {
        // Refused before anything is touched, so the stored id and its key confirmation both stay
        // as they were.
        if (value.empty()) {
            log::warn(kTarget, "Ignoring empty id write over IPC");
            co_return;
        }
        // Cleared before the new id is stored, so the new id does not appear together with the
        // confirmation that belonged to the old one.
        config::set_key_confirmed(false);
        config::set_id(std::move(value));
    } else if (name == "salt") {
        config::set_salt_checked(value);
    } else if (name == "unlock-pin") {
        config::set_unlock_pin(std::move(value));
    } else if (name == "voice-call-input") {
        server::audio_service::set_voice_call_input_device(std::move(value));
    } else if (name == "temporary-password") {
        // The value sent by the peer is ignored: the write is a request for a new temporary
        // password, not a way to choose one.
        config::update_temporary_password();
    } else if (name == "permanent-password") {
        // Stays false both when changes are disabled and when the store refuses the value. The
        // peer gets "N" in either case; the warning in the log tells the first from the second.
        bool stored = false;
        if (config::change_permanent_password_disabled()) {
            log::warn(kTarget, "Changing permanent password is disabled");
        } else {
            stored = config::set_permanent_password_storage(value);
        }
        // The answer reuses the name but carries the outcome in place of the password.
        Data answer = {kind::Config{{name, yes_no(stored)}}};
        co_await reply(ipc, std::move(answer));
        // Leaves before the "updated" line, which would be wrong for a password that was not
        // stored.
        if (!stored) {
            co_return;
        }
    } else {
        // An unknown name ends without reply or log, unlike a query for an unknown name, which is
        // answered with null.
        co_return;
    }
    updated(name);
}

Awaitable options_write(IpcConnection& ipc, StringMap options)
{
    // Released in reverse: the NAT-probe check first, then the option reactions; also when this
    // coroutine is destroyed while the reply is in flight.
    const OptionSnapshot snapshot = option_snapshot();
    const NatProbeGuardScope guard;
    // Must come before set_options: the iterator points into the map that is moved away there.
    if (auto it = options.find("privacy-mode-impl-key"); it != options.end()) {
        privacy_mode::switch_privacy_mode_impl(it->second);
    }
    config::set_options(std::move(options));
    // The acknowledgement is the same kind without a map, which is also the shape of an options
    // question.
    Data answer = {kind::Options{}};
    co_await reply(ipc, std::move(answer));
}

// Stores or removes the proxy and asks for a server restart. There is no reply; a peer that wants
// to see the result asks with an empty Socks message.
void proxy_write(Socks5Server socks)
{
    const NatProbeGuardScope guard;
    // An empty proxy address means removal, and a user name or password sent along with it is
    // dropped.
    if (socks.proxy.empty()) {
        config::set_socks_settings(std::nullopt);
    } else {
        config::set_socks_settings(std::move(socks));
    }
    // Requested after the store, so that a server starting again finds the new settings.
    rendezvous_mediator::request_server_restart();
    log::info(kTarget, "socks updated");
}

Awaitable switch_sides_request(IpcConnection& ipc, const std::string& peer_id)
{
    const connection::Uuid uuid = connection::random_uuid_v4();
    // Recorded before the reply goes out, so the registry already knows the UUID when the peer
    // learns it.
    connection::record_switch_sides_request(peer_id, uuid);
    const std::string text = connection::uuid_text(uuid);
    // The registrar is a hook that may be unset. When present it runs as a detached coroutine on
    // the same executor, so the reply does not wait for its outcome.
    if (auto registrar = switch_grant_registrar()) {
        boost::asio::co_spawn(co_await boost::asio::this_coro::executor, registrar(text), boost::asio::detached);
    }
    Data answer = {kind::SwitchSidesRequest{text}};
    co_await reply(ipc, std::move(answer));
}

// The operation is matched as exact text. Anything but "get" and "clear", such as "GET", has no
// effect and gets no reply.
Awaitable token_request(IpcConnection& ipc, const std::string& key, const std::string& operation)
{
    if (operation == "get") {
        // Reads through local_option_for_session, a replaceable hook, while "clear" below writes
        // the local option directly.
        Data answer = {kind::WaylandScreencastRestoreToken{{key, local_option_for_session(key)}}};
        co_await reply(ipc, std::move(answer));
    } else if (operation == "clear") {
        config::set_local_option(key, "");
        // The empty token in the answer tells the peer that the clearing is done.
        Data answer = {kind::WaylandScreencastRestoreToken{{key, ""}}};
        co_await reply(ipc, std::move(answer));
    }
}

// Suspends the coroutine without blocking its thread. The deadline comes from the replaceable
// clock, so a test can move through the pauses by advancing time.
Awaitable sleep(std::chrono::milliseconds duration)
{
    auto clock = qel_common::clock();
    co_await clock->wait_until_quietly(clock->steady_now() + duration);
}

// Ends the process in one of two ways. A process other than the main one cleans up and exits at
// once; the main process also removes its socket, launches a fresh instance of the application and
// then ends itself.
Awaitable close_sequence()
{
    log::info(kTarget, "Receive close message");
    // Comes first because once the process has gone, nothing here can send the key-up for a key
    // still held down.
    input_service::fix_key_down_timeout_at_exit();
    if (connection::is_server_process()) {
        (void)privacy_mode::turn_off_current_privacy_mode(0, privacy_mode::OffState::OffByPeer);
    }
    // The socket file and the relaunch belong to the main process, so other roles leave both
    // alone.
    if (!connection::is_main_process()) {
        platform::frameworks::app_control::exit_process(-1);
        // Reached when the exit function returns, as it does when a test replaces it. Without this
        // line such a process would go on to remove the socket and launch the application.
        co_return;
    }
    // A failed removal must not stop the close, so the error code form is used in place of the one
    // that throws.
    std::error_code ignored;
    // With the path gone, new peers can't connect to this process during the pauses, and the name
    // is free for the next instance.
    std::filesystem::remove(config::ipc_socket_path(""), ignored);
    co_await sleep(kBeforeReopen);
    // The launch passes "-n" because this process is still running: without it, open would bring
    // the running application forward instead of starting another instance.
    const auto bundle =
        qel_common::system_paths::get(qel_common::system_paths::Entry::Applications) / (config::app_name() + ".app");
    (void)platform::darwin::start_detached(qel_common::system_paths::get(qel_common::system_paths::Entry::Open),
                                           {"-n", bundle.string()});
    co_await sleep(kBeforeTerminate);
    platform::frameworks::app_control::terminate();
    // Ends the process if terminate returns. The parent sees the low eight bits of the status, so
    // -1 arrives as 255.
    platform::frameworks::app_control::exit_process(-1);
}

// One line of labelled text. The labels are part of the message, so a path that could not be shown
// leaves its label with nothing after it.
std::string system_info()
{
    return "log_path: " + path_text(config::log_dir()) + ", config: " + path_text(config::config_file_path("")) +
           ", username: " + platform::darwin::current_user_name();
}

} // namespace

void log_ignored_error(const qel_common::Error& error, const std::source_location& where)
{
    log::debug(kTarget, error.text + ", libtarnwick::ipc:" + where.file_name() + ":" + std::to_string(where.line()) +
                            ":" + std::to_string(where.column()));
}

// Writes all digits first and groups them afterwards, so the grouping does not depend on byte
// boundaries.
std::string fingerprint_text(const std::vector<std::uint8_t>& public_key)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : public_key) {
        // High half first: for 0xAB the shift gives 10, the digit "a", and the mask on the next
        // line gives 11, the digit "b".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    std::string grouped;
    // Five bytes give ten digits, so i is 0, 4 and 8. The last substr finds just two digits left
    // and returns those, as in "01ab cdef 10". An empty key skips the loop and gives empty text.
    for (std::size_t i = 0; i < hex.size(); i += 4) {
        grouped += (i ? " " : "") + hex.substr(i, 4);
    }
    return grouped;
}

namespace {

// The SyncConfig message of the records held now, written straight from them under their read
// locks: neither record is copied.
void write_own_sync_config(std::string& out)
{
    // Written by hand as a two-element array, Config first and Config2 second, the order of the
    // pair that handle_sync_config stores. The comparison in prepare_unchanged_store_answer
    // depends on this exact text.
    write_message_json_into<kind::SyncConfig>(out, [](std::string& text) {
        text += '[';
        config::config_read([&](const Config& record) { write_value(text, record); });
        text += ',';
        config::config2_read([&](const Config2& record) { write_value(text, record); });
        text += ']';
    });
}

} // namespace

// Compares text, not meaning: a frame with the same records but other spacing or key order counts
// as different. That costs a normal decode and store, nothing more.
bool prepare_unchanged_store_answer(IpcConnection& connection, std::span<const std::uint8_t> frame)
{
    // The opening bracket matters. A question has null in that place and fails the prefix test, so
    // it is not taken for a store.
    static constexpr std::string_view kStorePrefix = R"({"t":"SyncConfig","c":[)";
    const std::string_view text(reinterpret_cast<const char*>(frame.data()), frame.size());
    // Text the reader would refuse (invalid UTF-8 in a record) goes its way, to be refused.
    if (!text.starts_with(kStorePrefix) || !qel_common::utf8::is_valid(text)) {
        return false;
    }
    // The connection's own send buffer serves as scratch space. When the comparison fails it still
    // holds the records' text, so a caller that gets false must not send it.
    std::string& own = connection.send_text();
    write_own_sync_config(own);
    if (own != text) {
        return false;
    }
    // Overwrites the records' text with the acknowledgement. No option snapshot is needed on this
    // path, since nothing was stored.
    write_data_json_into(own, Data{kind::SyncConfig{}});
    return true;
}

boost::asio::awaitable<void> handle_sync_config(IpcConnection& connection,
                                                std::optional<std::pair<Config, Config2>> pair)
{
    if (!pair) {
        // Goes straight into the send buffer and out with ipc_send_text, because building a
        // message for the reply helper would need copies of both records.
        write_own_sync_config(connection.send_text());
        if (auto sent = co_await ipc_send_text(connection); !sent) {
            log_ignored_error(sent.error());
        }
        co_return;
    }
    // The snapshot reacts when it goes out of scope: also when this coroutine is destroyed
    // while the reply is in flight.
    const OptionSnapshot snapshot = option_snapshot();
    // Both stores come after the snapshot, which has to hold the values from before them; taken
    // later, it would find nothing changed.
    config::config_set(std::move(pair->first));
    config::config2_set(std::move(pair->second));
    Data answer = {kind::SyncConfig{}};
    co_await reply(connection, std::move(answer));
}

// The message is taken by value and so lives in this coroutine's frame until the end. The branches
// rely on that: they pass references into it to other coroutines, which use them across their
// suspensions.
boost::asio::awaitable<void> handle_ipc_message(IpcConnection& ipc, Data message)
{
    if (std::holds_alternative<kind::SystemInfo>(message)) {
        Data answer = {kind::SystemInfo{system_info()}};
        co_await reply(ipc, std::move(answer));
    } else if (std::holds_alternative<kind::ClickTime>(message)) {
        Data answer = {kind::ClickTime{input_service::click_time()}};
        co_await reply(ipc, std::move(answer));
    } else if (std::holds_alternative<kind::MouseMoveTime>(message)) {
        Data answer = {kind::MouseMoveTime{input_service::mouse_move_time()}};
        co_await reply(ipc, std::move(answer));
    } else if (std::holds_alternative<kind::Close>(message)) {
        // Sends no reply; the peer sees the connection end with the process.
        co_await close_sequence();
    } else if (std::holds_alternative<kind::OnlineStatus>(message)) {
        Data answer = {kind::OnlineStatus{std::pair{connection::online_state(), config::get_key_confirmed()}}};
        co_await reply(ipc, std::move(answer));
    } else if (auto* setting = std::get_if<kind::Config>(&message)) {
        auto& [name, value] = setting->value;
        // Presence decides, not content: an empty string is still a write, which is how
        // config_setting comes to see an empty id.
        if (value) {
            co_await config_setting(ipc, name, std::move(*value));
        } else {
            Data answer = {kind::Config{{name, config_query(name)}}};
            co_await reply(ipc, std::move(answer));
        }
    } else if (auto* options = std::get_if<kind::Options>(&message)) {
        if (options->value) {
            co_await options_write(ipc, std::move(*options->value));
        } else {
            Data answer = {kind::Options{config::get_options()}};
            co_await reply(ipc, std::move(answer));
        }
    } else if (std::holds_alternative<kind::NatType>(message)) {
        Data answer = {kind::NatType{config::get_nat_type()}};
        co_await reply(ipc, std::move(answer));
    } else if (auto* key = std::get_if<kind::ConfirmedKey>(&message)) {
        // Answers questions only. A message that brings a key pair is dropped, so no key can be
        // installed through this branch.
        if (!key->value) {
            kind::ConfirmedKey confirmed;
            // Without confirmation the reply still goes out, with no pair in it, so the peer isn't
            // left waiting.
            if (config::get_key_confirmed()) {
                auto pair = config::get_key_pair();
                // The order in the pair is secret key, then public key.
                confirmed.value.emplace(std::move(pair.secret_key), std::move(pair.public_key));
            }
            Data answer = {std::move(confirmed)};
            co_await reply(ipc, std::move(answer));
        }
    } else if (auto* socks = std::get_if<kind::Socks>(&message)) {
        if (socks->value) {
            proxy_write(std::move(*socks->value));
        } else {
            Data answer = {kind::Socks{config::socks_settings()}};
            co_await reply(ipc, std::move(answer));
        }
    } else if (auto* sync = std::get_if<kind::SyncConfig>(&message)) {
        co_await handle_sync_config(ipc, std::move(sync->value));
    } else if (std::holds_alternative<kind::TestRendezvousServer>(message)) {
        // The runner is a hook that may be unset. It gets a detached thread of its own, so that a
        // long test holds up neither this connection nor its executor; the peer gets no reply.
        if (auto runner = latency_test_runner()) {
            std::thread(std::move(runner)).detach();
        }
    } else if (std::holds_alternative<kind::Deployed>(message)) {
        connection::set_deployed_flag(false);
        rendezvous_mediator::request_server_restart();
    } else if (auto* request = std::get_if<kind::SwitchSidesRequest>(&message)) {
        co_await switch_sides_request(ipc, request->value);
    } else if (auto* check = std::get_if<kind::SwitchSidesUuid>(&message)) {
        // A filled flag marks an answer, which is dropped.
        if (!check->flag) {
            // Text that does not parse short-circuits the check and is answered with false,
            // without touching the grants. The last argument is true for Consume, which uses the
            // grant up, and false for a plain check.
            const auto uuid = connection::parse_uuid_text(check->a);
            const bool granted = uuid && connection::check_switch_sides_grant(
                                             *uuid, check->b, check->action == SwitchUuidAction::Consume);
            // Echoes the text as received, not a normalised form, so the peer can match the answer
            // to its question.
            Data answer = {kind::SwitchSidesUuid{check->a, check->b, check->action, granted}};
            co_await reply(ipc, std::move(answer));
        }
    } else if (auto* count = std::get_if<kind::VideoConnCount>(&message)) {
        if (!count->value) {
            Data answer = {kind::VideoConnCount{connection::video_conn_count()}};
            co_await reply(ipc, std::move(answer));
        }
    } else if (auto* peers = std::get_if<kind::ControllingPeers>(&message)) {
        if (!peers->value) {
            Data answer = {kind::ControllingPeers{connection::controlling_peer_ids()}};
            co_await reply(ipc, std::move(answer));
        }
    } else if (auto* token = std::get_if<kind::WaylandScreencastRestoreToken>(&message)) {
        co_await token_request(ipc, token->value.first, token->value.second);
    } else if (auto* remove = std::get_if<kind::RemoveTrustedDevices>(&message)) {
        // The config function takes plain byte vectors, so each block is copied into one. No reply
        // is sent.
        std::vector<std::vector<std::uint8_t>> hwids;
        for (const auto& block : remove->value) {
            hwids.emplace_back(block.bytes().begin(), block.bytes().end());
        }
        config::remove_trusted_devices(hwids);
    } else if (std::holds_alternative<kind::ClearTrustedDevices>(message)) {
        config::store_trusted_devices({});
    } else if (auto* sessions = std::get_if<kind::ControllingSessionCount>(&message)) {
        connection::set_controlling_session_count(sessions->value);
    } else if (auto* socks_ws = std::get_if<kind::SocksWs>(&message)) {
        // The websocket option goes out as its stored text, not as a flag.
        if (!socks_ws->value) {
            Data answer = {kind::SocksWs{std::pair{config::socks_settings(), config::get_option("allow-websocket")}}};
            co_await reply(ipc, std::move(answer));
        }
    } else if (auto* question = std::get_if<kind::HasNoActiveConns>(&message)) {
        if (!question->value) {
            Data answer = {kind::HasNoActiveConns{connection::has_no_active_conns()}};
            co_await reply(ipc, std::move(answer));
        }
    } else if (std::holds_alternative<kind::ControlPermissionsRemoteModify>(message)) {
        // Answered whatever the message carries, unlike the kinds above that treat a present value
        // as an answer and drop it.
        Data answer = {kind::ControlPermissionsRemoteModify{connection::remote_modify_state()}};
        co_await reply(ipc, std::move(answer));
    }
    // Every other kind (InstallOption among them) is dropped without effect, reply or log.
}

} // namespace libtarnwick::ipc
