#!/usr/bin/env bash
# HTTP benchmark on loopback with wrk: the service itself (the Release build's OVCloudService with its real
# middlewares on the demo SQLite database, started as `make run` starts it) against nginx (one worker process per
# server core) serving the same static files (the product's www/index.html and a 1 KB file); 1, 16 and 64
# connections, keep-alive on and off, plain HTTP. Then the same files and a small JSON answer over TLS 1.2 from the
# engine alone (bench/web_bench_server.cpp) against nginx. Servers are pinned to the same cores, wrk to the cores
# left over. Prints requests/s, latency percentiles, the ratio ours/nginx and the machine's load beside them.
#   bench/http.sh [seconds-per-run]      (default 5)
#   OV_BENCH_CLIENT_CORES=n              cores kept for wrk, the last ones of the machine (default 2; 0 when the
#                                        machine has fewer than 4 cores: nothing is pinned then)
#   OV_BENCH_THREADS=n                   nginx workers and the engine's threads (default: one per server core;
#                                        the service picks its own count from the cores it may run on)
#   OV_BENCH_ROUNDS=n                    runs per server and case, ours and nginx taking turns; the run with
#                                        the median rate is printed (default 1). On a shared machine a load
#                                        spike then falls on both servers instead of on one side of a ratio.
#   OV_BENCH_CONNS="1 16 64"             connection counts
#   OV_BENCH_TLS=0                       leaves the TLS part out
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-5}
cores=$(nproc)
default_client=2; [ "$cores" -lt 4 ] && default_client=0
client_cores=${OV_BENCH_CLIENT_CORES:-$default_client}
server_cores=$(( cores - client_cores ))
threads=${OV_BENCH_THREADS:-$server_cores}
rounds=${OV_BENCH_ROUNDS:-1}
conn_list=${OV_BENCH_CONNS:-"1 16 64"}
if [ "$client_cores" -gt 0 ]; then
  server_pin=(taskset -c "0-$(( server_cores - 1 ))")
  client_pin=(taskset -c "$server_cores-$(( cores - 1 ))")
  client_threads=$client_cores
else
  server_pin=(); client_pin=()
  client_threads=$(( cores > 4 ? 4 : cores ))
fi

missing=()
command -v wrk >/dev/null || missing+=(wrk)
[ -x /usr/sbin/nginx ] || missing+=(nginx-light)
command -v openssl >/dev/null || missing+=(openssl)
command -v taskset >/dev/null || missing+=(util-linux)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_BENCH=ON -DOV_BUILD_TESTS=OFF \
  -DOV_BUILD_CONFIG=OFF >/dev/null
cmake --build "$build" --target OVCloudService ovcreatedb ov_web_bench_server >/dev/null
find_bin() { find "$build" -name "$1" -type f -perm -u+x | head -1; }
service_bin=$(find_bin OVCloudService)
createdb_bin=$(find_bin ovcreatedb)
engine_bin=$(find_bin ov_web_bench_server)

work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www"
head -c 768 /dev/urandom | base64 -w 0 | head -c 1024 >"$work/www/file1k.txt"
cp "$root/www/index.html" "$work/www/index.html"
chmod 644 "$work/www/"*

base=$(( 20000 + RANDOM % 20000 ))
our_plain=$base; engine_tls=$(( base + 1 )); nginx_plain=$(( base + 2 )); nginx_tls=$(( base + 3 ))

# The service as `make run` starts it, in a folder of its own: the program, its ini, www/ and the demo database.
service_dir="$work/service"
mkdir -p "$service_dir"
cp "$service_bin" "$service_dir/OVCloudService"
cp -r "$work/www" "$service_dir/www"
"$createdb_bin" --driver SQLITE --database "$service_dir/ovcloud-demo.sqlite" --demo >/dev/null
cat >"$service_dir/ovcloudservice.ini" <<INI
[general]
Servicename=OVBenchHttp$$
[Connection]
BindToLocalhost=1
IP=127.0.0.1
Port=$our_plain
[database]
DriverID=SQLITE
Database=$service_dir/ovcloud-demo.sqlite
INI

cat >"$work/nginx.conf" <<CONF
worker_processes $threads;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log warn;
events { worker_connections 8192; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  client_body_temp_path $work/tmp-body;
  proxy_temp_path $work/tmp-proxy;
  fastcgi_temp_path $work/tmp-fastcgi;
  uwsgi_temp_path $work/tmp-uwsgi;
  scgi_temp_path $work/tmp-scgi;
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$nginx_plain;
    root $work/www;
  }
