/*
 * Checks the order in which the sources of the rendezvous server win, the parsing of the server
 * list, the port rule and the latency table's effect on the stored record. Each test fills
 * options, record or process slots through the public setters and compares the resulting list,
 * choice, file and debug lines. The fixture adds helpers for a single option map, the stored
 * server and the debug log.
 */
#include "config2.h"
#include "isolated_test.h"
#include "option_maps.h"
#include "option_scopes.h"
#include "rendezvous_server.h"
#include "settings_paths.h"

#include <gtest/gtest.h>

namespace qel_common::config {
namespace {

class RendezvousChoice : public testing::IsolatedTest
{
protected:
    static void put(OptionMap& map, const std::string& key, const std::string& value)
    {
        OptionMapsWriter writer{&map};
        writer.set(map, key, value);
    }
    static void stored_server(const std::string& server)
    {
        // Changes one field in a copy of the current record, so that a serial set earlier in the
        // test survives.
        auto record = config2_get();
        record.rendezvous_server = server;
        config2_set(record);
    }
    std::vector<std::string> debug_lines() const
    {
        std::vector<std::string> lines;
        for (const auto& record : logs.records()) {
            if (record.level == log::Level::Debug) {
                lines.push_back(record.text);
            }
        }
        return lines;
    }
};

TEST_F(RendezvousChoice, NothingConfigured)
{
    EXPECT_EQ(rendezvous_server_list(), std::vector<std::string>{"192.0.2.10"});
    EXPECT_EQ(rendezvous_server_choice(), "192.0.2.10:21116");
}

TEST_F(RendezvousChoice, ServerListBySerial)
{
    // Covers a piece without a dot, a leading blank that is kept, a single letter, an empty piece
    // and one with its own port.
    set_option("rendezvous-servers", "a.example.net,nodot, b.example.net,x,,c.example.net:21116");
    struct Case
    {
        std::int32_t serial;
        std::vector<std::string> want;
    };
    // 4 is the lowest serial at which the option is read; 3 is the last that ignores it.
    const Case cases[] = {
        {4, {"a.example.net", " b.example.net", "c.example.net:21116"}},
        {3, {"192.0.2.10"}},
        {-1, {"192.0.2.10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        set_serial(c.serial);
        EXPECT_EQ(rendezvous_server_list(), c.want);
    }
    set_serial(4);
    // The serial allows the option here, but no piece has a dot, so the built-in host is used.
    set_option("rendezvous-servers", "nodot,x");
    EXPECT_EQ(rendezvous_server_list(), std::vector<std::string>{"192.0.2.10"});
    EXPECT_EQ(rendezvous_server_choice(), "192.0.2.10:21116");
}

TEST_F(RendezvousChoice, PortRule)
{
    // A bare IPv6 address already contains ":", so it gets no port.
    const std::pair<const char*, const char*> cases[] = {
        {"rs.example.net", "rs.example.net:21116"},
        {"rs.example.net:1234", "rs.example.net:1234"},
        {"2001:db8::1", "2001:db8::1"},
        {"[2001:db8::1]:5", "[2001:db8::1]:5"},
    };
    for (const auto& [stored, want] : cases) {
        SCOPED_TRACE(stored);
        stored_server(stored);
        EXPECT_EQ(rendezvous_server_choice(), want);
    }
}

TEST_F(RendezvousChoice, EachSlotWinsInItsPlace)
{
    // Slots are filled from weakest to strongest and none is cleared, so each expectation shows
    // the new slot beating all those set before it.
    set_serial(4);
    set_option("rendezvous-servers", "list.example.net");
    EXPECT_EQ(rendezvous_server_choice(), "list.example.net:21116");
    stored_server("stored.example.net");
    EXPECT_EQ(rendezvous_server_choice(), "stored.example.net:21116");
    set_rendezvous_server_override("override.example.net");
    EXPECT_EQ(rendezvous_server_choice(), "override.example.net:21116");
    put(override_settings(), "custom-rendezvous-server", "custom.example.net:9");
    EXPECT_EQ(rendezvous_server_choice(), "custom.example.net:9");
    EXPECT_EQ(rendezvous_server_list(), std::vector<std::string>{"custom.example.net:9"});
    set_fixed_rendezvous_server("fixed.example.net");
    EXPECT_EQ(rendezvous_server_choice(), "fixed.example.net:21116");
    // The list gives the server as it was set; only the choice appends the port.
    EXPECT_EQ(rendezvous_server_list(), std::vector<std::string>{"fixed.example.net"});
}

TEST_F(RendezvousChoice, FastestServer)
{
    // Neither value is above 0, so nothing is stored, written or logged.
    record_server_latency("a", -1);
    record_server_latency("b", 0);
    EXPECT_EQ(config2_get().rendezvous_server, "");
    EXPECT_FALSE(std::filesystem::exists(config_file_path("2")));
    EXPECT_TRUE(debug_lines().empty());

    record_server_latency("a", 120);
    record_server_latency("b", 80);
    EXPECT_EQ(config2_get().rendezvous_server, "b");
    EXPECT_EQ(config2_load().rendezvous_server, "b");
    // The first table still shows "b" at 0 from the earlier call. "a" wins with 120 until "b"
    // arrives with 80.
    EXPECT_EQ(debug_lines(),
              (std::vector<std::string>{"Update rendezvous_server in config to a", R"({"a": 120, "b": 0})",
                                        "Update rendezvous_server in config to b", R"({"a": 120, "b": 80})"}));

    logs.clear();
    // With the file removed, its continued absence proves that an unchanged winner is not stored
    // again.
    std::filesystem::remove(config_file_path("2"));
    record_server_latency("b", 80);
    EXPECT_FALSE(std::filesystem::exists(config_file_path("2")));
    EXPECT_TRUE(debug_lines().empty());
    EXPECT_EQ(rendezvous_server_choice(), "b:21116");
    EXPECT_EQ(server_latencies_snapshot(), (std::map<std::string, std::int64_t>{{"a", 120}, {"b", 80}}));

    // An equal latency keeps the first server in the table's order.
    record_server_latency("0", 80);
    // "0" sorts before "b", so the scan meets it first and the equal 80 of "b" does not displace
    // it.
    EXPECT_EQ(config2_get().rendezvous_server, "0");
    clear_server_latencies();
    EXPECT_TRUE(server_latencies_snapshot().empty());
}

} // namespace
} // namespace qel_common::config
