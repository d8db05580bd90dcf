/*
 * Runs ToolbarDocking against a test core whose options, call log and reply timing the tests
 * control. A typical test stores options, starts a sync, lets the scheduler run until idle, and
 * then compares the docked place, the options written and the number of core reads. Tests about
 * ordering hold the replies to the option reads, so that a second sync, a drag or a disposal can
 * happen while a read is still open. Unless a test is about waiting for it, the peer info comes
 * first, because without it or a cached record a sync does nothing.
 */
#include <toolbar_docking.h>

#include <session_events_fixture.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

namespace core = standin_core;
using E = ToolbarEdge;

class DockingSync : public ::testing::Test, public testing::SessionEventsFixture
{
public:
    void peerInfo()
    {
        step();
        settle();
        // On failure the assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(model().pi().isSet.get());
    }
    void settle() { scheduler->runUntilIdle(); }
    void setPeer(const std::string& key, const std::string& value)
    {
        // Peer options are stored per session under this key, while local ones share the single
        // "local" scope.
        core.setOption("session," + session(), key, value);
    }
    void setLocal(const std::string& key, const std::string& value) { core.setOption("local", key, value); }
    std::unique_ptr<ToolbarDocking> make() { return std::make_unique<ToolbarDocking>(*instance, root); }
    void sync(ToolbarDocking& docking, bool force)
    {
        // With replies held, the sync is still waiting for its answer when this returns.
        instance->spawn(docking.syncDockingOptions(force));
        settle();
    }
    // "name=value" of each peer option written.
    std::vector<std::string> writes()
    {
        std::vector<std::string> out;
        // A logged call reads "sessionPeerOption(id, name, value)"; this prefix and the closing
        // bracket are cut off to leave "name, value".
        const std::string prefix = "sessionPeerOption(" + session() + ", ";
        for (auto call : callsOf("sessionPeerOption")) {
            call = call.substr(prefix.size(), call.size() - prefix.size() - 1);
            // Only the first separator is replaced, so a value containing one keeps it.
            out.push_back(call.replace(call.find(", "), 2, "="));
        }
        return out;
    }
    void hold(const char* symbol) { core::setReplyMode(symbol, core::ReplyMode::Manual); }
    // Answers the oldest held read with a null (no stored text).
    void releaseOne(const char* symbol)
    {
        auto held = core::heldPorts(symbol);
        // Guards front() below, which must not be called on an empty list.
        ASSERT_FALSE(held.empty());
        core::postValue(held.front(), core::CoreValue::null());
        // The answer takes effect only once the scheduler has run, and the sync may then issue its
        // next read.
        settle();
    }
};

TEST_F(DockingSync, DefaultsInSingleEdgeModeStoreTopAndHalf)
{
    peerInfo();
    auto docking = make();
    EXPECT_FALSE(docking->restoredFromCache());
    sync(*docking, true);
    EXPECT_TRUE(docking->dockingReady.get());
    EXPECT_EQ(docking->dockEdge.get(), E::top);
    EXPECT_EQ(docking->dockFraction.get(), 0.5);
    // In single-edge mode the place is written back even when it comes from the defaults.
    EXPECT_EQ(writes(), (std::vector<std::string>{"remote-menubar-edge=top", "remote-menubar-frac=0.5"}));
}

TEST_F(DockingSync, DragXOnTheSingleEdgeFracOnTheMultiEdge)
{
    peerInfo();
    setPeer("remote-menubar-drag-x", "0.25");
    setPeer("remote-menubar-frac", "0.75");
    auto single = make();
    sync(*single, true);
    // Both texts are stored, and the single edge takes drag-x rather than frac.
    EXPECT_EQ(single->dockFraction.get(), 0.25);
    EXPECT_EQ(core.option("session," + session(), "remote-menubar-frac"), "0.25") << "single-edge writes back";

    // The single-edge sync has just overwritten frac with 0.25, so it is set again to tell the two
    // sources apart.
    setPeer("remote-menubar-frac", "0.75");
    setLocal("allow-multi-edge-toolbar-dock", "Y");
    auto multi = make();
    sync(*multi, true);
    EXPECT_EQ(multi->dockEdge.get(), E::top);
    EXPECT_EQ(multi->dockFraction.get(), 0.75);
    setPeer("remote-menubar-frac", "");
    sync(*multi, true);
    // With frac empty, the top edge falls back to drag-x.
    EXPECT_EQ(multi->dockFraction.get(), 0.25);
}

