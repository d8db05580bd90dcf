// One update cycle of the daemon against a test's system root, for the end-to-end shell tests:
// the release server (python3, TLS, per-run CA) serves the version answer and the images of
// IMAGES_DIR, the tools are the stand-ins below the root, the session gate says no session is
// active and the 3 s pause costs nothing. Prints the cycle's log lines and its wait; exits 0 when
// the bundle-swap script was launched.
//
//   root_update_cycle ROOT IMAGES_DIR VERSION WHO ID
//
// HOME should point below ROOT: the option "allow-auto-update" is stored there.

#include "config/app_names.h"
#include "config/option_scopes.h"
#include "fake_session_gate.h"
#include "log_capture.h"
#include "release_server.h"
#include "session_gate.h"
#include "system_paths.h"
#include "tool_runner.h"
#include "updater_scheduler.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace {

class NoPause final : public libtarnwick::updater::Sleeper
{
public:
    bool sleep(std::chrono::nanoseconds) override { return true; }
};

} // namespace

int main(int argc, char** argv)
{
    using namespace libtarnwick::updater;
    namespace fs = std::filesystem;
    if (argc != 6) {
        std::cerr << "usage: root_update_cycle ROOT IMAGES_DIR VERSION WHO ID\n";
        return 2;
    }
    const fs::path root = argv[1];
    qel_common::system_paths::set_root(root);
    qel_common::config::set_app_name("Tarnwick");
    qel_common::config::set_option("allow-auto-update", "Y");
    set_session_gate(std::make_shared<testing::FakeSessionGate>());
    ToolPaths paths;
    paths.hdiutil = root / "usr/bin/hdiutil";
    paths.ditto = root / "usr/bin/ditto";
    paths.plist_buddy = root / "usr/libexec/PlistBuddy";
    paths.codesign = root / "usr/bin/codesign";
    paths.launchctl = root / "bin/launchctl";
    paths.who = argv[4];
    paths.id = argv[5];
    set_tool_paths(paths);

    qel_common::testing::LogCapture logs;
    fs::create_directories(root / "var/release");
    testing::ReleaseServer server(root / "var/release", argv[2],
                                  "https://code.varno.example/tarnwick/tarnwick/releases/tag/" + std::string(argv[3]));
    NoPause sleeper;
    const auto wait = run_update_cycle(system_update_steps(), sleeper);
    for (const auto& line : logs.texts()) {
        std::cout << line << "\n";
    }
    std::cout << "wait " << wait.count() << "\n";
    return wait == kRetryInterval && logs.count("[root-update] Update script launched.") == 1 ? 0 : 1;
}
