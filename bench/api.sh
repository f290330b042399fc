#!/usr/bin/env bash
# The time-record list through the whole service against what a user would run instead, quiet and while users
# keep writing, on the demo data and on the demo data of a team ten times as large.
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
# Under writes: the list of all records at 16 and 64 connections while a writer does a team's writes at a
# steady rate, in turn a live start, a stop and a comment (ours: JSON-RPC TimestampStart and TimestampStop of
# up to eight members of the team in turn, each start an hour back so that its stop books an hour, and
# TimestampSetComment of one record; Directus: an insert of a row, an update of one row's end and
# minutes and an update of its comment), for each rate of OV_BENCH_WRITES, Directus under the same writer on
# its own rows. At scale: both databases made anew with OV_BENCH_SCALE times the records (ours: the demo team
# that many times as large, `ovcreatedb --scale`; Directus: as many rows), the list under the first rate's
# writer, and one list request sent right after each of ten writes of one kind is answered (a comment, a
# start, a new record by POST /api/times; the median and the slowest of the ten; quiet otherwise).
#
# The servers (ours, Directus, MariaDB) run on the first cores, wrk and the writer on the last two of their
# own. At the end every goal is printed as met or not met. A write that is refused (not 2xx, or an answer carrying
# "error") ends the bench at once with exit code 1 and the refusal: the run would not measure what it says.
#   bench/api.sh [seconds-per-run]      (default 10)
#   OV_BENCH_PEER=0                     leaves Directus out (no Node.js, no npm; then no goal can be met)
#   OV_BENCH_MARIADB=0                  leaves MariaDB out (SQLite only)
#   OV_BENCH_SQLITE=0                   leaves SQLite out (MariaDB only)
#   OV_BENCH_WRITES="5 20"              the writer's rates (writes/s) of the runs under writes; empty: none
#   OV_BENCH_SCALE=10                   the scale of the large data; 1 or 0 leaves those runs out
#   OV_BENCH_SERVER_CPUS, OV_BENCH_WRK_CPUS  the cores (taskset lists) of the servers and of wrk and the writer
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
write_rates=${OV_BENCH_WRITES-5 20}
scale=${OV_BENCH_SCALE:-10}
write_connections="16 64"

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
writer_pid=""
cleanup() {
  if [ -n "$writer_pid" ]; then kill "$writer_pid" 2>/dev/null || true; fi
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
echo "== servers on cores $server_cpus, wrk and the writer on cores $wrk_cpus; load average $(cut -d' ' -f1-3 /proc/loadavg)" \
  "on $cores cores before the run"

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

# The writer (ov_api_bench write): `rate` requests a second for as long as a wrk run, on a steady schedule,
# on the wrk cores, its requests in turn. Writes are <port> <header> [--team "<user> <project> …"] then
# <method> <path> <body> for each request ("@N@" in a body: the write's number; "@NOW@": the time of the write, "@HOUR_AGO@": an hour before).
# writer_start <rate> <writes…>; writer_stop waits for it and sets `answered` to "<answered> <failed>". A refused
# write ends the bench with an error: a run whose writes do not happen does not measure what it says.
writer_start() {
  local rate=$1 port=$2
  shift 2
  taskset -c "$wrk_cpus" "$bench_bin" write "$port" "$rate" "$seconds" "$@" >"$work/writes.out" 2>&1 &
  writer_pid=$!
}
answered=""
writer_stop() {
  local status=0
  wait "$writer_pid" 2>/dev/null || status=$?
  writer_pid=""
  answered=$(awk '/^writes/ {print $2, $4}' "$work/writes.out")
  if [ "$status" -ne 0 ] || [ -z "$answered" ] || [ "${answered#* }" != 0 ]; then
    echo "ERROR: the writer's writes were refused (writes: ${answered:-none counted}):" >&2
    cat "$work/writes.out" >&2
    exit 1
  fi
}

# send_write <port> <header> <method> <path> <body> <number>: one write as the writer sends it, answered; fails
# (saying why on standard error) when it is refused: not 2xx, or an answer carrying "error".
send_write() {
  local body=${5//@N@/a$6}
  body=${body//@NOW@/$(date +%Y-%m-%dT%H:%M:%S)}
  body=${body//@HOUR_AGO@/$(date -d '1 hour ago' +%Y-%m-%dT%H:%M:%S)}
  local status
  status=$(taskset -c "$wrk_cpus" curl -s -o "$work/write.answer" -w '%{http_code}' -X "$3" -H "$2" \
    -H 'Content-Type: application/json' -d "$body" "http://127.0.0.1:$1$4")
  if [ "${status:0:1}" != 2 ] || grep -q '"error"' "$work/write.answer"; then
    echo "ERROR: the write $3 $4 $body was refused ($status): $(head -c 500 "$work/write.answer")" >&2
    return 1
  fi
}

# after_write_ms <list url> <list header> <port> <header> <method> <path> <body> [<method> <path> <body>]: ten
# times the write, answered, then one list request at once (and then the second write, untimed, such as the
# stop after a start); "<median ms> <slowest ms>" of those list requests.
after_write_ms() {
  local url=$1 list_header=$2 port=$3 header=$4
  local i
  curl -s -o /dev/null -H "$list_header" "$url"  # the count kept once, as on a server that has been serving
  for i in $(seq 1 10); do
    send_write "$port" "$header" "$5" "$6" "$7" "$i" || exit 1
    taskset -c "$wrk_cpus" curl -s -o /dev/null -w '%{time_total}\n' -H "$list_header" "$url"
    [ $# -lt 10 ] || send_write "$port" "$header" "$8" "$9" "${10}" "$i" || exit 1
    sleep 0.3
  done | sort -n | awk '{t[NR] = $1 * 1000} END {printf "%.1f %.1f\n", (t[5] + t[6]) / 2, t[NR]}'
}

# ratio <ours> <theirs>: ours/theirs with two decimals, "-" without a figure of theirs.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == "" || b + 0 <= 0) print "-"; else printf "%.2f", a / b }'; }

# The goals, each line "met" or "not met", printed again at the end.
goals=()
goal() {  # goal <text> <met: 0 or 1>
  local verdict="not met"
  [ "$2" = 1 ] && verdict="met"
  goals+=("goal $1: $verdict")
  echo "goal $1: $verdict"
}
# at_least <value> <bound>: 1 when value is a number >= bound
at_least() { awk -v r="$1" -v g="$2" 'BEGIN { print (r != "-" && r != "" && r + 0 >= g) ? 1 : 0 }'; }
below() { awk -v r="$1" -v g="$2" 'BEGIN { print (r != "-" && r != "" && r + 0 < g) ? 1 : 0 }'; }

# ---------------------------------------------------------------------------------------------------- Directus
# Directus's rates on one kind of database, measured before ours on the same kind. peer_rate[<connections>] quiet,
# peer_rate[<connections>@<writes/s>] under its writer.
declare -A peer_rate=()
peer_pid=""
peer_port=""
peer_token=""
peer_url=""
peer_write=()
peer_dir="$root/build/peers/directus"
# peer_start <label> [VAR=value ...]: Directus on its cores; the variables go to bench/peer-directus.sh
# (DB_CLIENT=mysql, DB_HOST …, ROWS, DB_FILE). False when it could not be set up.
peer_start() {
  local label=$1
  shift
  [ "${OV_BENCH_PEER:-1}" != 0 ] || return 1
  peer_port=$(( 40000 + RANDOM % 10000 ))
  local -a setup=(env "$@" PEER_DIR="$peer_dir" PORT=$peer_port WORKERS="$server_cores" taskset -c "$server_cpus"
                  bash "$root/bench/peer-directus.sh")
  rm -f "$peer_dir/directus.pid"  # a pid left by an interrupted run may name another process by now
  # Workers that started before the collection existed answer 403 from a stale schema (the set-up's own last
  # check then fails on a fresh install): stop whatever the first start left running and start them again.
  "${setup[@]}" >"$work/peer.log" 2>&1 || true
  if [ -f "$peer_dir/directus.pid" ]; then peer_pid=$(cat "$peer_dir/directus.pid"); rm -f "$peer_dir/directus.pid"; peer_stop; fi
  if ! "${setup[@]}" >>"$work/peer.log" 2>&1; then
    if [ -f "$peer_dir/directus.pid" ]; then kill "$(cat "$peer_dir/directus.pid")" 2>/dev/null || true; fi
    echo "== Directus on $label could not be set up (see below); ratios left out"
    tail -5 "$work/peer.log"
    return 1
  fi
  peer_pid=$(cat "$peer_dir/directus.pid")
  peer_token=$(curl -fsS -X POST "http://127.0.0.1:$peer_port/auth/login" -H 'Content-Type: application/json' \
    -d '{"email":"admin@example.com","password":"peer-bench-pass"}' | jq -r .data.access_token)
  peer_url="http://127.0.0.1:$peer_port/items/times?limit=50&page=2&meta=filter_count"
  local id count
  id=$(curl -fsS -H "Authorization: Bearer $peer_token" "$peer_url" | jq -r '.data[0].times_nr')
  count=$(curl -fsS -H "Authorization: Bearer $peer_token" "$peer_url" | jq .meta.filter_count)
  local row
  row=$(curl -fsS -H "Authorization: Bearer $peer_token" "$peer_url" | jq -c '.data[0] | {user_nr, project_nr}')
  peer_write=("$peer_port" "Authorization: Bearer $peer_token"
              POST /items/times "${row%\}},\"fromtime\":\"2026-01-05T08:00:00\",\"itemdate\":\"2026-01-05\",\"comment\":\"started by the writer, @N@\"}"
              PATCH "/items/times/$id" '{"tilltime":"2026-01-05T17:00:00","minutesneeded":@N@}'
              PATCH "/items/times/$id" '{"comment":"changed by the writer, @N@"}')
  echo "== Directus $(jq -r .version "$peer_dir/app/node_modules/directus/package.json") on $label, $server_cores workers:" \
    "GET /items/times?limit=50&page=2&meta=filter_count, filter_count $count, ${seconds}s per run"
  wrk_run 16 "$peer_url" "Authorization: Bearer $peer_token" >/dev/null  # warm-up
}
# peer_stop: ends Directus's main process and its workers, and waits until they are gone (on a busy machine
# its workers hold the port for a while after the main process has ended).
peer_stop() {
  [ -n "$peer_pid" ] || return 0
  local workers
  workers=$(pgrep -P "$peer_pid" || true)
  kill "$peer_pid" $workers 2>/dev/null || true
  for _ in $(seq 1 300); do
    kill -0 "$peer_pid" $workers 2>/dev/null || break
    sleep 0.2
  done
  peer_pid=""
}
# peer_runs <connections…> [@ <writes/s…>]: Directus quiet at the connections, then under each writer's rate.
peer_runs() {
  local -a quiet=() rates=()
  local in_rates=0 arg
  for arg in "$@"; do
    if [ "$arg" = @ ]; then in_rates=1; elif [ "$in_rates" = 1 ]; then rates+=("$arg"); else quiet+=("$arg"); fi
  done
  printf '%-12s %-10s %10s %10s %10s\n' connections writes/s "req/s" "p99 ms" "writes"
  local connections rate p99 writes
  for connections in "${quiet[@]}"; do
    read -r rate p99 < <(wrk_run "$connections" "$peer_url" "Authorization: Bearer $peer_token")
    peer_rate[$connections]=$rate
    printf '%-12s %-10s %10s %10s %10s\n' "$connections" 0 "$rate" "$p99" -
  done
  for writes in "${rates[@]}"; do
    for connections in $write_connections; do
      writer_start "$writes" "${peer_write[@]}"
      read -r rate p99 < <(wrk_run "$connections" "$peer_url" "Authorization: Bearer $peer_token")
      writer_stop
      peer_rate[$connections@$writes]=$rate
      printf '%-12s %-10s %10s %10s %10s\n' "$connections" "$writes" "$rate" "$p99" "${answered% *} (${answered#* } failed)"
    done
  done
}

# ---------------------------------------------------------------------------------------------------- ours
token=""
header=""
base=""
our_write=()
# our_start <name> <ini>: the service on its cores, logged in.
our_start() {
  local name=$1 ini=$2
  # Started directly, not through on_servers: $! must be the server itself, or the kill below would end only
  # a subshell and leave the server on the port for the next backend's run.
  taskset -c "$server_cpus" "$bench_bin" serve "$ini" "$port" >"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do grep -q "ready on" "$work/server.log" 2>/dev/null && break; sleep 0.1; done
  if ! grep -q "ready on" "$work/server.log"; then echo "$name: the server did not start" >&2; cat "$work/server.log" >&2; exit 1; fi
  token=$(curl -s -X POST -H "jwtusername: admin" -H "jwtpassword: admin" "http://127.0.0.1:$port/api/login" |
    jq -r .token)
  if [ -z "$token" ] || [ "$token" = null ]; then echo "login failed on $name" >&2; cat "$work/server.log" >&2; exit 1; fi
  header="Authentication: bearer $token"
  base="http://127.0.0.1:$port/api/times?pagesize=50&pagenumber=2&visibility=2"
  local record project
  record=$(curl -s -H "$header" "$base" | jq -r '.[0].times_nr')
  # A project the administrator books on: the one of his latest own record (the list runs oldest first unless
  # asked otherwise).
  project=$(curl -s -H "$header" "http://127.0.0.1:$port/api/times?pagesize=1&visibility=0&sortdirection=desc" |
    jq -r '.[0].project_nr')
  # A start an hour ago, so that the stop after it books an hour, as a team's stops do (a record stopped in
  # the minute of its start books nothing and is removed).
  our_start_write=("$port" "$header" POST /api/jsonrpc
                   "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"TimestampStart\",\"params\":[\"@HOUR_AGO@\",\"\",\"\",\"$project\",\"\",\"\",\"\",\"\",\"\",-1,-1]}")
  our_comment_write=("$port" "$header" POST /api/jsonrpc
                     "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"TimestampSetComment\",\"params\":[\"$record\",\"changed by the writer, @N@\"]}")
  our_post_write=("$port" "$header" POST /api/times
                  "{\"project_nr\":\"$project\",\"fromtime\":\"2026-01-05T08:00:00\",\"tilltime\":\"2026-01-05T09:00:00\",\"comment\":\"booked by the writer, @N@\"}")
  our_stop_write=(POST /api/jsonrpc '{"jsonrpc":"2.0","id":1,"method":"TimestampStop","params":["@NOW@","",""]}')
  # The team: up to eight users, each with the project of his latest record; each starts and stops in turn.
  local team
  team=$(curl -s -H "$header" "http://127.0.0.1:$port/api/times?pagesize=1000&visibility=2&sortdirection=desc" |
    jq -r '[.[] | {u: .user_nr, p: .project_nr}] | unique_by(.u) | .[:8] | map("\(.u) \(.p)") | join(" ")')
  our_write=("$port" "$header" --team "$team"
             POST /api/jsonrpc '{"jsonrpc":"2.0","id":1,"method":"TimestampStart","params":["@HOUR_AGO@","","@USER@","@PROJECT@","","","","","",-1,-1]}'
             POST /api/jsonrpc '{"jsonrpc":"2.0","id":1,"method":"TimestampStop","params":["@NOW@","@USER@",""]}'
             "${our_comment_write[@]:2}")
}
our_stop() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}
total_of() { curl -s -D - -o /dev/null -H "$header" "$1" | tr -d '\r' | sed -n 's/^ov-total-count: *//Ip'; }

# our_quiet <name> <ini>: the three lists at 1, 16 and 64 connections; sets all_ratio[1|16|64] and one_ms.
declare -A all_ratio=()
one_ms=""
our_quiet() {
  local name=$1 ini=$2
  local user month_from month_till
  user=$(curl -s -H "$header" "$base" | jq -r '.[0].user_nr | @uri')
  month_till=$(date -d "$(date +%Y-%m-01) -1 day" +%F)
  month_from=$(date -d "$month_till" +%Y-%m-01)
  local -a names=("all records" "one user" "one month")
  local -a urls=("$base" "$base&user_nr=$user" "$base&daterange=9&daterangefrom=$month_from&daterangetill=$month_till")
  echo "== $name: GET /api/times?pagesize=50&pagenumber=2&visibility=2 as admin, ${seconds}s per run"
  printf '%-12s %-12s %10s %10s %10s %14s %14s\n' list connections "req/s" "p99 ms" "ov-total" "native lists/s" "ours/Directus"
  local i connections rate p99 total native r
  all_ratio=([1]=- [16]=- [64]=-)
  for i in 0 1 2; do
    total=$(total_of "${urls[$i]}")
    for connections in 1 16 64; do
      read -r rate p99 < <(wrk_run "$connections" "${urls[$i]}" "$header")
      native="-"
      [ "$i" = 0 ] && native=$(on_servers "$bench_bin" native "$ini" "$connections" "$seconds" 2 2>/dev/null | awk '/lists\/s/ {print $2}' || true)
      r="-"
      [ "$i" = 0 ] && r=$(ratio "$rate" "${peer_rate[$connections]:-}")
      printf '%-12s %-12s %10s %10s %10s %14s %14s\n' "${names[$i]}" "$connections" "$rate" "$p99" "$total" "$native" "$r"
      if [ "$i" = 0 ]; then
        all_ratio[$connections]=$r
        [ "$connections" = 1 ] && one_ms=$(awk -v r="$rate" 'BEGIN { printf "%.2f", (r > 0 ? 1000 / r : 0) }')
      fi
    done
  done
}

# our_writes <name> <writes/s…>: the list of all records at 16 and 64 connections under each rate's writer;
# sets write_ratio[<connections>@<writes/s>].
declare -A write_ratio=()
our_writes() {
  local name=$1
  shift
  [ $# -gt 0 ] || return 0
  echo "== $name under writes: all records while a writer calls TimestampStart, TimestampStop and TimestampSetComment" \
    "(JSON-RPC) in turn"
  printf '%-12s %-10s %10s %10s %10s %14s %14s\n' connections writes/s "req/s" "p99 ms" "ov-total" "writes" "ours/Directus"
  local writes connections rate p99 total before r
  before=$(total_of "$base")
  for writes in "$@"; do
    for connections in $write_connections; do
      writer_start "$writes" "${our_write[@]}"
      read -r rate p99 < <(wrk_run "$connections" "$base" "$header")
      writer_stop
      total=$(total_of "$base")
      r=$(ratio "$rate" "${peer_rate[$connections@$writes]:-}")
      write_ratio[$connections@$writes]=$r
      printf '%-12s %-10s %10s %10s %10s %14s %14s\n' "$connections" "$writes" "$rate" "$p99" "$total" \
        "${answered% *} (${answered#* } failed)" "$r"
    done
  done
  echo "$name: ov-total-count went from $before to $total by the starts"
}

# one_backend <name> <ini of the demo data> <ini of the scaled data or ""> <peer variables…>
one_backend() {
  local name=$1 ini=$2 scaled_ini=$3
  shift 3
  local -a peer_vars=("$@")
  local quiet_goal_ratio quiet_goal_at quiet_goal_ms after_goal_ms
  if [ "$name" = SQLite ]; then
    quiet_goal_ratio=5; quiet_goal_at="16 64"; quiet_goal_ms=2; after_goal_ms=50
  else
    quiet_goal_ratio=2; quiet_goal_at="1 16 64"; quiet_goal_ms=10; after_goal_ms=100
  fi
  # shellcheck disable=SC2086
  peer_rate=()
  if peer_start "$name" "${peer_vars[@]}"; then
    peer_runs 1 16 64 @ $write_rates
    peer_stop
  fi
  our_start "$name" "$ini"
  our_quiet "$name" "$ini"
  # shellcheck disable=SC2086
  our_writes "$name" $write_rates
  our_stop

  local met=1 c w
  for c in $quiet_goal_at; do [ "$(at_least "${all_ratio[$c]}" "$quiet_goal_ratio")" = 1 ] || met=0; done
  [ "$(below "$one_ms" "$quiet_goal_ms")" = 1 ] || met=0
  goal "$name quiet: all records >= ${quiet_goal_ratio}x Directus at ${quiet_goal_at// //} connections (at 1/16/64:\
 ${all_ratio[1]} / ${all_ratio[16]} / ${all_ratio[64]}), one request < ${quiet_goal_ms} ms (${one_ms} ms)" "$met"
  for w in $write_rates; do
    met=1
    for c in $write_connections; do [ "$(at_least "${write_ratio[$c@$w]:--}" 2)" = 1 ] || met=0; done
    goal "$name under $w writes/s: all records >= 2x Directus under its writer at 16/64 connections\
 (${write_ratio[16@$w]:--} / ${write_ratio[64@$w]:--})" "$met"
  done

  [ -n "$scaled_ini" ] || return 0
  local first_rate=${write_rates%% *}
  [ -n "$first_rate" ] || first_rate=5
  peer_rate=()
  if peer_start "$name, ${scale}x rows" "${peer_vars[@]}" ROWS=$(( 20000 * scale )) DB_FILE="$peer_dir/data$scale.db" \
    DB_DATABASE="directus$scale"; then
    peer_runs @ "$first_rate"
    peer_stop
  fi
  our_start "$name, ${scale}x records" "$scaled_ini"
  echo "== $name, ${scale}x records (ov-total-count $(total_of "$base")): one list request right after a write (median / slowest of 10)"
  local after after_start after_post
  after=$(after_write_ms "$base" "$header" "${our_comment_write[@]}")
  echo "after a comment (TimestampSetComment): ${after% *} ms / ${after#* } ms"
  after_start=$(after_write_ms "$base" "$header" "${our_start_write[@]}" "${our_stop_write[@]}")
  echo "after a start (TimestampStart): ${after_start% *} ms / ${after_start#* } ms"
  after_post=$(after_write_ms "$base" "$header" "${our_post_write[@]}")
  echo "after a new record (POST /api/times): ${after_post% *} ms / ${after_post#* } ms"
  echo "ov-total-count $(total_of "$base") after the writes"
  write_ratio=()
  our_writes "$name, ${scale}x records" "$first_rate"
  our_stop
  met=1
  for c in $write_connections; do [ "$(at_least "${write_ratio[$c@$first_rate]:--}" 2)" = 1 ] || met=0; done
  goal "$name at ${scale}x records under $first_rate writes/s: all records >= 2x Directus at 16/64 connections\
 (${write_ratio[16@$first_rate]:--} / ${write_ratio[64@$first_rate]:--})" "$met"
  goal "$name at ${scale}x records: one list request right after a start and after a new record < ${after_goal_ms} ms\
 (median ${after_start% *} / ${after_post% *} ms, slowest ${after_start#* } / ${after_post#* } ms)" \
    "$(( $(below "${after_start% *}" "$after_goal_ms") * $(below "${after_post% *}" "$after_goal_ms") ))"
}

ini_for() {  # ini_for <folder> <[database] lines…>
  local folder=$1
  shift
  mkdir -p "$folder"
  { printf '[general]\nuseauthorization=1\nuselogger=0\n[database]\n'; printf '%s\n' "$@"; } >"$folder/ovcloudservice.ini"
  echo "$folder/ovcloudservice.ini"
}

# ---------------------------------------------------------------------------------------------------- SQLite
if [ "${OV_BENCH_SQLITE:-1}" = 0 ]; then
  echo "== SQLite: left out (OV_BENCH_SQLITE=0)"
else
  "$createdb_bin" --driver SQLITE --database "$work/demo.sqlite" --demo >/dev/null
  sqlite_ini=$(ini_for "$work/sqlite" "DriverID=SQLITE" "Database=$work/demo.sqlite")
  sqlite_scaled_ini=""
  if [ "$scale" -gt 1 ]; then
    "$createdb_bin" --driver SQLITE --database "$work/demo$scale.sqlite" --demo --scale "$scale" >/dev/null
    sqlite_scaled_ini=$(ini_for "$work/sqlite$scale" "DriverID=SQLITE" "Database=$work/demo$scale.sqlite")
  fi
  one_backend SQLite "$sqlite_ini" "$sqlite_scaled_ini" DB_FILE="$peer_dir/data.db"
fi

# ---------------------------------------------------------------------------------------------------- MariaDB
if [ "${OV_BENCH_MARIADB:-1}" = 0 ]; then
  echo "== MariaDB: left out (OV_BENCH_MARIADB=0)"
elif env_lines=$(on_servers "$root/tests/mariadb.sh" start 2>/dev/null); then
  eval "$env_lines"
  maria_dir=$OV_TEST_MARIADB_DIR
  maria_ini() {  # maria_ini <database>
    ini_for "$work/maria-$1" "DriverID=MYSQL" "Database=$1" "Server=$OV_TEST_MARIADB_HOST" "Port=$OV_TEST_MARIADB_PORT" \
      "Username=$OV_TEST_MARIADB_USER" "Password=$("$bench_bin" scramble "$OV_TEST_MARIADB_PASSWORD")"
  }
  OV_DB_PASSWORD=$OV_TEST_MARIADB_PASSWORD "$createdb_bin" --driver MYSQL --database ovbench \
    --socket "$OV_TEST_MARIADB_SOCKET" --user "$OV_TEST_MARIADB_USER" --demo >/dev/null
  maria_scaled_ini=""
  if [ "$scale" -gt 1 ]; then
    OV_DB_PASSWORD=$OV_TEST_MARIADB_PASSWORD "$createdb_bin" --driver MYSQL --database "ovbench$scale" \
      --socket "$OV_TEST_MARIADB_SOCKET" --user "$OV_TEST_MARIADB_USER" --demo --scale "$scale" >/dev/null
    maria_scaled_ini=$(maria_ini "ovbench$scale")
  fi
  one_backend MariaDB "$(maria_ini ovbench)" "$maria_scaled_ini" DB_CLIENT=mysql DB_HOST="$OV_TEST_MARIADB_HOST" \
    DB_PORT="$OV_TEST_MARIADB_PORT" DB_USER="$OV_TEST_MARIADB_USER" DB_PASSWORD="$OV_TEST_MARIADB_PASSWORD" \
    DB_DATABASE=directus
else
  echo "== MariaDB: no server could be started (tests/mariadb.sh); skipped"
fi

echo "== load average $(cut -d' ' -f1-3 /proc/loadavg) on $cores cores after the run"
echo "== goals"
all=1
for line in "${goals[@]}"; do
  echo "$line"
  case "$line" in *": not met") all=0 ;; esac
done
[ ${#goals[@]} -gt 0 ] || all=0
if [ "$all" = 1 ]; then echo "every goal met"; else echo "not every goal met"; fi
