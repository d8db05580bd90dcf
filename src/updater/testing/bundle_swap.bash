# shellcheck shell=bash
# Helpers of the bundle-swap script's bats tests. Each test gets a system root of its own with
# the tool stand-ins, the old fixture bundle installed and its daemon and agents running under
# the launchctl stand-in, the new bundle extracted in a staging directory, and the script rendered
# for that root. Programs come from the environment ctest sets: LAUNCHCTL, TOOLS_DIR (xattr, open,
# chown, sleep), RENDER_UPDATE_SCRIPT, MAKE_FIXTURE_BUNDLE.

app=Tarnwick
base=com.varn.Tarnwick
daemon_label=${base}_service
agent_label=${base}_server

# Every test runs processes under other uids and owns files as root.
setup() {
    if [ "$(id -u)" != 0 ]; then
        skip "needs root"
    fi
    extra_pids=()
}

teardown() {
    stop_everything
}

# A root that other uids can traverse, with /tmp sticky as on a Mac.
make_root() {
    root=$(mktemp -d /tmp/bundle-swap-XXXXXX)
    chmod 755 "$root"
    mkdir -p "$root"/{Applications,Library/LaunchDaemons,Library/LaunchAgents,var/root,var/run,var/log,tmp,bin,shim}
    chmod 1777 "$root/tmp"
    # Agents of other uids record their starts too.
    touch "$root/var/log/fixture-app.jsonl"
    chmod 666 "$root/var/log/fixture-app.jsonl"
    app_bundle="$root/Applications/$app.app"
    daemon_plist="$root/Library/LaunchDaemons/$daemon_label.plist"
    agent_plist="$root/Library/LaunchAgents/$agent_label.plist"
    marker="$root/var/root/.tarnwickupdate_failed"
    cp "$LAUNCHCTL" "$root/bin/launchctl"
    echo "$root" > "$root/bin/launchctl.root"
    tool_path="$root/shim:$root/bin:$root/usr/bin:/usr/bin:/bin:/usr/sbin:/sbin"
}

# make_bundle FOLDER VERSION [make_fixture_bundle options...]: FOLDER/Tarnwick.app, sealed.
make_bundle() {
    local folder=$1 version=$2
    shift 2
    "$MAKE_FIXTURE_BUNDLE" --root "$root" --out "$folder" --app "$app" --version "$version" \
        --conf "version=$version" "$@" > /dev/null
}

install_our_tools() {
    local tool
    for tool in xattr open chown sleep; do
        cp "$TOOLS_DIR/$tool" "$root/usr/bin/$tool"
    done
}

# A kind, path and content line per entry: the same text for the same bundle whatever its owners
# and modes (the swap hardens both).
manifest() {
    (
        cd "$1" || exit 1
        find . -printf '%y %p %l\n' | LC_ALL=C sort
        find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum
    )
}

# setup_swap "UID..." [options for the new bundle...]: everything up to the script's start.
setup_swap() {
    gui_uid_list=$1
    shift
    make_root
    make_bundle "$root/Applications" 1.0.0
    install_our_tools
    staging=$(mktemp -d "$root/tmp/.tarnwickupdate-root-XXXXXX")
    chmod 700 "$staging"
    make_bundle "$staging" 2.0.0 "$@"
    old_manifest=$(manifest "$app_bundle")
    new_manifest=$(manifest "$staging/$app.app")
    VARNO_SYSTEM_ROOT=$root "$app_bundle/Contents/MacOS/service" --write-plists
    cp "$daemon_plist" "$staging/daemon_plist.bak"
    cp "$agent_plist" "$staging/agent_plist.bak"
    local uid
    for uid in $gui_uid_list; do
        [ "$uid" = 0 ] || echo "$uid" >> "$root/var/run/gui-sessions"
    done
    render_script
}

render_script() {
    script="$staging/tarnwick_update.sh"
    "$RENDER_UPDATE_SCRIPT" "$app" "$base" "$staging" "$gui_uid_list" "$root" "$tool_path" > "$script"
    chmod +x "$script"
}

start_old_services() {
    launchctl_ bootstrap system "$daemon_plist"
    local uid
    for uid in ${1:-$gui_uid_list}; do
        if [ "$uid" = 0 ]; then
            launchctl_ load -w -S LoginWindow "$agent_plist"
        else
            launchctl_ bootstrap "gui/$uid" "$agent_plist"
        fi
    done
    wait_for_socket "$root/tmp/$app-service/ipc_service"
    for uid in ${1:-$gui_uid_list}; do
        wait_for_socket "$root/tmp/$app-$uid/ipc"
    done
}

launchctl_() {
    "$root/bin/launchctl" "$@"
}

# The fixture app binds its socket right after it starts; this waits for that, not for time.
wait_for_socket() {
    local _
    for _ in $(seq 1 500); do
        [ -S "$1" ] && return 0
        /usr/bin/sleep 0.01
    done
    echo "no socket at $1" >&2
    return 1
}

