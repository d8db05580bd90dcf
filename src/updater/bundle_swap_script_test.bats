#!/usr/bin/env bats
# The bundle-swap script as rendered for a test root, run against the launchctl stand-in (real
# processes), the tool stand-ins and fixture bundles: the commit, each failing step with its
# rollback, the login window, and the script's text.

load testing/bundle_swap

log_has() {
    grep -qxF -- "$1" <<< "$(swap_log)" || { printf 'no "%s" in the log:\n%s\n' "$1" "$(swap_log)" >&2; return 1; }
}

# A run that must reach the commit; otherwise its log says where it stopped.
run_to_commit() {
    local status=0
    run_script "$@" || status=$?
    [ "$status" = 0 ] || { printf 'the script ended with %s; log:\n%s\n' "$status" "$(swap_log)" >&2; return 1; }
}

# Every failure before the commit exits with status 1 and rolls back.
expect_rollback() {
    local status=0
    run_script "${@:2}" || status=$?
    [ "$status" = 1 ] || { echo "the script ended with $status" >&2; return 1; }
    log_has "$1"
    assert_rolled_back
}

@test "commit: new bundle hardened, services restarted, backup and staging gone, relaunch only for an open window" {
    setup_swap "501 502"
    start_old_services
    open_window 501
    keep_log_on_cleanup
    run_to_commit
    [ "$(swap_log | tail -n 1)" = "[root-update] Done!" ]
    log_has "[root-update] Plist definitions written by new binary"
    [[ $(swap_log) != *Rollback* ]]
    [ "$(manifest "$app_bundle")" = "$new_manifest" ]
    [ ! -e "$app_bundle.bak" ]
    [ ! -e "$staging" ]
    [ ! -e "$marker" ]
    assert_services_run 2.0.0
    grep -q '<string>2.0.0</string>' "$daemon_plist"
    grep -q '<string>2.0.0</string>' "$agent_plist"
    [ "$(launchctl_calls | grep '^"asuser"')" = "\"asuser\",\"501\",\"open\",\"-a\",\"$app_bundle\"" ]
    for path in "" /Contents /Contents/MacOS /Contents/MacOS/service "/Contents/MacOS/$app"; do
        [ "$(stat -c '%u:%g %a' "$app_bundle$path")" = "0:0 755" ]
    done
    [ -z "$(find "$app_bundle" ! -type l -perm /022)" ]
    [ -z "$(find "$app_bundle" ! -user 0 -o ! -group 0)" ]
    grep -q '"-r","-d","com.apple.quarantine"' "$root/var/log/xattr.jsonl"
}

@test "step 3: an agent not ready before the shutdown" {
    setup_swap "501 502"
    start_old_services 501
    expect_rollback "[root-update] old LaunchAgent readiness check failed before shutdown"
}

@test "step 5: the daemon does not stop" {
    setup_swap "501"
    start_old_services
    fault bootout ignore 1 "system/$daemon_label"
    expect_rollback "[root-update] daemon did not stop before bundle swap"
}

@test "step 6: an agent job stays registered" {
    setup_swap "501 502"
    start_old_services
    fault bootout ignore 1 "gui/502/$agent_label"
    expect_rollback "[root-update] old LaunchAgent did not stop before bundle swap"
}

