#!/usr/bin/env bash
# Starts TarvikHierarchy.exe under Wine on the display that xvfb-run gives it, as a user on a PC
# without a Firebird client does: the program says in a message that there is no client, the
# user answers it, and the checklist shows. Saves a screenshot of the checklist; fails with one
# line on the first of these that does not happen.
# Usage: scripts/windows/check-start.sh DIST_DIR SCREENSHOT
set -uo pipefail
dist=$1
screenshot=$2
message_title='Tarvik Hierarchy Tool'
checklist_title='Tarvik Hierarchy Checklist'
missing_client='No Firebird client was found'

fail() {
    echo "TarvikHierarchy.exe under Wine: $*" >&2
    wineserver -k
    exit 1
}

# The window of exactly this title, waited for up to the seconds given.
window_named() {
    local id
    for _ in $(seq "$2"); do
        id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n1)
        [ -n "$id" ] && echo "$id" && return 0
        sleep 1
    done
    return 1
}

# Whether the window of exactly this title closes within the seconds given.
window_closes() {
    for _ in $(seq "$2"); do
        xdotool search --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 1
    done
    return 1
}

wine "$dist/TarvikHierarchy.exe" &
message=$(window_named "$message_title" 60) ||
    fail "no message \"$message_title\" about the missing Firebird client within 60 s"
# Answered once, as a person does, after a moment to read it: a click into the message gives it
# the keyboard (there is no window manager to do that), Enter presses its button. Once only: a
# second Enter would press the checklist's "Try Again".
sleep 2
xdotool mousemove --window "$message" 20 60 click 1 sleep 1 key Return
window_closes "$message_title" 30 || fail "the message \"$message_title\" did not close on Enter"
checklist=$(window_named "$checklist_title" 30) ||
    fail "no window \"$checklist_title\" after the message was answered"
sleep 2 # painted
import -window "$checklist" "$screenshot" || fail "no screenshot of the window \"$checklist_title\""
grep -qs "$missing_client" "$dist"/logs/TarvikHierarchy_*.log ||
    fail "no line \"$missing_client\" in the program's log in $dist/logs"
wineserver -k
