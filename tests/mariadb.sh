#!/usr/bin/env bash
# A private MariaDB server for the tests: its own data folder and socket under /tmp, a loopback port, one
# database and one user with a random password.
#
#   eval "$(tests/mariadb.sh start)"   starts it and prints the export lines the tests read
#                                      (OV_TEST_MARIADB_*, OV_TEST_ODBC_DRIVER, ODBCSYSINI, ODBCINI)
#   tests/mariadb.sh stop              stops the server named by $OV_TEST_MARIADB_DIR and removes its folder
#   tests/mariadb.sh halt FOLDER       kills that server at once, keeping its data (a server that went away)
#   tests/mariadb.sh resume FOLDER     starts it again on its data and port, waits until it answers
#
# Works as root (CI) and as a normal user. Everything but the export lines goes to stderr.
set -euo pipefail

TOOL_NAME=mariadb.sh
# shellcheck source=tests/mariadb-tools.sh
source "$(dirname "${BASH_SOURCE[0]}")/mariadb-tools.sh"

# Runs the server of a folder made by start and waits until it answers.
launch() {
  local dir=$1 i
  local run_as=()
  if [ "$(id -u)" -eq 0 ]; then run_as=(--user=root); fi
  "$SERVER" --defaults-file="$dir/my.cnf" "${run_as[@]}" >>"$dir/error.log" 2>&1 &
  for i in $(seq 1 300); do
    if ping_socket "$dir/mysqld.sock"; then return 0; fi
    if ! kill -0 $! 2>/dev/null; then
      log "server did not start:"; cat "$dir/error.log" >&2; return 1
    fi
    sleep 0.1
  done
  log "server did not answer within 30 s:"; cat "$dir/error.log" >&2; kill "$!" || true; return 1
}

# Ends the server of a folder at once (kill -9), as a crash or a pulled plug would.
halt() {
  local dir=$1 pid i
  [ -f "$dir/mysqld.pid" ] || return 0
  pid=$(cat "$dir/mysqld.pid")
  kill -9 "$pid" 2>/dev/null || true
  for i in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$dir/mysqld.pid"
}

start() {
  find_server_tools

  local dir port password user database socket
  dir=$(mktemp -d /tmp/ov-mariadb.XXXXXX)
  chmod 700 "$dir"
  port=$(free_ports 1)
  password=$(new_password)
  user=ovtest
  database=ovtest
  socket="$dir/mysqld.sock"
  mkdir "$dir/tmp"
  local run_as=()
  if [ "$(id -u)" -eq 0 ]; then run_as=(--user=root); fi

  # Durability is of no use for a throw-away server: no flushes, small logs, no binary log.
  cat >"$dir/my.cnf" <<EOF
[mysqld]
datadir=$dir/data
socket=$socket
pid-file=$dir/mysqld.pid
log-error=$dir/error.log
tmpdir=$dir/tmp
port=$port
$(throwaway_settings)
skip-log-bin
innodb_buffer_pool_size=128M
innodb_log_file_size=32M
debug-no-sync
sync_binlog=0
max_connections=400
EOF

  "$INSTALL" --defaults-file="$dir/my.cnf" "${run_as[@]}" --auth-root-authentication-method=normal \
    --skip-test-db >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; rm -rf "$dir"; exit 1; }

  launch "$dir" || { rm -rf "$dir"; exit 1; }

  "$CLIENT" --no-defaults --socket="$socket" -uroot \
    -e "CREATE DATABASE IF NOT EXISTS $database CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci"
  create_test_user "$socket" "$user" "$password"

  # unixODBC reads its driver list from here instead of /etc, so the tests need nothing installed system-wide
  # beyond the Debian package's library.
  local odbc_lib=""
  for candidate in /usr/lib/*/odbc/libmaodbc.so /usr/lib/odbc/libmaodbc.so /usr/lib/*/libmaodbc.so; do
    if [ -e "$candidate" ]; then odbc_lib=$candidate; break; fi
  done
  local tds_lib=""
  for candidate in /usr/lib/*/odbc/libtdsodbc.so /usr/lib/odbc/libtdsodbc.so; do
    if [ -e "$candidate" ]; then tds_lib=$candidate; break; fi
  done
  if [ -n "$odbc_lib" ]; then
    cat >"$dir/odbcinst.ini" <<EOF
[MariaDB Unicode]
Description=MariaDB Connector/ODBC (Unicode)
Driver=$odbc_lib
Threading=0
EOF
    if [ -n "$tds_lib" ]; then
      printf '\n[FreeTDS]\nDescription=FreeTDS (SQL Server)\nDriver=%s\n' "$tds_lib" >>"$dir/odbcinst.ini"
    fi
    cat >"$dir/odbc.ini" <<EOF
[ovtest]
Driver=MariaDB Unicode
Server=127.0.0.1
Port=$port
Database=$database
EOF
  else
    log "MariaDB ODBC driver not found (Debian package odbc-mariadb): ODBC tests will skip"
  fi

  echo "export OV_TEST_MARIADB_DIR='$dir'"
  echo "export OV_TEST_MARIADB_HOST=127.0.0.1 OV_TEST_MARIADB_PORT=$port OV_TEST_MARIADB_SOCKET='$socket'"
  echo "export OV_TEST_MARIADB_USER=$user OV_TEST_MARIADB_PASSWORD='$password' OV_TEST_MARIADB_DATABASE=$database"
  if [ -n "$odbc_lib" ]; then
    echo "export ODBCSYSINI='$dir' ODBCINI='$dir/odbc.ini' OV_TEST_ODBC_DRIVER='MariaDB Unicode'"
  fi
  log "MariaDB started on 127.0.0.1:$port (folder $dir)"
}

stop() {
  local dir=${OV_TEST_MARIADB_DIR:-${1:-}}
  if [ -z "$dir" ] || [ ! -d "$dir" ]; then return 0; fi
  case "$dir" in /tmp/ov-mariadb.*) ;; *) log "refusing to remove $dir"; return 1 ;; esac
  # The data is thrown away, so there is nothing for a clean shutdown to save.
  halt "$dir"
  rm -rf "$dir"
}

# The server of a folder made by start goes away (halt) and comes back on the same data and port (resume).
own_folder() {
  case "${1:-}" in /tmp/ov-mariadb.*) [ -f "$1/my.cnf" ] && return 0 ;; esac
  log "not a folder made by start: ${1:-}"; exit 2
}

case "${1:-}" in
  start) start ;;
  stop) stop "${2:-}" ;;
  halt) own_folder "${2:-}"; halt "$2" ;;
  resume)
    own_folder "${2:-}"
    find_server_tools
    launch "$2" ;;
  *) echo "usage: $0 start | stop [folder] | halt folder | resume folder" >&2; exit 2 ;;
esac