@test "step 7: a GUI process that keeps coming back" {
    setup_swap "501"
    start_old_services
    # Every pause of the script sees a new window open, until the script logs its first message.
    shim sleep "
if [ ! -e $staging/tarnwick_root_update.log ]; then
    setpriv --reuid=501 --regid=501 --clear-groups $app_bundle/Contents/MacOS/$app < /dev/null > /dev/null 2>&1 &
    for _ in \$(seq 1 500); do [ \"\$(cat /proc/\$!/comm 2>/dev/null)\" = $app ] && break; /usr/bin/sleep 0.01; done
fi"
    expect_rollback "[root-update] $app GUI process did not stop before bundle swap"
}

@test "step 8: a leftover staged.app aborts before anything moves" {
    setup_swap "501"
    start_old_services
    mkdir "$staging/staged.app"
    expect_rollback "[root-update] staged bundle path already exists, aborting"
    [ -d "$staging/staged.app" ]
    launchctl_calls | grep -q '"asuser"' && return 1
    true
}

@test "step 9: ditto fails" {
    setup_swap "501"
    start_old_services
    shim ditto "exit 1"
    expect_rollback "[root-update] ditto failed, aborting update"
    [ ! -e "$staging/staged.app" ]
}

@test "step 10: a copy without its daemon executable" {
    setup_swap "501" --no-service
    start_old_services
    expect_rollback "[root-update] staged bundle validation failed, aborting"
    [ ! -e "$staging/staged.app" ]
}

@test "step 10: a copy changed after sealing" {
    setup_swap "501"
    start_old_services
    echo "<!-- changed -->" >> "$staging/$app.app/Contents/Info.plist"
    expect_rollback "[root-update] staged bundle validation failed, aborting"
    [ ! -e "$staging/staged.app" ]
}

@test "step 10: a copy sealed by another team" {
    setup_swap "501" --team OTHERTEAM9
    start_old_services
    expect_rollback "[root-update] staged bundle validation failed, aborting"
}

@test "step 11: the backup rename fails" {
    setup_swap "501"
    start_old_services
    shim mv "[[ \$2 == *.app.bak ]] && exit 1"
    expect_rollback "[root-update] backup mv failed, aborting"
    [ ! -e "$staging/staged.app" ]
}

@test "step 13: the replacement rename fails" {
    setup_swap "501"
    start_old_services
    shim mv "[[ \$1 == */staged.app ]] && exit 1"
    expect_rollback "[root-update] replacement mv failed, restoring backup"
}

@test "step 14: chown -R fails" {
    setup_swap "501"
    start_old_services
    shim chown "[ \"\$1\" = -R ] && exit 1"
    expect_rollback "[root-update] chown failed, restoring backup"
}

@test "step 16: hardening fails" {
    setup_swap "501"
    start_old_services
    shim chmod "[ \"\$1\" = 755 ] && exit 1"
    expect_rollback "[root-update] hardening failed, restoring backup"
}

@test "step 17: the new binary's --write-plists fails, its output logged" {
    setup_swap "501" --conf write_plists_status=1
    start_old_services
    expect_rollback "[root-update] CRITICAL: new binary failed to write plists"
}

@test "step 17: the new binary rewrites only one of the two plists" {
    setup_swap "501" --conf write_plists_files=daemon
    start_old_services
    expect_rollback "[root-update] CRITICAL: new binary failed to write plists"
}

@test "step 17: --write-plists that does not end is killed with status 124" {
    setup_swap "501" --conf write_plists_delay_ms=3600000
    start_old_services
    expect_rollback "[root-update] CRITICAL: new binary failed to write plists" -x
    grep -qx '+ return 124' "$root/var/log/script.err"
}

@test "step 19: the daemon cannot be registered" {
    setup_swap "501"
    start_old_services
    fault load fail 1 "$daemon_label.plist"
    fault bootstrap fail 1 "$daemon_label.plist"
    expect_rollback "[root-update] CRITICAL: daemon reload failed, restoring backup"
}

@test "step 20: the new daemon never becomes ready" {
    setup_swap "501" --conf daemon=exit
    start_old_services
    expect_rollback "[root-update] CRITICAL: daemon failed readiness check, restoring"
}

@test "step 21: the new agent never becomes ready" {
    setup_swap "501 502" --conf server=exit
    start_old_services
    expect_rollback "[root-update] CRITICAL: agent bootstrap failed, rolling back"
}

@test "step 22: the daemon stops between readiness and commit" {
    setup_swap "501"
    start_old_services
    # Once the agents are bootstrapped, the next look at the daemon finds it booted out.
    shim launchctl "
if [ \"\$1\" = bootstrap ] && [[ \$2 == gui/* ]] && [ ! -e $root/var/run/fired ]; then touch $root/var/run/armed; fi
if [ \"\$1\" = print ] && [[ \$2 == system/* ]] && [ -e $root/var/run/armed ]; then
    rm $root/var/run/armed; touch $root/var/run/fired; $root/bin/launchctl bootout \"\$2\"
fi"
    expect_rollback "[root-update] CRITICAL: daemon or agent stopped before commit, restoring"
}

@test "step 23: the backup cannot be removed after the commit" {
    setup_swap "501"
    start_old_services
    keep_log_on_cleanup "[ \"\$2\" = \"$app_bundle.bak\" ] && exit 1"
    run_to_commit
    log_has "[root-update] WARNING: committed update but could not remove backup"
    [ "$(swap_log | tail -n 1)" = "[root-update] Done!" ]
    [[ $(swap_log) != *Rollback* ]]
    [ "$(manifest "$app_bundle")" = "$new_manifest" ]
    [ "$(manifest "$app_bundle.bak")" = "$old_manifest" ]
    [ ! -e "$marker" ]
    assert_services_run 2.0.0
}

@test "login window: the agent loads with -S LoginWindow and is found by its command line" {
    setup_swap "0"
    start_old_services
    keep_log_on_cleanup
    run_to_commit
    [ "$(swap_log | tail -n 1)" = "[root-update] Done!" ]
    [ "$(manifest "$app_bundle")" = "$new_manifest" ]
    assert_services_run 2.0.0
    [ "$(launchctl_calls | grep -cxF "\"load\",\"-w\",\"-S\",\"LoginWindow\",\"$agent_plist\"")" = 2 ]
    launchctl_calls | grep -qxF "\"unload\",\"-w\",\"-S\",\"LoginWindow\",\"$agent_plist\""
    launchctl_calls | grep -qxF "\"bootout\",\"login/100000/$agent_label\""
    launchctl_calls | grep -q '"gui/0' && return 1
    true
}

@test "the rendered script is shellcheck clean and parses" {
    setup_swap "0 501"
    shellcheck "$script"
    bash -n "$script"
    head -n 2 "$script" | diff - <(printf '#!/bin/sh\n# shellcheck shell=bash\n')
    sed -n 's/^PATH=//p' "$script" | grep -qxF "'$tool_path'"
}
