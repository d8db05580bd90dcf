#include "testing/port_forward_window_fixture.h"

#include <screenshot.h>

#include <gtest/gtest.h>

namespace ui {
namespace {

// The port-forward half of the session windows' pictures, as a user sees them on the demo peer.
class PfCameraScreenshots : public ::testing::Test, public testing::PortForwardWindowFixture
{};

TEST_F(PfCameraScreenshots, PortForwardTunnelWithTwoRulesAndTheBanner)
{
    open(R"({"windowId":7,"type":4,"id":"987654321","isRDP":false})");
    ASSERT_EQ(page(0)->portForwards().size(), 2u) << "the demo peer's stored rules";
    EXPECT_FALSE(testing::screenshot(*window(), "pf_window_tunnel").empty());
}

TEST_F(PfCameraScreenshots, PortForwardRdpTab)
{
    open(R"({"windowId":7,"type":4,"id":"987654321","isRDP":false})");
    call("new_port_forward", nlohmann::ordered_json{{"id", "123456789"}, {"isRDP", true}});
    ASSERT_TRUE(page(1)->isRDP());
    EXPECT_FALSE(testing::screenshot(*window(), "pf_window_rdp").empty());
}

} // namespace
} // namespace ui
