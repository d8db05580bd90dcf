/*
 * Checks when core symbols are looked up, and how a platform is tied to its BridgeInstance. The
 * fixture's lookup counts each name in `lookups` and fails those in `hidden`, so a test can take a
 * symbol away and bring it back between calls. A found address stays in its slot, while a failed
 * lookup leaves the slot null and is tried again at the next call. A second window gets its own
 * executor, because messages are delivered on the executor of the instance that opened the port.
 */
#include "core_fixture.h"

namespace bridge {
namespace {

using testing::CoreFixture;
using testing::ManualExecutor;

class BridgeBinding : public CoreFixture
{};

TEST_F(BridgeBinding, EachSymbolIsLookedUpOnce)
{
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(api->sessionGetRgbaSize(SessionId::randomV4(), 0));
    }
    EXPECT_EQ(lookups["wire_session_get_rgba_size"], 1);
    EXPECT_EQ(lookups["new_uint_8_list_0"], 1);
    EXPECT_EQ(lookups["free_WireSyncReturn"], 1);
    EXPECT_EQ(lookups["store_post_message_fn"], 1);
    EXPECT_FALSE(lookups.contains("wire_session_next_rgba")) << "binding is lazy";
    EXPECT_NE(slots().wire_session_get_rgba_size.address, nullptr);
    EXPECT_EQ(slots().wire_session_next_rgba.address, nullptr);
}

TEST_F(BridgeBinding, MissingAtFirstAndPresentLaterBindsAtTheLaterCall)
{
    hidden = {"wire_session_next_rgba"};
    EXPECT_FALSE(api->sessionNextRgba(SessionId::randomV4(), 0));
    EXPECT_FALSE(api->sessionNextRgba(SessionId::randomV4(), 0));
    EXPECT_EQ(slots().wire_session_next_rgba.address, nullptr);
    hidden.clear();
    EXPECT_TRUE(api->sessionNextRgba(SessionId::randomV4(), 0));
    // Two failed calls and the successful one each looked the symbol up.
    EXPECT_EQ(lookups["wire_session_next_rgba"], 3);
    // Each failed call had already converted its session id into a record that never reached the
    // core.
    leftRecords = 2;
}

TEST_F(BridgeBinding, SecondPlatformInOneInstanceIsRefused)
{
    auto second = TarnwickImpl::create(*instance, lookup());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().code, "BRIDGE");
    EXPECT_EQ(standin_core::storePostCalls(), 1u) << "the refused construction stored nothing";
    EXPECT_TRUE(api->sessionGetRgbaSize(SessionId::randomV4(), 0)) << "the first keeps working";
}

TEST_F(BridgeBinding, MissingStorePostMessageFnFailsTheConstruction)
{
    // The fixture's platform must go first, because an instance refuses a second one while the
    // first exists.
    api.reset();
    hidden = {"store_post_message_fn"};
    auto failed = TarnwickImpl::create(*instance, lookup());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "store_post_message_fn: symbol not found in the process");
    hidden.clear();
    auto made = TarnwickImpl::create(*instance, lookup());
    EXPECT_TRUE(made) << "the failed construction left the instance free";
}

TEST_F(BridgeBinding, PostFunctionIsStoredOncePerConstruction)
{
    EXPECT_EQ(standin_core::storePostCalls(), 1u);
    const WirePostFn first = standin_core::storedPostFunction();
    auto otherExecutor = std::make_shared<ManualExecutor>();
    BridgeInstance otherWindow(otherExecutor);
    auto other = TarnwickImpl::create(otherWindow, lookup());
    ASSERT_TRUE(other);
    // One store came from the fixture's own construction and one from the window above.
    EXPECT_EQ(standin_core::storePostCalls(), 2u);
    EXPECT_EQ(standin_core::storedPostFunction(), first) << "one post function serves every window";
}

TEST_F(BridgeBinding, EachInstanceGetsTheMessagesOfItsOwnPorts)
{
    auto otherExecutor = std::make_shared<ManualExecutor>();
    BridgeInstance otherWindow(otherExecutor);
    auto other = TarnwickImpl::create(otherWindow, lookup());
    ASSERT_TRUE(other);
    int mine = 0;
    int theirs = 0;
    auto a = api->sessionStart(SessionId::randomV4(), "a").listen([&](EventToUI) { ++mine; });
    auto b = (*other)->sessionStart(SessionId::randomV4(), "b").listen([&](EventToUI) { ++theirs; });
    ASSERT_TRUE(standin_core::postRgba(b.port(), 0));
    // This window runs first, while the message still waits, to show that its executor does not
    // pick up another window's work.
    executor->runPending();
    EXPECT_EQ(mine, 0);
    otherExecutor->runPending();
    EXPECT_EQ(theirs, 1);
    EXPECT_EQ(b.label(), "session_start_0") << "counters are per instance";
}

} // namespace
} // namespace bridge