TEST_F(DockingSync, LeftEdgeWithoutFracIsCentredAndNotBoundByDragLeft)
{
    peerInfo();
    setLocal("allow-multi-edge-toolbar-dock", "Y");
    // On a horizontal edge this bound would raise the 0.1 stored below to 0.3.
    setLocal("remote-menubar-drag-left", "0.3");
    setPeer("remote-menubar-edge", "left");
    auto docking = make();
    sync(*docking, true);
    EXPECT_EQ(docking->dockEdge.get(), E::left);
    EXPECT_EQ(docking->dockFraction.get(), 0.5);
    setPeer("remote-menubar-frac", "0.1");
    sync(*docking, true);
    EXPECT_EQ(docking->dockFraction.get(), 0.1);
    EXPECT_TRUE(writes().empty()) << "multi-edge reads write nothing back";
}

TEST_F(DockingSync, SwitchingMultiEdgeOnKeepsThePlaceOffGoesToDragX)
{
    peerInfo();
    setPeer("remote-menubar-frac", "0.8");
    auto docking = make();
    sync(*docking, true);
    // The stored frac of 0.8 has no say on the single edge; without drag-x the bar is centred.
    ASSERT_EQ(docking->dockFraction.get(), 0.5);
    core.clearCalls();

    setLocal("allow-multi-edge-toolbar-dock", "Y");
    // Not forced: the change of mode against the record is enough to make the sync run.
    sync(*docking, false);
    EXPECT_EQ(docking->dockEdge.get(), E::top);
    EXPECT_EQ(docking->dockFraction.get(), 0.5);
    EXPECT_EQ(core.callCount("sessionGetOption"), 2u) << "the record's edge stands: no edge read";
    EXPECT_EQ(writes(), (std::vector<std::string>{"remote-menubar-edge=top", "remote-menubar-frac=0.5"}));

    // A forced sync in multi-edge mode reads the stored edge again, which moves the bar off the
    // top.
    setPeer("remote-menubar-edge", "right");
    sync(*docking, true);
    ASSERT_EQ(docking->dockEdge.get(), E::right);
    setLocal("allow-multi-edge-toolbar-dock", "");
    sync(*docking, false);
    EXPECT_EQ(docking->dockEdge.get(), E::top);
    EXPECT_EQ(docking->dockFraction.get(), 0.5) << "no drag-x";
    // Back to multi-edge mode first, so that switching it off again is a real change, this time
    // with a drag-x stored.
    setLocal("allow-multi-edge-toolbar-dock", "Y");
    sync(*docking, true);
    setPeer("remote-menubar-drag-x", "0.2");
    setLocal("allow-multi-edge-toolbar-dock", "");
    sync(*docking, false);
    EXPECT_EQ(docking->dockEdge.get(), E::top);
    EXPECT_EQ(docking->dockFraction.get(), 0.2);
}

TEST_F(DockingSync, ForcedAndUnforcedWithAMatchingRecordAndTheCache)
{
    peerInfo();
    auto docking = make();
    sync(*docking, true);
    core.clearCalls();
    // The record matches the mode, so an unforced sync ends without reading the core.
    sync(*docking, false);
    EXPECT_EQ(core.callCount("sessionGetOption"), 0u);
    setPeer("remote-menubar-drag-x", "0.3");
    // A forced sync reads again in spite of the matching record, which is how the new drag-x gets
    // in.
    sync(*docking, true);
    EXPECT_EQ(core.callCount("sessionGetOption"), 2u);
    EXPECT_EQ(docking->dockFraction.get(), 0.3);

    // A rebuilt docking for the same session restores at once, with no core read.
    docking.reset();
    core.clearCalls();
    auto rebuilt = make();
    EXPECT_TRUE(rebuilt->restoredFromCache());
    EXPECT_TRUE(rebuilt->dockingReady.get());
    EXPECT_EQ(rebuilt->dockFraction.get(), 0.3);
    EXPECT_EQ(core.callCount("sessionGetOption"), 0u);
}

