#!/usr/bin/env bash
# A private three-node MariaDB Galera cluster for the scale-out tests: each node its own data folder and
# socket under one /tmp folder, its own SQL, group (gcomm), IST and SST ports on loopback; one user with a
# random password on every node.
#
#   eval "$(tests/galera.sh start)"   starts the cluster and prints the export lines the tests read
#                                     (OV_TEST_GALERA_DIR, _HOST, _PORTS, _USER, _PASSWORD)
#   tests/galera.sh kill N            kills node N (1..3) hard, as a crash would
#   tests/galera.sh restart N         starts node N again; returns once it has rejoined and is synced
#   tests/galera.sh stop              stops every node of $OV_TEST_GALERA_DIR and removes the folder
#
# Needs the Debian packages mariadb-server and galera-4. Works as root and as a normal
# user. Everything but the export lines goes to stderr; when the cluster cannot start, `start` says why and
# exits non-zero.
set -euo pipefail

TOOL_NAME=galera.sh
# shellcheck source=tests/mariadb-tools.sh
source "$(dirname "${BASH_SOURCE[0]}")/mariadb-tools.sh"

find_provider() {
  local candidate
  for candidate in /usr/lib/galera/libgalera_smm.so /usr/lib/galera-4/libgalera_smm.so /usr/lib/*/galera*/libgalera_smm.so; do
    if [ -e "$candidate" ]; then echo "$candidate"; return 0; fi
  done
  return 1
}

node_dir() { echo "$1/node$2"; }

ping_node() { ping_socket "$(node_dir "$1" "$2")/mysqld.sock"; }

# The value of a status variable on node n, empty when it does not answer.
node_status() {
  local dir=$1 n=$2 name=$3
  "$CLIENT" --no-defaults --socket="$(node_dir "$dir" "$n")/mysqld.sock" -uroot -N -B \
    -e "SHOW STATUS LIKE '$name'" 2>/dev/null | awk '{print $2}'
}

# Waits until node n answers and reports itself synced with the cluster.
wait_synced() {
  local dir=$1 n=$2 seconds=$3 i
  for i in $(seq 1 $((seconds * 10))); do
    if ping_node "$dir" "$n" && [ "$(node_status "$dir" "$n" wsrep_local_state_comment)" = "Synced" ]; then
      return 0
    fi
    local pid
    pid=$(cat "$(node_dir "$dir" "$n")/launcher.pid" 2>/dev/null || true)
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then return 1; fi
    sleep 0.1
  done
  return 1
}

write_config() {
  local dir=$1 n=$2 provider=$3
  local d
  d=$(node_dir "$dir" "$n")
  # Ports of node n: sql, group, ist, sst in the ports file, four per node.
  local sql group ist sst
  sql=$(sed -n "$(( (n - 1) * 4 + 1 ))p" "$dir/ports")
  group=$(sed -n "$(( (n - 1) * 4 + 2 ))p" "$dir/ports")
  ist=$(sed -n "$(( (n - 1) * 4 + 3 ))p" "$dir/ports")
  sst=$(sed -n "$(( (n - 1) * 4 + 4 ))p" "$dir/ports")
  local members=()
  local m
  for m in 1 2 3; do members+=("127.0.0.1:$(sed -n "$(( (m - 1) * 4 + 2 ))p" "$dir/ports")"); done
  local address
  address=$(IFS=,; echo "${members[*]}")
  # Durability is of no use for a throw-away cluster; the group time-outs are short so that a killed node is
  # noticed within seconds and the other two go on as the primary component.
  cat >"$d/my.cnf" <<EOF
[mysqld]
datadir=$d/data
socket=$d/mysqld.sock
pid-file=$d/mysqld.pid
log-error=$d/error.log
port=$sql
$(throwaway_settings)
innodb_buffer_pool_size=64M
innodb_log_file_size=16M
innodb_autoinc_lock_mode=2
innodb_lock_wait_timeout=10
default_storage_engine=InnoDB
binlog_format=ROW
max_connections=300
wsrep_on=ON
wsrep_provider=$provider
wsrep_cluster_name=ovtest
wsrep_cluster_address=gcomm://$address
wsrep_node_name=node$n
wsrep_node_address=127.0.0.1:$group
wsrep_provider_options="gmcast.listen_addr=tcp://127.0.0.1:$group;ist.recv_addr=127.0.0.1:$ist;gcache.size=64M;evs.keepalive_period=PT0.5S;evs.suspect_timeout=PT2S;evs.inactive_timeout=PT3S;evs.inactive_check_period=PT0.5S;evs.install_timeout=PT3S;pc.wait_prim_timeout=PT10S"
wsrep_sst_method=rsync
wsrep_sst_receive_address=127.0.0.1:$sst
wsrep_slave_threads=2
EOF
}

