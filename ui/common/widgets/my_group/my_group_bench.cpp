// The group tab's costs. The peer filter over 10,000 peers and 1,000 users with a search text,
// at most 3 times copying the same peers (the cost any view pays to hold what it shows): the
// users and device groups that match are found once, then each peer costs two look-ups by name.
// The left list of 1,000 users with their duplicate-label counts, built as rows and laid out
// (aim: under 16 ms, the benchmark's time), at most 3 times as many plain labels in a column.

#include "my_group_panel.h"
#include "my_group_rules.h"

#include <bench_ratio.h>
#include <bench_root.h>
#include <user_model.h>

#include <benchmark/benchmark.h>

#include <QLayout>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPeers = 10000;
constexpr int kUsers = 1000;

std::vector<ui::UserPayload> users()
{
    std::vector<ui::UserPayload> list;
    for (int i = 0; i < kUsers; ++i) {
        ui::UserPayload user;
        user.name = "user" + std::to_string(i);
        // Every tenth display name is shared, so the labels need their counts.
        user.displayName = i % 10 == 0 ? "Shared Name" : "Person " + std::to_string(i);
        list.push_back(std::move(user));
    }
    return list;
}

std::vector<ui::DeviceGroupPayload> groups()
{
    std::vector<ui::DeviceGroupPayload> list;
    for (int i = 0; i < 50; ++i) {
        list.push_back({"Group " + std::to_string(i)});
    }
    return list;
}

std::vector<ui::Peer> peers()
{
    std::vector<ui::Peer> list;
    for (int i = 0; i < kPeers; ++i) {
        ui::Peer p;
        p.id = std::to_string(100000000 + i);
        p.username = "u" + std::to_string(i);
        p.hostname = "HOST-" + std::to_string(i);
        p.platform = "Linux";
        p.loginName = "user" + std::to_string(i % (kUsers + 100));
        p.deviceGroupName = "Group " + std::to_string(i % 60);
        list.push_back(std::move(p));
    }
    return list;
}

void BM_GroupPeerFilter(benchmark::State& state)
{
    const auto allUsers = users();
    const auto allGroups = groups();
    const auto list = peers();
    for (auto _ : state) {
        const ui::GroupPeerFilter filter(allGroups, allUsers, "person 1", "", false);
        std::vector<const ui::Peer*> shown;
        for (const auto& p : list) {
            if (filter.pass(p)) {
                shown.push_back(&p);
            }
        }
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_GroupPeerFilter)->Unit(benchmark::kMicrosecond);

void BM_CopyGroupPeers(benchmark::State& state)
{
    const auto list = peers();
    for (auto _ : state) {
        auto copy = list;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyGroupPeers)->Unit(benchmark::kMicrosecond);

VARNO_BENCH_RATIO(group_peer_filter, "group peer filter, 10,000 peers and 1,000 users vs copying them (at most 3x)",
                  "BM_GroupPeerFilter", "BM_CopyGroupPeers", 1.0 / 3.0);

struct Window : ui::testing::BenchRoot
{
    Window()
        : BenchRoot("my_group_bench")
    {
        root->userModel.userName.set("user3");
        root->groupModel.users.set(users());
        panel = std::make_unique<ui::MyGroup>(*fixture.instance);
        panel->resize(800, 600);
    }
    static Window& get()
    {
        static Window* window = new Window();
        return *window;
    }

    std::unique_ptr<ui::MyGroup> panel;
};

void layOut(QWidget& content)
{
    content.resize(ui::MyGroup::kLeftWidth, content.layout()->minimumSize().height());
    content.layout()->activate();
}

void BM_GroupLeftList1000(benchmark::State& state)
{
    Window& w = Window::get();
    for (auto _ : state) {
        w.panel->rebuildList();
        QWidget* content = w.panel->rows().back()->parentWidget();
        layOut(*content);
        benchmark::DoNotOptimize(w.panel->rows().back()->geometry());
    }
    state.SetLabel("aim: under 16 ms");
}
BENCHMARK(BM_GroupLeftList1000)->Unit(benchmark::kMillisecond);

void BM_PlainLabels1000(benchmark::State& state)
{
    Window::get();
    ui::testing::plainLabelColumn(state, kUsers, "Person", layOut);
}
BENCHMARK(BM_PlainLabels1000)->Unit(benchmark::kMillisecond);

VARNO_BENCH_RATIO(group_left_list, "group left list, 1,000 users vs 1,000 labels in a column (at most 3x)",
                  "BM_GroupLeftList1000", "BM_PlainLabels1000", 1.0 / 3.0);

} // namespace