TEST_F(DockingSync, AnOlderGenerationsAnswerIsDropped)
{
    peerInfo();
    setPeer("remote-menubar-drag-x", "0.3");
    auto docking = make();
    hold("wire_session_get_option");
    // The first sync is left waiting on its read, so the second one starts while it is still open.
    instance->spawn(docking->syncDockingOptions(true));
    settle();
    setPeer("remote-menubar-drag-x", "0.6");
    instance->spawn(docking->syncDockingOptions(true));
    settle();
    // One held read for each sync, the older first.
    ASSERT_EQ(core::heldPorts("wire_session_get_option").size(), 2u);
    // The newer sync goes through first; the older one's answers then must not apply.
    auto held = core::heldPorts("wire_session_get_option");
    // Answering index 1 lets the newer sync move on before the older one has its answer.
    core::postValue(held[1], core::CoreValue::null());
    settle();
    releaseOne("wire_session_get_option");
    // Later reads are answered at once; the loop below clears those already held.
    core::setReplyMode("wire_session_get_option", core::ReplyMode::Immediate);
    while (!core::heldPorts("wire_session_get_option").empty()) {
        releaseOne("wire_session_get_option");
    }
    EXPECT_EQ(docking->syncGeneration(), 2);
    EXPECT_EQ(docking->dockFraction.get(), 0.5) << "the newest read null, not the older 0.3";
}

TEST_F(DockingSync, ASyncHeldWhileADragRunsDefersAndRerunsAfterTheRelease)
{
    peerInfo();
    setLocal("allow-multi-edge-toolbar-dock", "Y");
    auto docking = make();
    sync(*docking, true);
    ASSERT_TRUE(docking->multiEdgeDock.get());
    core.clearCalls();
    hold("wire_session_get_option");
    instance->spawn(docking->syncDockingOptions(true));
    settle();
    // The drag begins while the sync's read is still open, so the answer arrives in the middle of
    // it.
    docking->startDrag({400, 20}, {800, 600}, {});
    // The pointer is 20 px from the left and 300 px from the top, so even the 50 px favour for a
    // previewed top edge leaves the left nearest.
    docking->updateDrag({20, 300}, {800, 600});
    // The list is fetched anew on each round because an answer can lead the sync to its next read.
    while (!core::heldPorts("wire_session_get_option").empty()) {
        releaseOne("wire_session_get_option");
    }
    EXPECT_TRUE(docking->syncPending());
    EXPECT_EQ(docking->dockEdge.get(), E::top) << "the held answer did not apply";
    // Set before the release, since the rerun reads the options too and would otherwise hang on a
    // held reply.
    core::setReplyMode("wire_session_get_option", core::ReplyMode::Immediate);
    docking->endDrag();
    settle();
    EXPECT_EQ(docking->dockEdge.get(), E::left) << "the drag's result stands";
    EXPECT_FALSE(docking->syncPending());
    // The drag updates the cached record as well, so a rebuilt bar would restore the left edge.
    EXPECT_EQ(toolbarDockingCache(*instance).bySession[session()].edge, E::left);
    EXPECT_EQ(writes(), (std::vector<std::string>{"remote-menubar-edge=left", "remote-menubar-frac=0.5"}));
}

TEST_F(DockingSync, DisposalDropsAPendingAnswer)
{
    peerInfo();
    setPeer("remote-menubar-drag-x", "0.3");
    auto docking = make();
    hold("wire_session_get_option");
    instance->spawn(docking->syncDockingOptions(true));
    settle();
    // Disposal comes while the read is open; the answers that follow must change neither the state
    // nor the cache nor the options.
    docking->dispose();
    while (!core::heldPorts("wire_session_get_option").empty()) {
        releaseOne("wire_session_get_option");
    }
    EXPECT_FALSE(docking->dockingReady.get());
    EXPECT_TRUE(toolbarDockingCache(*instance).bySession.empty());
    EXPECT_TRUE(writes().empty());
}

