#!/usr/bin/env bats
# One update cycle of the daemon from the version answer to the end of the bundle-swap script:
# the release server answers the version check and serves the image of a new fixture bundle, the
# cycle downloads and stages it and starts the script detached, and the script swaps the bundle
# under the launchctl stand-in. ROOT_UPDATE_CYCLE is the cycle's driver (testing/root_update_cycle).

load testing/bundle_swap

# The old bundle installed with its plists, daemon and agents running; the new one packed as the
# release image. Options go to the new bundle.
setup_end_to_end() {
    gui_uid_list=$1
    shift
    make_root
    # The version check's device fingerprint reads the machine id.
    mkdir -p "$root/etc"
    echo 0123456789abcdef0123456789abcdef > "$root/etc/machine-id"
    make_bundle "$root/Applications" 1.0.0
    install_our_tools
    old_manifest=$(manifest "$app_bundle")
    VARNO_SYSTEM_ROOT=$root "$app_bundle/Contents/MacOS/service" --write-plists
    cp "$daemon_plist" "$root/var/log/daemon_plist.old"
    cp "$agent_plist" "$root/var/log/agent_plist.old"
    mkdir -p "$root/var/volume" "$root/var/images"
    make_bundle "$root/var/volume" 2.0.0 --image "$root/var/images/tarnwick-2.0.0-x86_64.dmg" "$@"
    new_manifest=$(manifest "$root/var/volume/$app.app")
    local uid
    for uid in $gui_uid_list; do
        echo "$uid" >> "$root/var/run/gui-sessions"
        echo "user$uid ttys00$uid  Dec 21 09:00" >> "$root/var/log/who.out"
    done
    printf '#!/bin/sh\ncat %s\n' "$root/var/log/who.out" > "$root/var/log/who"
    printf '#!/bin/sh\necho "${2#user}"\n' > "$root/var/log/id"
    chmod +x "$root/var/log/who" "$root/var/log/id"
    # The script's last step removes the staging directory with its log: a copy goes first.
    cat > "$root/usr/bin/rm" <<EOS
#!/bin/bash
if [ "\$1" = -rf ] && [[ \$2 == $root/tmp/.tarnwickupdate-root-* ]]; then
    cp "\$2/tarnwick_root_update.log" "$root/var/log/swap.log"
fi
exec /bin/rm "\$@"
EOS
    chmod +x "$root/usr/bin/rm"
    start_old_services
}

run_cycle() {
    HOME=$root/var/root "$ROOT_UPDATE_CYCLE" "$root" "$root/var/images" 2.0.0 "$root/var/log/who" \
        "$root/var/log/id" > "$root/var/log/cycle.out" 2>&1 ||
        { cat "$root/var/log/cycle.out" >&2; return 1; }
    staging=$(find "$root/tmp" -maxdepth 1 -name '.tarnwickupdate-root-*' | head -n 1)
}

# Waits, bounded, for the detached script to end: no process runs it any more.
wait_for_script() {
    local _
    for _ in $(seq 1 6000); do
        pgrep -f "$root/tmp/.tarnwickupdate-root-.*/tarnwick_update.sh" > /dev/null || return 0
        /usr/bin/sleep 0.02
    done
    echo "the script did not end" >&2
    return 1
}

@test "one cycle: the new bundle in place and hardened, plists rewritten, services running, staging gone" {
    setup_end_to_end "501"
    run_cycle
    grep -qxF "[root-update] New version: 2.0.0, downloading from https://code.varno.example/tarnwick/tarnwick/releases/download/2.0.0/tarnwick-2.0.0-x86_64.dmg" "$root/var/log/cycle.out"
    grep -qxF "wait 1800" "$root/var/log/cycle.out"
    wait_for_script
    [ "$(tail -n 1 "$root/var/log/swap.log")" = "[root-update] Done!" ] || { cat "$root/var/log/swap.log" >&2; false; }
    [ "$(manifest "$app_bundle")" = "$new_manifest" ]
    [ -z "$(find "$app_bundle" ! -user 0 -o ! -group 0)" ]
    [ -z "$(find "$app_bundle" ! -type l -perm /022)" ]
    [ ! -e "$app_bundle.bak" ]
    [ -z "$(find "$root/tmp" -maxdepth 1 -name '.tarnwick*')" ]
    [ ! -e "$marker" ]
    grep -q '<string>2.0.0</string>' "$daemon_plist"
    grep -q '<string>2.0.0</string>' "$agent_plist"
    grep -q "<string>$daemon_label</string>" "$daemon_plist"
    grep -q "<string>$agent_label</string>" "$agent_plist"
    assert_services_run 2.0.0
}

@test "one cycle whose new --write-plists fails: the old bundle and plists back, services running, marker touched" {
    setup_end_to_end "501" --conf write_plists_status=1
    run_cycle
    wait_for_script
    [ "$(tail -n 1 "$staging/tarnwick_root_update.log")" = "[root-update] Rollback daemon and agents verified healthy" ] ||
        { cat "$staging/tarnwick_root_update.log" >&2; false; }
    [ -f "$marker" ]
    [ "$(manifest "$app_bundle")" = "$old_manifest" ]
    cmp "$daemon_plist" "$root/var/log/daemon_plist.old"
    cmp "$agent_plist" "$root/var/log/agent_plist.old"
    [ ! -e "$app_bundle.bak" ] && [ ! -e "$app_bundle.failed-update" ]
    assert_services_run 1.0.0
}
