/*
 * Checks that each watched option change sets off its reactions once, and at the right moment. The
 * tests change the stored options while a snapshot or guard is alive, let it go out of scope, and
 * then read the log lines and the request flags. The last two run the real sync handler over a
 * scripted stream whose write stalls or fails, to show that the stored settings and the restart
 * don't depend on the reply getting through.
 */
#include "option_changes.h"

#include "audio_restart.h"
#include "config/config.h"
#include "config/config2.h"
#include "ipc_handler.h"
#include "isolated_test.h"
#include "process_state.h"
#include "scripted_byte_stream.h"
#include "server_restart.h"
#include "tls/tls_choice.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace libtarnwick::ipc {
namespace {

using qel_common::config::config2_get;
using qel_common::config::config2_set;
using qel_common::testing::ScriptedByteStream;
using qel_common::tls::TlsType;
namespace asio = boost::asio;

// Root's pair with one watched option changed: storing it needs a server restart.
std::pair<Config, Config2> changed_pair()
{
    // Both halves start from the stored configuration, so the handler finds `api-server` as the
    // one option that differs.
    auto pair = std::make_pair(qel_common::config::config_get(), config2_get());
    pair.second.options["api-server"] = "https://api.example.net";
    return pair;
}

// Gives the tests a way to replace the options and to look at the TLS tables for one fixed URL;
// reactions are counted by their log lines.
class IpcSettingsSync : public qel_common::testing::IsolatedTest
{
protected:
    void set_options(std::map<std::string, std::string> options, std::int32_t serial = 4)
    {
        // The option map is replaced as a whole, not merged: an option missing from the argument
        // is gone afterwards. The rest of the record is kept, apart from the serial.
        auto record = config2_get();
        record.options = std::move(options);
        record.serial = serial;
        config2_set(std::move(record));
    }
    std::size_t count(std::string_view text) const { return logs.count(text); }
    // Both tables: the stack chosen, and whether certificates were accepted unchecked (read only
    // while the fallback is allowed).
    static bool tls_type_kept() { return qel_common::tls::tls_type_for_url(kUrl).has_value(); }
    static std::optional<bool> accept_invalid_kept() { return qel_common::tls::accept_invalid_cert_for_url(kUrl); }
    static constexpr std::string_view kUrl = "https://api.example.net";
};

TEST_F(IpcSettingsSync, EachWatchedChangeGetsItsReactionOnce)
{
    // `before` is stored ahead of the snapshot and `after` while it is alive; the other fields are
    // the reactions expected when it ends.
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> before;
        std::map<std::string, std::string> after;
        bool restart;
        bool tls_cleared;
        std::size_t audio_lines;
    };
    // Two reasons for a restart in one case still expect a single request, while the two audio
    // options log the same line once each and so expect 2.
    const Case cases[] = {
        {"nothing changed", {{"api-server", "a"}}, {{"api-server", "a"}}, false, false, 0},
        {"an unwatched option", {}, {{"theme", "dark"}}, false, false, 0},
        {"api-server alone", {}, {{"api-server", "https://api.example.net"}}, true, false, 0},
        {"insecure fallback and stop-service",
         {},
         {{"allow-insecure-tls-fallback", "Y"}, {"stop-service", "Y"}},
         true,
         true,
         0},
        {"server list order",
         {{"rendezvous-servers", "a.example,b.example"}},
         {{"rendezvous-servers", "b.example,a.example"}},
         true,
         false,
         0},
        {"audio input", {}, {{"audio-input", "mic"}}, false, false, 1},
        {"voice call input", {}, {{"voice-call-input", "headset"}}, false, false, 1},
        {"both audio options", {}, {{"audio-input", "mic"}, {"voice-call-input", "headset"}}, false, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Request flags and log lines of the case before would otherwise be counted in this one.
        qel_common::process_state::reset_all();
        logs.clear();
        set_options(c.before);
        // A recorded choice makes the clearing visible: with an empty table, a kept and a cleared
        // one would look alike.
        qel_common::tls::record_tls_choice(kUrl, TlsType::PortableTls, true);
        {
            // The block ends the snapshot's life after the change, so the reactions have run by
            // the time the expectations are read.
            OptionSnapshot snapshot = option_snapshot();
            set_options(c.after);
        }
        EXPECT_EQ(count("server restart"), c.restart ? 1u : 0u);
        EXPECT_EQ(rendezvous_mediator::server_restart_requested(), c.restart);
        EXPECT_EQ(rendezvous_mediator::server_restart_confirm_requested(), c.restart);
        EXPECT_EQ(tls_type_kept(), !c.tls_cleared);
        // In the cleared case the fallback is allowed afterwards, so an empty answer shows that
        // the entry is gone. In the other cases it isn't allowed, and the answer would say nothing
        // about the table.
        if (c.tls_cleared) {
            EXPECT_EQ(accept_invalid_kept(), std::nullopt);
        }
        EXPECT_EQ(count("restart the audio service, freezing now..."), c.audio_lines);
        EXPECT_EQ(server::audio_service::audio_restart_requested(), c.audio_lines > 0);
    }
}

TEST_F(IpcSettingsSync, VoiceCallDeviceIsStoredAndTheSameDeviceChangesNothing)
{
    {
        OptionSnapshot snapshot = option_snapshot();
        set_options({{"voice-call-input", "headset"}});
    }
    EXPECT_EQ(server::audio_service::voice_call_input_device(), "headset");
    // Drops the lines of the first change, so anything logged from here on comes from setting the
    // same device again.
    logs.clear();
    server::audio_service::set_voice_call_input_device("headset");
    EXPECT_TRUE(logs.texts().empty());
}

// `inner` ends after the option has changed but was disarmed by the move, so the count is still 0.
// Destroying `outer`, which took over the duty, brings it to 1.
TEST_F(IpcSettingsSync, AMovedSnapshotReactsOnce)
{
    std::optional<OptionSnapshot> outer;
    {
        OptionSnapshot inner = option_snapshot();
        outer.emplace(std::move(inner));
        set_options({{"api-server", "x"}});
    }
    EXPECT_EQ(count("server restart"), 0u);
    outer.reset();
    EXPECT_EQ(count("server restart"), 1u);
}

TEST_F(IpcSettingsSync, NatProbeGuardSeesTheStateBeforeTheChange)
{
    std::vector<NatProbeGuard> started;
    // The starter only records the guards it gets. It refers to the local vector, so it must not
    // be called once this test has returned.
    set_nat_probe_starter([&](const NatProbeGuard& guard) { started.push_back(guard); });
    set_options({{"enable-vpn-bypass", "Y"}});
    {
        NatProbeGuardScope guard;
        // This replaces the whole map, so `enable-vpn-bypass` is gone and UDP is no longer allowed
        // when the guard is released. The recorded "Y" and true can therefore only come from the
        // capture before the change.
        set_options({{"allow-websocket", "Y"}});
    }
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].enable_vpn_bypass, "Y");
    EXPECT_TRUE(started[0].udp_allowed);
    EXPECT_FALSE(capture_nat_probe_guard().udp_allowed);
}

