#!/usr/bin/env bash
# The time-record list through the whole service against its bare statements.
#
# Logs in once as the administrator and drives GET /api/times?pagesize=50&visibility=2 (all 20,000 records
# of the demo database visible) with wrk at 1, 16 and 64 connections; in the same run executes the very
# statements the service runs for that request (the count and the first page of 50, built by the service's
# own list builder) through the native client with the same number of threads. Prints both rates and their
# ratio (target: the service reaches at least 70 % of the bare statements). SQLite always; MariaDB too when
# a server can be started with tests/mariadb.sh.
#   bench/api.sh [seconds-per-run]      (default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-5}

missing=()
command -v wrk >/dev/null || missing+=(wrk)
command -v curl >/dev/null || missing+=(curl)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build="$root/build/bench-api"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_BENCH=ON -DOV_BUILD_TESTS=OFF \
  -DOV_BUILD_CONFIG=OFF >/dev/null
cmake --build "$build" --target ov_api_bench ovcreatedb >/dev/null
bench_bin=$(find "$build" -name ov_api_bench -type f -perm -u+x | head -1)
createdb_bin=$(find "$build" -name ovcreatedb -type f -perm -u+x | head -1)

work=$(mktemp -d)
server_pid=""
maria_dir=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [ -n "$maria_dir" ]; then OV_TEST_MARIADB_DIR="$maria_dir" "$root/tests/mariadb.sh" stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

port=$(( 20000 + RANDOM % 20000 ))
wrk_threads=$(( $(nproc) > 4 ? 4 : $(nproc) ))
lua="$work/token.lua"

# run_backend <name> <ini>
run_backend() {
  local name=$1 ini=$2
  "$bench_bin" serve "$ini" "$port" >"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do grep -q "ready on" "$work/server.log" 2>/dev/null && break; sleep 0.1; done
  local token
  token=$(curl -s -X POST -H "jwtusername: admin" -H "jwtpassword: admin" "http://127.0.0.1:$port/api/login" |
    sed -n 's/.*"token" *: *"\([^"]*\)".*/\1/p')
  if [ -z "$token" ]; then echo "login failed on $name" >&2; cat "$work/server.log" >&2; exit 1; fi
  local url="http://127.0.0.1:$port/api/times?pagesize=50&visibility=2"
  local total
  total=$(curl -s -D - -o /dev/null -H "Authentication: bearer $token" "$url" | tr -d '\r' |
    sed -n 's/^ov-total-count: *//Ip')
  echo "== $name: GET /api/times?pagesize=50&visibility=2 as admin, ov-total-count $total, ${seconds}s per run"
  printf '%-12s %14s %14s %8s\n' connections "service req/s" "native lists/s" ratio
  for connections in 1 16 64; do
    local threads=$(( connections < wrk_threads ? connections : wrk_threads ))
    local service native
    service=$(wrk -t"$threads" -c"$connections" -d"${seconds}s" -H "Authentication: bearer $token" "$url" |
      awk '/Requests\/sec/ {print $2}')
    native=$("$bench_bin" native "$ini" "$connections" "$seconds" 2 2>/dev/null | awk '/lists\/s/ {print $2}')
    awk -v c="$connections" -v s="$service" -v n="$native" \
      'BEGIN { printf "%-12s %14.1f %14.1f %7.0f%%\n", c, s, n, (n > 0 ? 100 * s / n : 0) }'
  done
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
run_backend SQLite "$work/ovcloudservice.ini"

# MariaDB: a private server with the same demo data.
if env_lines=$("$root/tests/mariadb.sh" start 2>/dev/null); then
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
  run_backend MariaDB "$work/maria/ovcloudservice.ini"
else
  echo "== MariaDB: no server could be started (tests/mariadb.sh); skipped"
fi