# Starts node n in the background; extra arguments go to the server.
launch() {
  local dir=$1 n=$2
  shift 2
  local d
  d=$(node_dir "$dir" "$n")
  rm -f "$d/mysqld.pid"
  "$SERVER" --defaults-file="$d/my.cnf" "${RUN_AS[@]}" "$@" >>"$d/error.log" 2>&1 &
  echo $! >"$d/launcher.pid"
}

tools() {
  find_server_tools
  RUN_AS=()
  # As root the servers run as the package's "mysql" account: the state transfer's rsync daemon drops root for
  # "nobody" otherwise, who may not write the data folders.
  if [ "$(id -u)" -eq 0 ]; then
    if id mysql >/dev/null 2>&1; then RUN_AS=(--user=mysql); else RUN_AS=(--user=root); fi
  fi
}

start() {
  tools
  local provider
  provider=$(find_provider) || { log "the Galera provider libgalera_smm.so is missing (Debian package galera-4)"; exit 1; }

  local dir
  dir=$(mktemp -d /tmp/ov-galera.XXXXXX)
  chmod 700 "$dir"
  free_ports 12 >"$dir/ports"
  if [ "${RUN_AS[0]:-}" = "--user=mysql" ]; then chown mysql: "$dir"; fi
  local n
  for n in 1 2 3; do
    mkdir -p "$(node_dir "$dir" "$n")"
    write_config "$dir" "$n" "$provider"
    if [ "${RUN_AS[0]:-}" = "--user=mysql" ]; then chown mysql: "$(node_dir "$dir" "$n")"; fi
  done
  "$INSTALL" --defaults-file="$(node_dir "$dir" 1)/my.cnf" "${RUN_AS[@]}" --auth-root-authentication-method=normal \
    --skip-test-db >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; rm -rf "$dir"; exit 1; }

  # The first node founds the cluster and gets the test user; stopped cleanly, its data folder is the common
  # state the other two start from, so that they join by a short incremental transfer instead of a full copy.
  launch "$dir" 1 --wsrep-new-cluster
  if ! wait_synced "$dir" 1 60; then
    log "node 1 did not start:"; tail -n 30 "$(node_dir "$dir" 1)/error.log" >&2; stop_all "$dir"; exit 1
  fi
  local password user=ovtest
  password=$(new_password)
  create_test_user "$(node_dir "$dir" 1)/mysqld.sock" "$user" "$password"
  "$ADMIN" --no-defaults --socket="$(node_dir "$dir" 1)/mysqld.sock" -uroot shutdown
  wait_gone "$dir" 1
  for n in 2 3; do cp -a "$(node_dir "$dir" 1)/data" "$(node_dir "$dir" "$n")/data"; done

  launch "$dir" 1 --wsrep-new-cluster
  if ! wait_synced "$dir" 1 60; then
    log "node 1 did not start again:"; tail -n 30 "$(node_dir "$dir" 1)/error.log" >&2; stop_all "$dir"; exit 1
  fi
  for n in 2 3; do
    launch "$dir" "$n"
    if ! wait_synced "$dir" "$n" 120; then
      log "node $n did not join:"; tail -n 30 "$(node_dir "$dir" "$n")/error.log" >&2; stop_all "$dir"; exit 1
    fi
  done
  if [ "$(node_status "$dir" 1 wsrep_cluster_size)" != 3 ]; then
    log "the cluster did not reach three nodes"; stop_all "$dir"; exit 1
  fi

  local ports=""
  for n in 1 2 3; do ports+="$(sed -n "$(( (n - 1) * 4 + 1 ))p" "$dir/ports") "; done
  echo "export OV_TEST_GALERA_DIR='$dir' OV_TEST_GALERA_HOST=127.0.0.1 OV_TEST_GALERA_PORTS='${ports% }'"
  echo "export OV_TEST_GALERA_USER=$user OV_TEST_GALERA_PASSWORD='$password'"
  log "Galera cluster of three nodes started on 127.0.0.1 ports ${ports% } (folder $dir)"
}

