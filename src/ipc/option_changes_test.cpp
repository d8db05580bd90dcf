#include "option_changes.h"

#include "audio_restart.h"
#include "config/config2.h"
#include "isolated_test.h"
#include "process_state.h"
#include "server_restart.h"
#include "tls/tls_choice.h"

#include <gtest/gtest.h>

namespace libtarnwick::ipc {
namespace {

using qel_common::config::config2_get;
using qel_common::config::config2_set;
using qel_common::tls::TlsType;

class OptionReactions : public qel_common::testing::IsolatedTest
{
protected:
    void set_options(std::map<std::string, std::string> options, std::int32_t serial = 4)
    {
        auto record = config2_get();
        record.options = std::move(options);
        record.serial = serial;
        config2_set(std::move(record));
    }
    std::size_t count(std::string_view text) const { return logs.count(text); }
    bool tls_choice_kept() const { return qel_common::tls::tls_type_for_url("https://api.example.net").has_value(); }
};

TEST_F(OptionReactions, EachWatchedChangeGetsItsReactionOnce)
{
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> before;
        std::map<std::string, std::string> after;
        bool restart;
        bool tls_cleared;
        std::size_t audio_lines;
    };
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
        qel_common::process_state::reset_all();
        logs.clear();
        set_options(c.before);
        qel_common::tls::record_tls_choice("https://api.example.net", TlsType::PortableTls, false);
        {
            OptionSnapshot snapshot = option_snapshot();
            set_options(c.after);
        }
        EXPECT_EQ(count("server restart"), c.restart ? 1u : 0u);
        EXPECT_EQ(rendezvous_mediator::server_restart_requested(), c.restart);
        EXPECT_EQ(rendezvous_mediator::server_restart_confirm_requested(), c.restart);
        EXPECT_EQ(tls_choice_kept(), !c.tls_cleared);
        EXPECT_EQ(count("restart the audio service, freezing now..."), c.audio_lines);
        EXPECT_EQ(server::audio_service::audio_restart_requested(), c.audio_lines > 0);
    }
}

TEST_F(OptionReactions, VoiceCallDeviceIsStoredAndTheSameDeviceChangesNothing)
{
    {
        OptionSnapshot snapshot = option_snapshot();
        set_options({{"voice-call-input", "headset"}});
    }
    EXPECT_EQ(server::audio_service::voice_call_input_device(), "headset");
    logs.clear();
    server::audio_service::set_voice_call_input_device("headset");
    EXPECT_TRUE(logs.texts().empty());
}

TEST_F(OptionReactions, AMovedSnapshotReactsOnce)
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

TEST_F(OptionReactions, NatProbeGuardSeesTheStateBeforeTheChange)
{
    std::vector<NatProbeGuard> started;
    set_nat_probe_starter([&](const NatProbeGuard& guard) { started.push_back(guard); });
    set_options({{"enable-vpn-bypass", "Y"}});
    {
        NatProbeGuardScope guard;
        set_options({{"allow-websocket", "Y"}});
    }
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].enable_vpn_bypass, "Y");
    EXPECT_TRUE(started[0].udp_allowed);
    EXPECT_FALSE(capture_nat_probe_guard().udp_allowed);
}

} // namespace
} // namespace libtarnwick::ipc
