#!/usr/bin/env bash
# The time-record list through the whole service against what a user would run instead.
#
# Logs in once as the administrator and drives GET /api/times?pagesize=50&pagenumber=2&visibility=2 (all 20,000
# records of the demo database visible), one user's list and a one-month date range with wrk at 1, 16 and 64
# connections; prints requests/s and the 99th percentile of each. In the same run: Directus (installed from npm
# at a pinned version into build/peers by bench/peer-directus.sh, one worker process per server core, 20,000
# rows of the same shape) on its page 2 of 50 with the total count, on the same kind of database as ours (its
# own SQLite file beside our SQLite run; beside our MariaDB run, a database of its own on the very same MariaDB
# server), and the ratio ours/Directus; and, for the unfiltered list, the very statements the service runs
# (count and page, built by the service's own list builder) through the native client with as many threads
# as connections. SQLite always; MariaDB too when tests/mariadb.sh can start a server.
#
# The servers (ours, Directus, MariaDB) run on the first cores, wrk on the last two of its own.
#   bench/api.sh [seconds-per-run]      (default 10)
#   OV_BENCH_PEER=0                     leaves Directus out (no Node.js, no npm)
#   OV_BENCH_MARIADB=0                  leaves MariaDB out (SQLite only)
#   OV_BENCH_SQLITE=0                   leaves SQLite out (MariaDB only)
#   OV_BENCH_SERVER_CPUS, OV_BENCH_WRK_CPUS  the cores (taskset lists) of the servers and of wrk
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}

missing=()
command -v wrk >/dev/null || missing+=(wrk)
command -v curl >/dev/null || missing+=(curl)
command -v jq >/dev/null || missing+=(jq)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_BENCH=ON -DOV_BUILD_TESTS=OFF \
  -DOV_BUILD_CONFIG=OFF >/dev/null
cmake --build "$build" --target ov_api_bench ovcreatedb >/dev/null
bench_bin=$(find "$build" -name ov_api_bench -type f -perm -u+x | head -1)
createdb_bin=$(find "$build" -name ovcreatedb -type f -perm -u+x | head -1)