TEST_F(DockingSync, NoRecordAndNoPeerInfoWaitsForThePeerInfo)
{
    auto docking = make();
    ASSERT_FALSE(model().pi().isSet.get());
    sync(*docking, true);
    EXPECT_FALSE(docking->dockingReady.get());
    // The sync gives up before its first read, even when forced.
    EXPECT_EQ(core.callCount("sessionGetOption"), 0u);
    // No sync is started here; the docking reacts to the peer info by itself.
    peerInfo();
    EXPECT_TRUE(docking->dockingReady.get()) << "the peer info's arrival ran a sync";
    EXPECT_EQ(writes(), (std::vector<std::string>{"remote-menubar-edge=top", "remote-menubar-frac=0.5"}));
}

TEST_F(DockingSync, TwoInstancesKeepSeparateCaches)
{
    peerInfo();
    auto docking = make();
    sync(*docking, true);
    EXPECT_EQ(toolbarDockingCache(*instance).bySession.size(), 1u);
    testing::InstanceFixture other;
    other.init("main");
    // The cache belongs to an instance, so a record made in one can't be restored in another.
    EXPECT_TRUE(toolbarDockingCache(*other.instance).bySession.empty());
}

using DockingBounds = DockingSync;

// The alias gives the tests of the bounds a suite name of their own on the same fixture. Numbers
// out of range are clamped in memory without a write; only unreadable texts are replaced in the
// store.
TEST_F(DockingBounds, StoredBoundsClampedCrossedAndWrittenBack)
{
    struct Case
    {
        const char* lo;
        const char* hi;
        FractionBounds expected;
        std::vector<std::string> rewritten;
    } cases[] = {
        {"0.3", "0.7", {0.3, 0.7}, {}},
        {"-1", "5", {0, 1}, {}},
        {"0.9", "0.2", {0.2, 0.2}, {}},
        {"abc", "", {0, 1}, {"remote-menubar-drag-left, 0.0", "remote-menubar-drag-right, 1.0"}},
        {"nan", "0.4", {0, 0.4}, {"remote-menubar-drag-left, 0.0"}},
    };
    for (const auto& c : cases) {
        setLocal("remote-menubar-drag-left", c.lo);
        setLocal("remote-menubar-drag-right", c.hi);
        // Cleared after the options are set, so that only the docking's own writes are counted.
        core.clearCalls();
        auto docking = make();
        EXPECT_EQ(docking->loadDragBounds(), c.expected) << c.lo << " " << c.hi;
        settle();
        std::vector<std::string> rewritten;
        for (const auto& call : callsOf("mainSetLocalOption")) {
            rewritten.push_back(call.substr(std::string("mainSetLocalOption(").size(),
                                            call.size() - std::string("mainSetLocalOption(").size() - 1));
        }
        EXPECT_EQ(rewritten, c.rewritten) << c.lo << " " << c.hi;
    }
}

TEST_F(DockingBounds, CrossedBoundsTheUpperWinsInLoadAndDrag)
{
    peerInfo();
    setLocal("remote-menubar-drag-left", "0.9");
    setLocal("remote-menubar-drag-right", "0.2");
    setPeer("remote-menubar-drag-x", "0.5");
    auto docking = make();
    sync(*docking, true);
    // The lower bound of 0.9 is cut to 0.2, so both bounds are 0.2 and the stored 0.5 has no other
    // place to go.
    EXPECT_EQ(docking->dockFraction.get(), 0.2);
    docking->startDrag({400, 20}, {800, 600}, docking->loadDragBounds());
    docking->updateDrag({10, 20}, {800, 600});
    EXPECT_EQ(docking->previewFraction.get(), 0.2);
    docking->endDrag();
    settle();
    EXPECT_EQ(docking->dockFraction.get(), 0.2);
    // A drag on the single edge is stored in drag-x, the text that mode reads.
    EXPECT_EQ(core.option("session," + session(), "remote-menubar-drag-x"), "0.2");
}

} // namespace
} // namespace ui