# Waits up to 30 s until node n's server process has ended.
wait_gone() {
  local dir=$1 n=$2 pid i
  pid=$(cat "$(node_dir "$dir" "$n")/launcher.pid" 2>/dev/null || true)
  [ -n "$pid" ] || return 0
  for i in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
}

kill_node() {
  local dir=$1 n=$2 pid
  pid=$(cat "$(node_dir "$dir" "$n")/launcher.pid" 2>/dev/null || true)
  [ -n "$pid" ] || return 0
  kill -9 "$pid" 2>/dev/null || true
  wait_gone "$dir" "$n"
}

restart_node() {
  tools
  local dir=$1 n=$2
  local d
  d=$(node_dir "$dir" "$n")
  # After a crash the node's own position is read from its InnoDB log first, so that it catches up by
  # incremental transfer from the others' cache instead of a full copy.
  local position
  "$SERVER" --defaults-file="$d/my.cnf" "${RUN_AS[@]}" --wsrep-recover --log-error="$d/recover.log" >/dev/null 2>&1 || true
  position=$(sed -n 's/.*WSREP: Recovered position: *\(.*\)$/\1/p' "$d/recover.log" | tail -n 1)
  if [ -n "$position" ]; then
    launch "$dir" "$n" --wsrep-start-position="$position"
  else
    launch "$dir" "$n"
  fi
  if ! wait_synced "$dir" "$n" 120; then
    log "node $n did not rejoin:"; tail -n 30 "$d/error.log" >&2; exit 1
  fi
}

stop_all() {
  local dir=$1 n
  for n in 1 2 3; do kill_node "$dir" "$n"; done
  rm -rf "$dir"
}

cluster_dir() {
  local dir=${OV_TEST_GALERA_DIR:-}
  if [ -z "$dir" ] || [ ! -d "$dir" ]; then log "OV_TEST_GALERA_DIR names no cluster"; exit 1; fi
  case "$dir" in /tmp/ov-galera.*) ;; *) log "refusing to touch $dir"; exit 1 ;; esac
  echo "$dir"
}

node_number() {
  case "${1:-}" in 1|2|3) echo "$1" ;; *) log "node number 1, 2 or 3 expected"; exit 2 ;; esac
}

case "${1:-}" in
  start) start ;;
  kill) kill_node "$(cluster_dir)" "$(node_number "${2:-}")" ;;
  restart) restart_node "$(cluster_dir)" "$(node_number "${2:-}")" ;;
  stop)
    dir=${OV_TEST_GALERA_DIR:-}
    if [ -n "$dir" ] && [ -d "$dir" ]; then
      case "$dir" in /tmp/ov-galera.*) stop_all "$dir" ;; *) log "refusing to remove $dir"; exit 1 ;; esac
    fi
    ;;
  *) echo "usage: $0 start|kill N|restart N|stop" >&2; exit 2 ;;
esac