work=$(mktemp -d)
server_pid=""
maria_dir=""
cleanup() {
  if [ -n "${peer_pid:-}" ]; then kill "$peer_pid" 2>/dev/null || true; fi
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [ -n "$maria_dir" ]; then OV_TEST_MARIADB_DIR="$maria_dir" "$root/tests/mariadb.sh" stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

port=$(( 20000 + RANDOM % 20000 ))
cores=$(nproc)
if [ "$cores" -ge 4 ]; then
  server_cpus=${OV_BENCH_SERVER_CPUS:-0-$((cores - 3))}
  wrk_cpus=${OV_BENCH_WRK_CPUS:-$((cores - 2))-$((cores - 1))}
else
  server_cpus=${OV_BENCH_SERVER_CPUS:-0-$((cores - 1))}
  wrk_cpus=${OV_BENCH_WRK_CPUS:-0-$((cores - 1))}
fi
server_cores=$(taskset -c "$server_cpus" nproc)
wrk_threads=$(taskset -c "$wrk_cpus" nproc)
on_servers() { taskset -c "$server_cpus" "$@"; }
echo "== servers on cores $server_cpus, wrk on cores $wrk_cpus"

# wrk_run <connections> <url> <header>: "<req/s> <p99 ms>"
wrk_run() {
  local connections=$1 url=$2 header=$3
  local threads=$(( connections < wrk_threads ? connections : wrk_threads ))
  taskset -c "$wrk_cpus" wrk -t"$threads" -c"$connections" -d"${seconds}s" --timeout 10s --latency -H "$header" "$url" |
    awk '/Requests\/sec/ {rps = $2}
         $1 == "99%" {v = $2; if (v ~ /us$/) v = v / 1000; else if (v ~ /ms$/) v = v + 0; else if (v ~ /s$/) v = v * 1000
                      p99 = v}
         /Non-2xx or 3xx responses/ {bad = $NF}
         END {if (bad) printf "wrk: %s answers were not 2xx/3xx\n", bad > "/dev/stderr"
              printf "%s %.1f\n", rps, p99}'
}

# Directus's rate per connection count on one kind of database, measured before our backend on the same kind.
# peer_measure <label> [VAR=value ...]: the variables go to bench/peer-directus.sh (DB_CLIENT=mysql, DB_HOST …).
declare -A peer_rate=()
peer_pid=""
peer_measure() {
  local label=$1
  shift
  peer_rate=()
  [ "${OV_BENCH_PEER:-1}" != 0 ] || return 0
  local peer_port=$(( 40000 + RANDOM % 10000 ))
  local peer_dir="$root/build/peers/directus"
  local -a setup=(env "$@" PEER_DIR="$peer_dir" PORT=$peer_port WORKERS="$server_cores" taskset -c "$server_cpus"
                  bash "$root/bench/peer-directus.sh")
  rm -f "$peer_dir/directus.pid"  # a pid left by an interrupted run may name another process by now
  # Workers that started before the collection existed answer 403 from a stale schema (the set-up's own last
  # check then fails on a fresh install): stop whatever the first start left running and start them again.
  "${setup[@]}" >"$work/peer.log" 2>&1 || true
  if [ -f "$peer_dir/directus.pid" ]; then kill "$(cat "$peer_dir/directus.pid")" 2>/dev/null || true; rm -f "$peer_dir/directus.pid"; sleep 2; fi
  # Its workers leave the port a moment after the main process: the second start would find it taken.
  for _ in $(seq 1 100); do (exec 3<>"/dev/tcp/127.0.0.1/$peer_port") 2>/dev/null || break; sleep 0.2; done
  if "${setup[@]}" >>"$work/peer.log" 2>&1; then
    peer_pid=$(cat "$peer_dir/directus.pid")
    local peer_token peer_url peer_count
    peer_token=$(curl -fsS -X POST "http://127.0.0.1:$peer_port/auth/login" -H 'Content-Type: application/json' \
      -d '{"email":"admin@example.com","password":"peer-bench-pass"}' | jq -r .data.access_token)
    peer_url="http://127.0.0.1:$peer_port/items/times?limit=50&page=2&meta=filter_count"
    peer_count=$(curl -fsS -H "Authorization: Bearer $peer_token" "$peer_url" | jq .meta.filter_count)
    echo "== Directus $(jq -r .version "$peer_dir/app/node_modules/directus/package.json") on $label, $server_cores workers:" \
      "GET /items/times?limit=50&page=2&meta=filter_count, filter_count $peer_count, ${seconds}s per run"
    wrk_run 16 "$peer_url" "Authorization: Bearer $peer_token" >/dev/null  # warm-up
    printf '%-12s %10s %10s\n' connections "req/s" "p99 ms"
    local connections rate p99
    for connections in 1 16 64; do
      read -r rate p99 < <(wrk_run "$connections" "$peer_url" "Authorization: Bearer $peer_token")
      peer_rate[$connections]=$rate
      printf '%-12s %10s %10s\n' "$connections" "$rate" "$p99"
    done
    kill "$peer_pid" 2>/dev/null || true
    peer_pid=""
    sleep 2
  else
    if [ -f "$peer_dir/directus.pid" ]; then kill "$(cat "$peer_dir/directus.pid")" 2>/dev/null || true; fi
    echo "== Directus on $label could not be set up (see below); ratios left out"
    tail -5 "$work/peer.log"
  fi
}

# run_backend <name> <ini> <goal ratio to Directus> <at these connection counts> <goal ms of one request>
run_backend() {
  local name=$1 ini=$2 goal_ratio=$3 goal_at=$4 goal_ms=$5
  # Started directly, not through on_servers: $! must be the server itself, or the kill below would end only
  # a subshell and leave the server on the port for the next backend's run.
  taskset -c "$server_cpus" "$bench_bin" serve "$ini" "$port" >"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do grep -q "ready on" "$work/server.log" 2>/dev/null && break; sleep 0.1; done
  if ! grep -q "ready on" "$work/server.log"; then echo "$name: the server did not start" >&2; cat "$work/server.log" >&2; exit 1; fi
  local token
  token=$(curl -s -X POST -H "jwtusername: admin" -H "jwtpassword: admin" "http://127.0.0.1:$port/api/login" |
    jq -r .token)
  if [ -z "$token" ] || [ "$token" = null ]; then echo "login failed on $name" >&2; cat "$work/server.log" >&2; exit 1; fi
  local header="Authentication: bearer $token"
  local base="http://127.0.0.1:$port/api/times?pagesize=50&pagenumber=2&visibility=2"
  local user month_from month_till
  user=$(curl -s -H "$header" "$base" | jq -r '.[0].user_nr | @uri')
  month_till=$(date -d "$(date +%Y-%m-01) -1 day" +%F)
  month_from=$(date -d "$month_till" +%Y-%m-01)
  local -a names=("all records" "one user" "one month")
  local -a urls=("$base" "$base&user_nr=$user" "$base&daterange=9&daterangefrom=$month_from&daterangetill=$month_till")
  echo "== $name: GET /api/times?pagesize=50&pagenumber=2&visibility=2 as admin, ${seconds}s per run"
  printf '%-12s %-12s %10s %10s %10s %14s %14s\n' list connections "req/s" "p99 ms" "ov-total" "native lists/s" "ours/Directus"
  local i connections rate p99 total native ratio one_ms=""
  local -A all_ratio=([1]=- [16]=- [64]=-)
  for i in 0 1 2; do
    total=$(curl -s -D - -o /dev/null -H "$header" "${urls[$i]}" | tr -d '\r' | sed -n 's/^ov-total-count: *//Ip')
    for connections in 1 16 64; do
      read -r rate p99 < <(wrk_run "$connections" "${urls[$i]}" "$header")
      native="-"
      [ "$i" = 0 ] && native=$(on_servers "$bench_bin" native "$ini" "$connections" "$seconds" 2 2>/dev/null | awk '/lists\/s/ {print $2}' || true)
      ratio="-"
      if [ "$i" = 0 ] && [ -n "${peer_rate[$connections]:-}" ]; then
        ratio=$(awk -v a="$rate" -v b="${peer_rate[$connections]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
      fi
      printf '%-12s %-12s %10s %10s %10s %14s %14s\n' "${names[$i]}" "$connections" "$rate" "$p99" "$total" "$native" "$ratio"
      if [ "$i" = 0 ]; then
        all_ratio[$connections]=$ratio
        [ "$connections" = 1 ] && one_ms=$(awk -v r="$rate" 'BEGIN { printf "%.2f", (r > 0 ? 1000 / r : 0) }')
      fi
    done
  done
  local verdict="met"
  for connections in $goal_at; do
    awk -v r="${all_ratio[$connections]}" -v g="$goal_ratio" 'BEGIN { exit !(r != "-" && r + 0 >= g) }' || verdict="not met"
  done
  awk -v m="$one_ms" -v g="$goal_ms" 'BEGIN { exit !(m + 0 < g) }' || verdict="not met"
  echo "goal $name: all records >= ${goal_ratio}x Directus at ${goal_at// //} connections (at 1/16/64:" \
    "${all_ratio[1]} / ${all_ratio[16]} / ${all_ratio[64]}), one request < ${goal_ms} ms (${one_ms} ms): $verdict"
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

# SQLite: the demo database file.
"$createdb_bin" --driver SQLITE --database "$work/demo.sqlite" --demo >/dev/null
cat >"$work/ovcloudservice.ini" <<INI
[general]
useauthorization=1
uselogger=0
[database]
DriverID=SQLITE
Database=$work/demo.sqlite
INI
if [ "${OV_BENCH_SQLITE:-1}" = 0 ]; then
  echo "== SQLite: left out (OV_BENCH_SQLITE=0)"
else
  peer_measure SQLite
  run_backend SQLite "$work/ovcloudservice.ini" 5 "16 64" 2
fi

# MariaDB: a private server with the same demo data.
if [ "${OV_BENCH_MARIADB:-1}" = 0 ]; then
  echo "== MariaDB: left out (OV_BENCH_MARIADB=0)"
elif env_lines=$(on_servers "$root/tests/mariadb.sh" start 2>/dev/null); then
  eval "$env_lines"
  maria_dir=$OV_TEST_MARIADB_DIR
  OV_DB_PASSWORD=$OV_TEST_MARIADB_PASSWORD "$createdb_bin" --driver MYSQL --database ovbench \
    --socket "$OV_TEST_MARIADB_SOCKET" --user "$OV_TEST_MARIADB_USER" --demo >/dev/null
  mkdir -p "$work/maria"
  cat >"$work/maria/ovcloudservice.ini" <<INI
[general]
useauthorization=1
uselogger=0
[database]
DriverID=MYSQL
Database=ovbench
Server=$OV_TEST_MARIADB_HOST
Port=$OV_TEST_MARIADB_PORT
Username=$OV_TEST_MARIADB_USER
Password=$("$bench_bin" scramble "$OV_TEST_MARIADB_PASSWORD")
INI
  peer_measure "MariaDB (the same server)" DB_CLIENT=mysql DB_HOST="$OV_TEST_MARIADB_HOST" \
    DB_PORT="$OV_TEST_MARIADB_PORT" DB_USER="$OV_TEST_MARIADB_USER" DB_PASSWORD="$OV_TEST_MARIADB_PASSWORD" \
    DB_DATABASE=directus
  run_backend MariaDB "$work/maria/ovcloudservice.ini" 2 "1 16 64" 10
else
  echo "== MariaDB: no server could be started (tests/mariadb.sh); skipped"
fi