TEST_F(IpcSettingsSync, HandlerDestroyedMidReplyReactsOnce)
{
    auto [stream, script] = ScriptedByteStream::make();
    script->stall_write();
    IpcConnection connection(std::move(stream));
    {
        // The context is declared after the connection and in an inner block, so it is destroyed
        // first, while the connection the suspended handler refers to still exists.
        asio::io_context io;
        asio::co_spawn(io, handle_sync_config(connection, changed_pair()), asio::detached);
        // The write never completes, so `run` would not return. Polling stops at the first write,
        // or after 100 turns if the handler never gets that far.
        for (int turn = 0; turn < 100 && script->write_calls == 0; ++turn) {
            io.poll();
        }
        ASSERT_EQ(script->write_calls, 1u) << "the reply is being written";
        EXPECT_EQ(config2_get().options.at("api-server"), "https://api.example.net");
        // The new options are stored by now, but the handler's snapshot is still alive in its
        // suspended frame. Destroying the context destroys that frame, and the restart follows.
        EXPECT_EQ(count("server restart"), 0u);
        // The runtime goes with the handler suspended in the write.
    }
    EXPECT_EQ(count("server restart"), 1u);
    EXPECT_TRUE(rendezvous_mediator::server_restart_requested());
}

TEST_F(IpcSettingsSync, PeerGoneBeforeTheReplyKeepsTheStoreAndTheReactions)
{
    auto [stream, script] = ScriptedByteStream::make();
    // The write fails instead of stalling, so the handler runs to its end and `run` returns by
    // itself.
    script->fail_write(qel_common::Error{qel_common::ErrorKind::BrokenPipe, "Broken pipe (os error 32)"});
    IpcConnection connection(std::move(stream));
    asio::io_context io;
    asio::co_spawn(io, handle_sync_config(connection, changed_pair()), asio::detached);
    io.run();
    EXPECT_EQ(config2_get().options.at("api-server"), "https://api.example.net");
    EXPECT_EQ(count("server restart"), 1u);
    const auto records = logs.records();
    // Picks the first debug record, which must be the one about the failed reply.
    const auto ignored = std::find_if(records.begin(), records.end(),
                                      [](const auto& record) { return record.level == qel_common::log::Level::Debug; });
    ASSERT_NE(ignored, records.end());
    EXPECT_EQ(ignored->target, "libtarnwick::ipc");
    // `rfind` with position 0 matches only at the start, so the text must begin with the error,
    // followed by the module.
    EXPECT_EQ(ignored->text.rfind("Broken pipe (os error 32), libtarnwick::ipc:", 0), 0u) << ignored->text;
    // What follows the colon after the file name is not compared.
    EXPECT_NE(ignored->text.find("ipc_handler.cpp:"), std::string::npos) << ignored->text;
}

} // namespace
} // namespace libtarnwick::ipc
