#!/usr/bin/env bash
# The bench on a server, small: a new database gets the program's tables and a file's records, the steps run on
# it and on the file, and both show the same records (the month's rows, the year report's records). A second
# run uses the records already there. Needs the test server (scripts/pg-test-server.sh) whose folder is $1.
#   bench/server-smoke.sh STATE BENCH
set -euo pipefail
state=${1:?usage: server-smoke.sh STATE BENCH}
bench=${2:?usage: server-smoke.sh STATE BENCH}
if [ ! -s "$state/conninfo" ]; then
    echo "PostgreSQL test server not available: $(cat "$state/skipped" 2>/dev/null || echo "no conninfo in $state")"
    exit 0
fi
conninfo=$(cat "$state/conninfo")
value() { tr ' ' '\n' <<<"$conninfo" | sed -n "s/^$1=//p"; }
host=$(value host)
port=$(value port)
user=$(value user)
work=$(mktemp -d)
db="b_$(basename "$work" | tr -dc 'a-z0-9' | tr 'A-Z' 'a-z')"
trap 'rm -rf "$work"; psql -q "$conninfo" -c "drop database if exists $db" >/dev/null 2>&1 || true' EXIT
psql -q "$conninfo" -c "create database $db template template0 encoding 'UTF8' locale 'C'"

steps=month-grid,day-bars,all-first-rows,reports
run() {
    QT_QPA_PLATFORM=offscreen "$bench" 20000 --file "$work/kv.dat" --rounds 1 --only "$steps" "$@" \
        >"$work/out" 2>"$work/err" || {
        cat "$work/out" "$work/err"
        echo "FAIL: the bench ended with an error"
        exit 1
    }
    cat "$work/out"
}
fail() {
    echo "FAIL: $1"
    exit 1
}
# Every step's BENCH line, with a figure for the program and one for the engine (-1 would be a failed statement).
check_lines() {
    for step in month-grid day-bars all-first-rows report-year; do
        grep -Eq "^BENCH $step program_ms=[0-9.]+ engine_ms=[0-9.]+$" "$work/out" || fail "no figures for $step"
    done
    ! grep -q '^engine:' "$work/err" || fail "a statement of the engine failed: $(grep -A1 '^engine:' "$work/err")"
}

run --server "$host:$port/$db" --user "$user"
grep -q '^copy to the server:' "$work/out" || fail "the records were not copied"
check_lines
server_month=$(grep -m1 'records in the month' "$work/out")
server_year=$(grep -m1 -o '([0-9]* records, [0-9]* pages' "$work/out")

run --server "$host:$port/$db" --user "$user"
grep -q '^using the records on' "$work/out" || fail "a database holding records was not used as it is"
! grep -q '^copy to the server:' "$work/out" || fail "the records were copied a second time"

run
check_lines
[ "$(grep -m1 'records in the month' "$work/out")" = "$server_month" ] ||
    fail "the month differs: server $server_month, file $(grep -m1 'records in the month' "$work/out")"
[ "$(grep -m1 -o '([0-9]* records, [0-9]* pages' "$work/out")" = "$server_year" ] ||
    fail "the year report differs: server $server_year, file $(grep -m1 -o '([0-9]* records, [0-9]* pages' "$work/out")"
echo "the same records on both stores: $server_month; year report $server_year"
