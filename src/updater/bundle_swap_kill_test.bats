#!/usr/bin/env bats
# SIGKILL of the bundle-swap script at each step boundary, forward and in the rollback: whatever
# moment it dies, a complete bundle (old or new) is at the application path, or, between the two
# renames, the old one is at the backup path; nothing is lost.

load testing/bundle_swap

# Every tool the boundaries are told by goes through a shim that, at the chosen call (TOOL, the
# N-th call whose arguments start with PREFIX), kills the script before the tool runs.
install_kill_shims() {
    local tool
    for tool in launchctl ditto codesign mv chown chmod xattr ls rm cp touch; do
        shim "$tool" "
if [ -e $root/var/run/kill-at ]; then
    read -r want_tool want_n want_prefix < $root/var/run/kill-at
    if [ \"\$want_tool\" = $tool ] && [[ \"\$*\" == \"\$want_prefix\"* ]]; then
        n=\$(( \$(/bin/cat $root/var/run/kill-count 2>/dev/null || echo 0) + 1 ))
        echo \$n > $root/var/run/kill-count
        if [ \$n = \$want_n ]; then
            /bin/rm $root/var/run/kill-at
            kill -KILL \$(/bin/cat $root/var/run/script.pid)
            exit 1
        fi
    fi
fi"
    done
}

# kill_at COMMITTED TOOL N [PREFIX] (new bundle options in new_bundle): runs the script until the
# kill, then checks the bundles. COMMITTED is yes when the kill point lies after the commit; "@ROOT@"
# in PREFIX stands for the test's root.
kill_at() {
    local committed=$1 tool=$2 n=$3 prefix=${4:-}
    setup_swap "501" "${new_bundle[@]}"
    prefix=${prefix//@ROOT@/$root}
    start_old_services
    open_window 501
    install_kill_shims
    echo "$tool $n $prefix" > "$root/var/run/kill-at"
    run env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin /bin/bash -c \
        "echo \$\$ > $root/var/run/script.pid; exec /bin/bash $script" < /dev/null 3>&-
    [ "$status" = 137 ] ||
        { printf 'the script ended with %s before the kill point; log:\n%s\n' "$status" "$(swap_log)" >&2; return 1; }
    [ ! -e "$root/var/run/kill-at" ]
    assert_nothing_lost "$committed"
}

assert_nothing_lost() {
    local at_app=""
    if [ -e "$app_bundle" ]; then
        at_app=$(manifest "$app_bundle")
    fi
    if [ "$at_app" = "$old_manifest" ]; then
        return 0
    fi
    if [ "$at_app" = "$new_manifest" ]; then
        [ "$1" = yes ] || [ "$(manifest "$app_bundle.bak")" = "$old_manifest" ] ||
            { echo "new bundle in place but the old one is gone before the commit" >&2; return 1; }
        return 0
    fi
    [ -z "$at_app" ] || { echo "an incomplete bundle at the application path" >&2; return 1; }
    [ "$(manifest "$app_bundle.bak")" = "$old_manifest" ] ||
        { echo "neither the application path nor the backup holds a complete bundle" >&2; return 1; }
}

new_bundle=()

# Steps that change no file (4, 7, 8, 12, 18, 20, 22, 25) have no kill point of their own: a kill
# there leaves the files as at the point before them.
@test "forward: before the first look at the agents (step 3)" { kill_at no launchctl 1 print; }
@test "forward: before the daemon stops (step 5)" { kill_at no launchctl 1 "bootout system/"; }
@test "forward: before the agents stop (step 6)" { kill_at no launchctl 1 "bootout gui/"; }
@test "forward: before the copy (step 9)" { kill_at no ditto 1; }
@test "forward: before the copy is verified (step 10)" { kill_at no codesign 1 --verify; }
@test "forward: before the backup rename (step 11)" { kill_at no mv 1 "@ROOT@/Applications/Tarnwick.app "; }
@test "forward: between the two renames (step 13)" { kill_at no mv 1 "@ROOT@/tmp/"; }
@test "forward: before chown -R (step 14)" { kill_at no chown 1 -R; }
@test "forward: before the quarantine removal (step 15)" { kill_at no xattr 1; }
@test "forward: before the hardening (step 16)" { kill_at no chown 1 root:wheel; }
@test "forward: before the hardening's chmod (step 16)" { kill_at no chmod 1 755; }
@test "forward: before --write-plists (step 17)" { kill_at no ls 1 -di; }
@test "forward: before the daemon is registered (step 19)" { kill_at no launchctl 1 "load -w"; }
@test "forward: before the agents are bootstrapped (step 21)" { kill_at no launchctl 1 "bootstrap gui/"; }
@test "forward: before the backup is removed (step 23)" { kill_at yes rm 1 "-rf @ROOT@/Applications/Tarnwick.app.bak"; }
@test "forward: before the relaunch (step 24)" { kill_at yes launchctl 1 asuser; }
@test "forward: before the staging directory goes (step 26)" { kill_at yes rm 1 "-rf @ROOT@/tmp/.tarnwickupdate-root-"; }

# The new daemon exits at once, so the script rolls back after step 20.
@test "rollback: before the new daemon is stopped" { new_bundle=(--conf daemon=exit); kill_at no launchctl 2 "bootout system/"; }
@test "rollback: before the agents are stopped" { new_bundle=(--conf daemon=exit); kill_at no launchctl 2 "bootout gui/"; }
@test "rollback: before the failed bundle is moved aside" { new_bundle=(--conf daemon=exit); kill_at no mv 1 "@ROOT@/Applications/Tarnwick.app @ROOT@/Applications/Tarnwick.app.failed-update"; }
@test "rollback: between the two restoring renames" { new_bundle=(--conf daemon=exit); kill_at no mv 1 "@ROOT@/Applications/Tarnwick.app.bak "; }
@test "rollback: before the failed bundle is removed" { new_bundle=(--conf daemon=exit); kill_at no rm 1 "-rf @ROOT@/Applications/Tarnwick.app.failed-update"; }
@test "rollback: before the plists are restored" { new_bundle=(--conf daemon=exit); kill_at no cp 1; }
@test "rollback: before the marker" { new_bundle=(--conf daemon=exit); kill_at no touch 1; }
@test "rollback: before the old daemon is registered" { new_bundle=(--conf daemon=exit); kill_at no launchctl 2 "load -w"; }
@test "rollback: before the old agents are bootstrapped" { new_bundle=(--conf daemon=exit); kill_at no launchctl 1 "bootstrap gui/"; }
