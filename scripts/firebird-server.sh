#!/usr/bin/env bash
# Starts or stops a Firebird 3.0 server on loopback for the server-mode tests.
#
#   scripts/firebird-server.sh start DIR   start the server (as user firebird), wait for port 3050
#                                          and set the SYSDBA password to the tool's stored one
#   scripts/firebird-server.sh stop DIR    stop the server that "start DIR" started
#
# DIR holds the guardian's process id file and is where tests put the database files the
# server opens: it is made writable for everyone, with new files belonging to the group
# firebird. Needs root (or sudo): the server runs as user firebird and the generated
# SYSDBA password is readable by root only.
set -euo pipefail

command=${1:?start or stop}
state_dir=${2:?state folder}
pid_file="$state_dir/fbguard.pid"
password=plumcrest
generated_password_file=/etc/firebird/3.0/SYSDBA.password

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

port_open() {
    (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null
}

generated_password() {
    # The file is shell syntax: ISC_USER=sysdba, ISC_PASSWORD="...".
    as_root bash -c ". '$generated_password_file' && printf '%s' \"\$ISC_PASSWORD\""
}

# Creates a scratch database through the server with the given SYSDBA password, sets the
# stored password and drops the scratch database again; fails when the password is wrong.
set_password_with() {
    isql-fb -q -b <<EOF >/dev/null 2>&1
create database 'localhost:$state_dir/password-setup.fdb' user 'SYSDBA' password '$1';
alter user SYSDBA password '$password';
commit;
drop database;
EOF
}

start() {
    mkdir -p "$state_dir"
    as_root chown firebird:firebird "$state_dir"
    as_root chmod 2777 "$state_dir"

    if port_open; then
        echo "A Firebird server already listens on 127.0.0.1:3050; using it."
    else
        as_root runuser -u firebird -- /usr/sbin/fbguard -daemon -forever -pidfile "$pid_file"
        for _ in $(seq 1 300); do
            port_open && break
            sleep 0.1
        done
        port_open || { echo "The Firebird server did not open port 3050." >&2; exit 1; }
    fi

    # The stored password may already be set by an earlier run.
    if ! set_password_with "$password"; then
        set_password_with "$(generated_password)" || {
            echo "Cannot log in as SYSDBA to set its password." >&2
            exit 1
        }
    fi
    echo "Firebird server ready on localhost:3050 (SYSDBA/$password), databases in $state_dir."
}

stop() {
    [ -f "$pid_file" ] || { echo "No server started for $state_dir."; return 0; }
    local pid
    pid=$(cat "$pid_file")
    # The guardian stops its server when it is terminated.
    as_root kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
        as_root kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    as_root rm -f "$pid_file"
    echo "Firebird server stopped."
}

case "$command" in
start) start ;;
stop) stop ;;
*)
    echo "Usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