CONF
if [ "${OV_BENCH_TLS:-1}" != 0 ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 1 -subj /CN=localhost \
    -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
  chmod 644 "$work/key.pem" "$work/cert.pem"
  cat >>"$work/nginx.conf" <<CONF
  server {
    listen 127.0.0.1:$nginx_tls ssl;
    ssl_certificate $work/cert.pem;
    ssl_certificate_key $work/key.pem;
    ssl_protocols TLSv1.2;
    root $work/www;
  }
CONF
fi
echo "}" >>"$work/nginx.conf"

wait_port() {
  for _ in $(seq 1 200); do
    (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "port $1 did not open" >&2; exit 1
}

"${server_pin[@]}" "$service_dir/OVCloudService" >"$work/service.log" 2>&1 &
pids+=($!)
"${server_pin[@]}" /usr/sbin/nginx -p "$work" -c "$work/nginx.conf" 2>/dev/null &
pids+=($!)
ports=($our_plain $nginx_plain)
if [ "${OV_BENCH_TLS:-1}" != 0 ]; then
  "${server_pin[@]}" "$engine_bin" --root "$work/www" --port $engine_tls --io-threads "$threads" --workers "$threads" \
    --cert "$work/cert.pem" --key "$work/key.pem" >/dev/null &
  pids+=($!)
  ports+=($engine_tls $nginx_tls)
fi
for port in "${ports[@]}"; do
  if ! wait_port "$port"; then cat "$work/service.log" >&2; exit 1; fi
done
# The service answers the static file as nginx does, and its API still asks for a login.
curl -fsS -o "$work/check.html" "http://127.0.0.1:$our_plain/index.html"
cmp -s "$work/check.html" "$work/www/index.html" || { echo "the service did not answer index.html" >&2; exit 1; }
api_status=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$our_plain/api/times")
[ "$api_status" = 401 ] || { echo "GET /api/times without a login answered $api_status, not 401" >&2; exit 1; }

# run <url> <connections> <keepalive 1|0>: prints "rps p50 p90 p99"
run() {
  local url=$1 conns=$2 keep=$3 t
  t=$(( conns < client_threads ? conns : client_threads ))
  local extra=()
  [ "$keep" = 0 ] && extra=(-H "Connection: close")
  "${client_pin[@]}" wrk -t "$t" -c "$conns" -d "${seconds}s" --latency "${extra[@]}" "$url" 2>/dev/null | awk '
    /Requests\/sec/ { rps = $2 }
    /^ +50%/ { p50 = $2 } /^ +90%/ { p90 = $2 } /^ +99%/ { p99 = $2 }
    END { printf "%s %s %s %s\n", rps == "" ? 0 : rps, p50 == "" ? "-" : p50, p90 == "" ? "-" : p90, p99 == "" ? "-" : p99 }'
}

# median <line>...: of "rps p50 p90 p99" lines, the one with the median rps
median() {
  printf '%s\n' "$@" | sort -g -k1,1 | awk '{ line[NR] = $0 } END { print line[int((NR + 1) / 2)] }'
}

load() { awk '{ print $1 }' /proc/loadavg; }

row() { printf '%-10s %-5s %5s %4s %-8s %12s %10s %10s %10s %8s %6s\n' "$@"; }

# compare <scheme> <our port> <our name> <nginx port> <file> <conns> <keep>
compare() {
  local scheme=$1 ours=$2 name=$3 theirs=$4 file=$5 conns=$6 keep=$7 tls=0
  [ "$scheme" = https ] && tls=1
  local o_runs=() n_runs=() o_load n_load
  for _ in $(seq 1 "$rounds"); do
    o_runs+=("$(run "$scheme://127.0.0.1:$ours/$file" "$conns" "$keep")"); o_load=$(load)
    n_runs+=("$(run "$scheme://127.0.0.1:$theirs/$file" "$conns" "$keep")"); n_load=$(load)
  done
  read -r o_rps o50 o90 o99 < <(median "${o_runs[@]}")
  read -r n_rps n50 n90 n99 < <(median "${n_runs[@]}")
  ratio=$(awk -v a="$o_rps" -v b="$n_rps" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
  row "$file" $tls "$conns" "$keep" "$name" "$o_rps" "$o50" "$o90" "$o99" "$ratio" "$o_load"
  row "$file" $tls "$conns" "$keep" nginx "$n_rps" "$n50" "$n90" "$n99" "" "$n_load"
}

echo "HTTP benchmark: ${seconds}s per run, $rounds round(s) per case, $cores cores: servers on ${server_cores}" \
  "(${server_pin[*]:-not pinned}), wrk with $client_threads thread(s) on $client_cores (${client_pin[*]:-not pinned});" \
  "nginx worker_processes $threads; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "service: OVCloudService (its middlewares: status, CORS, compression, login check) on the demo SQLite database"
row answer tls conns ka server req/s p50 p90 p99 ours/ngx load
for keep in 1 0; do
  for conns in $conn_list; do
    for file in index.html file1k.txt; do
      compare http $our_plain service $nginx_plain $file "$conns" $keep
    done
  done
done
if [ "${OV_BENCH_TLS:-1}" != 0 ]; then
  echo "TLS 1.2: the engine alone (ov_web_bench_server, $threads I/O + $threads worker threads) against nginx"
  for keep in 1 0; do
    for conns in $conn_list; do
      for file in index.html file1k.txt; do
        compare https $engine_tls engine $nginx_tls $file "$conns" $keep
      done
      read -r j_rps j50 j90 j99 < <(run "https://127.0.0.1:$engine_tls/api/small" "$conns" $keep)
      row json 1 "$conns" $keep engine "$j_rps" "$j50" "$j90" "$j99" "" "$(load)"
    done
  done
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
