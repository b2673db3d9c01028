#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests that run against one.
#   scripts/pg-test-server.sh start STATE [PORT]   initdb + pg_ctl on a new temporary folder, on PORT or a free port
#   scripts/pg-test-server.sh stop STATE           stops that server and removes its folder
# STATE is a folder of the build (the CTest fixture passes build/pg-test). After start it holds either
#   conninfo   a libpq connection string for the server's superuser (trust, 127.0.0.1 only); the role
#              zorvane_pw, which the tests create, must give its password
# or
#   skipped    why no server could be started; the tests print it when they skip.
# start exits 0 in both cases: a machine without PostgreSQL skips those tests, visibly, instead of failing the rest.
# initdb refuses to run as root, so as root the server runs as the postgres system user the package creates.
set -euo pipefail
what=${1:?usage: pg-test-server.sh start|stop STATE [PORT]}
state=${2:?usage: pg-test-server.sh start|stop STATE [PORT]}
port=${3:-}
mkdir -p "$state"

bindir() {
    local d
    d=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    [ -n "$d" ] && [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && echo "$d"
}

as_server_user() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

stop_server() {
    [ -f "$state/folder" ] || return 0
    local folder bin
    folder=$(cat "$state/folder")
    bin=$(bindir || true)
    if [ -n "$bin" ] && [ -f "$folder/data/postmaster.pid" ]; then
        as_server_user "$bin/pg_ctl" stop -D "$folder/data" -m immediate -w -t 30 >/dev/null 2>&1 || true
    fi
    case "$folder" in /tmp/zorvane-pg.*) rm -rf "$folder" ;; esac
    rm -f "$state/folder"
}

skip() {
    echo "$1" >"$state/skipped"
    echo "PostgreSQL test server not started: $1"
    exit 0
}

free_port() {
    local p
    for _ in $(seq 1 50); do
        p=$((20000 + RANDOM % 40000))
        if ! ss -ltnH "sport = :$p" 2>/dev/null | grep -q .; then
            echo "$p"
            return 0
        fi
    done
    return 1
}

case "$what" in
stop)
    stop_server
    rm -f "$state/conninfo" "$state/skipped"
    ;;
start)
    stop_server # a server a killed run left behind
    rm -f "$state/conninfo" "$state/skipped"
    bin=$(bindir) || skip "initdb/pg_ctl not found (Debian package postgresql)"
    if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
        skip "running as root and there is no postgres system user for initdb"
    fi
    folder=$(mktemp -d /tmp/zorvane-pg.XXXXXX)
    echo "$folder" >"$state/folder"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$folder"
    chmod 700 "$folder"
    if ! as_server_user "$bin/initdb" -D "$folder/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 \
        >"$folder/initdb.log" 2>&1; then
        reason="initdb failed: $(tail -n 3 "$folder/initdb.log" | tr '\n' ' ')"
        stop_server
        skip "$reason"
    fi
    # One role signs in with a password (scram), so that the tests see a password asked for, refused and
    # taken from a password file; every other connection is trusted.
    hba="$folder/data/pg_hba.conf"
    { echo "host all zorvane_pw 127.0.0.1/32 scram-sha-256"; cat "$hba"; } >"$hba.new"
    mv "$hba.new" "$hba"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$hba"
    started=""
    for _ in 1 2 3 4 5; do
        p=${port:-$(free_port)} || break
        # Only this machine, a socket in the server's own folder, and no durability: it is thrown away.
        if as_server_user "$bin/pg_ctl" start -D "$folder/data" -w -t 60 -l "$folder/server.log" \
            -o "-c listen_addresses=127.0.0.1 -p $p -c unix_socket_directories=$folder -c fsync=off \
                -c synchronous_commit=off -c full_page_writes=off -c max_connections=60" >/dev/null 2>&1; then
            started=$p
            break
        fi
        [ -n "$port" ] && break
    done
    if [ -z "$started" ]; then
        reason="pg_ctl start failed: $(tail -n 3 "$folder/server.log" 2>/dev/null | tr '\n' ' ')"
        stop_server
        skip "$reason"
    fi
    echo "host=127.0.0.1 port=$started user=postgres dbname=postgres connect_timeout=10" >"$state/conninfo"
    echo "PostgreSQL test server on 127.0.0.1:$started ($folder)"
    ;;
*)
    echo "usage: pg-test-server.sh start|stop STATE [PORT]" >&2
    exit 2
    ;;
esac