# The application window of a user, as a process of the bundle without --server; returns once
# setpriv has become the application, so the script's first look finds it.
open_window() {
    setpriv --reuid="$1" --regid="$1" --clear-groups "$app_bundle/Contents/MacOS/$app" \
        < /dev/null > /dev/null 2>&1 3>&- &
    local pid=$! _
    extra_pids+=("$pid")
    for _ in $(seq 1 500); do
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$app" ] && return 0
        /usr/bin/sleep 0.01
    done
    echo "no window process of $1" >&2
    return 1
}

# Runs the script as the daemon starts it: /bin/bash with PATH as the only environment; the
# shell's own output (a trace with -x) goes to $root/var/log/script.err.
run_script() {
    env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin /bin/bash "$@" "$script" < /dev/null > /dev/null \
        2> "$root/var/log/script.err" 3>&-
}

# The log survives the script's last step (removing the staging directory) through a copy that a
# shim rm takes first; more shell text for the shim may follow.
keep_log_on_cleanup() {
    shim rm "[ \"\$*\" = \"-rf $staging\" ] && cp \"$staging/tarnwick_root_update.log\" \"$root/var/log/swap.log\"
${1:-}"
}

swap_log() {
    if [ -f "$staging/tarnwick_root_update.log" ]; then
        cat "$staging/tarnwick_root_update.log"
    else
        cat "$root/var/log/swap.log"
    fi
}

# shim TOOL SHELL-TEXT: TOOL wrapped in the test's shim folder; the text runs first (with "$@"),
# "exit N" in it fails the call, otherwise the tool found after the shim folder runs.
shim() {
    local tool=$1 text=$2
    cat > "$root/shim/$tool" <<EOF
#!/bin/bash
$text
PATH=\${PATH#"$root/shim:"}
exec $tool "\$@"
EOF
    chmod +x "$root/shim/$tool"
}

fault() {
    echo "$*" >> "$root/var/run/launchctl-faults"
}

# The pid of a running job, or nothing.
job_pid() {
    launchctl_ print "$1" 2>/dev/null | awk '/^[[:space:]]*pid = / { print $3; exit }'
}

# The version the process of a pid was started from (the fixture app's record).
version_of_pid() {
    grep "\"pid\":$1," "$root/var/log/fixture-app.jsonl" | tail -n 1 | sed 's/.*"version":"\([^"]*\)".*/\1/'
}

launchctl_calls() {
    sed -n 's/.*"argv":\["[^"]*",\(.*\)\],"time".*/\1/p' "$root/var/log/launchctl.jsonl"
}

# The daemon and one agent per uid run, from the given version, with their sockets.
assert_services_run() {
    local version=$1 uid pid
    pid=$(job_pid "system/$daemon_label")
    [ -n "$pid" ] || { echo "daemon not running" >&2; return 1; }
    # The daemon's job runs it through /bin/sh -c, which stays as its parent.
    pid=$(pgrep -P "$pid" | head -n 1)
    [ "$(version_of_pid "$pid")" = "$version" ] || { echo "daemon $pid not from $version" >&2; return 1; }
    [ -S "$root/tmp/$app-service/ipc_service" ] || { echo "no daemon socket" >&2; return 1; }
    for uid in $gui_uid_list; do
        if [ "$uid" = 0 ]; then
            pid=$(job_pid "login/100000/$agent_label")
        else
            pid=$(job_pid "gui/$uid/$agent_label")
        fi
        [ -n "$pid" ] || { echo "agent of $uid not running" >&2; return 1; }
        [ "$(version_of_pid "$pid")" = "$version" ] || { echo "agent $pid not from $version" >&2; return 1; }
        [ "$(stat -c %u "/proc/$pid")" = "$uid" ] || { echo "agent $pid not of uid $uid" >&2; return 1; }
    done
}

assert_rolled_back() {
    local log
    log=$(swap_log)
    [ "$(printf '%s\n' "$log" | tail -n 1)" = "[root-update] Rollback daemon and agents verified healthy" ] ||
        { printf 'log:\n%s\n' "$log" >&2; return 1; }
    [ -f "$marker" ] || { echo "marker not touched" >&2; return 1; }
    [ "$(manifest "$app_bundle")" = "$old_manifest" ] || { echo "old bundle not in place" >&2; return 1; }
    [ ! -e "$app_bundle.bak" ] && [ ! -e "$app_bundle.failed-update" ] || { echo "leftovers" >&2; return 1; }
    cmp -s "$daemon_plist" "$staging/daemon_plist.bak" && cmp -s "$agent_plist" "$staging/agent_plist.bak" ||
        { echo "plists not restored" >&2; return 1; }
    [ -d "$staging" ] || { echo "staging removed after a rollback" >&2; return 1; }
    assert_services_run 1.0.0
}

# Kills by pid what the test started (helper loops, then every process whose executable lies in
# this test's root) and removes the root.
stop_everything() {
    [ -n "${root:-}" ] || return 0
    local pid exe
    for pid in "${extra_pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null
    done
    for pid in /proc/[0-9]*; do
        exe=$(readlink "$pid/exe" 2>/dev/null) || continue
        if [[ $exe == "$root/"* ]]; then
            kill -KILL "${pid#/proc/}" 2>/dev/null
        fi
    done
    rm -rf "$root"
}
