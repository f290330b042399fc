# What tests/mariadb.sh and tests/galera.sh share: finding the server's programs, free loopback ports, a
# random password, the settings of a throw-away server, the test user. Sourced, not run; the sourcing
# script sets TOOL_NAME (the name its messages start with) first.

log() { echo "${TOOL_NAME:-mariadb-tools}: $*" >&2; }

find_binary() {
  local name
  for name in "$@"; do
    if command -v "$name" >/dev/null 2>&1; then command -v "$name"; return 0; fi
    if [ -x "/usr/sbin/$name" ]; then echo "/usr/sbin/$name"; return 0; fi
  done
  return 1
}

# SERVER, INSTALL, CLIENT and ADMIN: the programs of the Debian package mariadb-server; exits naming the
# one that is missing.
find_server_tools() {
  SERVER=$(find_binary mariadbd mysqld) || { log "mariadbd not found (Debian package mariadb-server)"; exit 1; }
  INSTALL=$(find_binary mariadb-install-db mysql_install_db) || { log "mariadb-install-db not found"; exit 1; }
  CLIENT=$(find_binary mariadb mysql) || { log "mariadb client not found"; exit 1; }
  ADMIN=$(find_binary mariadb-admin mysqladmin) || { log "mariadb-admin not found"; exit 1; }
}

# N distinct free loopback ports, one per line (all held open together while they are picked). They lie below the
# range the system takes the local ports of outgoing connections from: a node killed by a test starts again on its
# port while other tests connect to their servers, and none of those connections may have taken it meanwhile.
free_ports() {
  local count=${1:-1}
  if [ -x /usr/bin/python3 ]; then
    /usr/bin/python3 - "$count" <<'PYTHON'
import random, socket, sys
try:
    low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
except (OSError, ValueError, IndexError):
    low = 32768
first = 10000 if low > 12000 else 1024
sockets = []
while len(sockets) < int(sys.argv[1]):
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", random.randrange(first, low)))
    except OSError:
        s.close()
        continue
    sockets.append(s)
for s in sockets:
    print(s.getsockname()[1])
    s.close()
PYTHON
    return
  fi
  local port picked=" "
  while [ "$(echo $picked | wc -w)" -lt "$count" ]; do
    port=$((10000 + RANDOM % 22000))
    case "$picked" in *" $port "*) continue ;; esac
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then picked+="$port "; echo "$port"; fi
  done
}

new_password() { head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 20; }

# Whether the server behind a socket answers.
ping_socket() { "$ADMIN" --no-defaults --socket="$1" -uroot ping >/dev/null 2>&1; }

# The [mysqld] lines every throw-away server of the tests shares: loopback only, the service's character
# set, and no durability (the data is thrown away, flushes only cost time).
throwaway_settings() {
  cat <<SETTINGS
bind-address=127.0.0.1
skip-name-resolve
character-set-server=utf8mb4
collation-server=utf8mb4_unicode_ci
innodb_flush_log_at_trx_commit=0
innodb_doublewrite=0
innodb_flush_method=nosync
max_allowed_packet=64M
performance_schema=OFF
query_cache_type=DEMAND
query_cache_size=16M
SETTINGS
}

# The test user with its password on the server behind the socket, allowed everything (the tests create
# and drop databases of their own).
create_test_user() {
  local socket=$1 user=$2 password=$3
  "$CLIENT" --no-defaults --socket="$socket" -uroot <<SQL
CREATE USER '$user'@'localhost' IDENTIFIED BY '$password';
CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO '$user'@'localhost';
GRANT ALL PRIVILEGES ON *.* TO '$user'@'127.0.0.1';
FLUSH PRIVILEGES;
SQL
}
