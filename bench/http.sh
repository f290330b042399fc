#!/usr/bin/env bash
# HTTP benchmark on loopback with wrk: our server (bench/web_bench_server.cpp, Release build) against
# nginx (one worker process per core) serving the same static files (the product's www/index.html and a
# 1 KB file), plus a small JSON answer of ours; 16 and 64 connections, keep-alive on and off, with and
# without TLS 1.2. Prints requests/s, latency percentiles and the ratio ours/nginx for the static files.
#   bench/http.sh [seconds-per-run]      (default 5)
#   OV_BENCH_THREADS=n                   server threads (ours: n I/O + n workers; nginx: n workers; default:
#                                        one per core)
#   OV_BENCH_ROUNDS=n                    runs per server and case, ours and nginx taking turns; the run with
#                                        the median rate is printed (default 1). On a shared machine a load
#                                        spike then falls on both servers instead of on one side of a ratio.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-5}
cores=$(nproc)
threads=${OV_BENCH_THREADS:-$cores}
rounds=${OV_BENCH_ROUNDS:-1}
client_threads=$(( cores > 4 ? 4 : cores ))

missing=()
command -v wrk >/dev/null || missing+=(wrk)
[ -x /usr/sbin/nginx ] || missing+=(nginx-light)
command -v openssl >/dev/null || missing+=(openssl)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_BENCH=ON -DOV_BUILD_TESTS=OFF \
  -DOV_BUILD_CONFIG=OFF >/dev/null
cmake --build "$build" --target ov_web_bench_server >/dev/null
server_bin="$build/bench/ov_web_bench_server"
[ -x "$server_bin" ] || server_bin=$(find "$build" -name ov_web_bench_server -type f | head -1)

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
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 1 -subj /CN=localhost \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
chmod 644 "$work/key.pem" "$work/cert.pem"

our_plain=18180; our_tls=18543; nginx_plain=18181; nginx_tls=18544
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
    listen 127.0.0.1:$nginx_tls ssl;
    ssl_certificate $work/cert.pem;
    ssl_certificate_key $work/key.pem;
    ssl_protocols TLSv1.2;
    root $work/www;
  }
}
CONF

wait_port() {
  for _ in $(seq 1 100); do
    (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "port $1 did not open" >&2; exit 1
}

"$server_bin" --root "$work/www" --port $our_plain --io-threads "$threads" --workers "$threads" >/dev/null &
pids+=($!)
"$server_bin" --root "$work/www" --port $our_tls --io-threads "$threads" --workers "$threads" \
  --cert "$work/cert.pem" --key "$work/key.pem" >/dev/null &
pids+=($!)
/usr/sbin/nginx -p "$work" -c "$work/nginx.conf" 2>/dev/null &
pids+=($!)
for port in $our_plain $our_tls $nginx_plain $nginx_tls; do wait_port $port; done

# run <url> <connections> <keepalive 1|0>: prints "rps p50 p90 p99"
run() {
  local url=$1 conns=$2 keep=$3 t
  t=$(( conns < client_threads ? conns : client_threads ))
  local extra=()
  [ "$keep" = 0 ] && extra=(-H "Connection: close")
  wrk -t "$t" -c "$conns" -d "${seconds}s" --latency "${extra[@]}" "$url" 2>/dev/null | awk '
    /Requests\/sec/ { rps = $2 }
    /^ +50%/ { p50 = $2 } /^ +90%/ { p90 = $2 } /^ +99%/ { p99 = $2 }
    END { printf "%s %s %s %s\n", rps == "" ? 0 : rps, p50 == "" ? "-" : p50, p90 == "" ? "-" : p90, p99 == "" ? "-" : p99 }'
}

# median <line>...: of "rps p50 p90 p99" lines, the one with the median rps
median() {
  printf '%s\n' "$@" | sort -g -k1,1 | awk '{ line[NR] = $0 } END { print line[int((NR + 1) / 2)] }'
}

echo "HTTP benchmark: ${seconds}s per run, $rounds round(s) per case, server threads $threads (ours: $threads I/O + $threads workers;" \
  "nginx: worker_processes $threads), wrk threads up to $client_threads, $cores cores"
printf '%-10s %-5s %5s %4s %-6s %12s %10s %10s %10s %8s\n' answer tls conns ka server req/s p50 p90 p99 ours/ngx
for tls in 0 1; do
  if [ $tls = 1 ]; then scheme=https; ours=$our_tls; theirs=$nginx_tls; else scheme=http; ours=$our_plain; theirs=$nginx_plain; fi
  for keep in 1 0; do
    for conns in 16 64; do
      for file in index.html file1k.txt; do
        o_runs=(); n_runs=()
        for _ in $(seq 1 "$rounds"); do
          o_runs+=("$(run "$scheme://127.0.0.1:$ours/$file" $conns $keep)")
          n_runs+=("$(run "$scheme://127.0.0.1:$theirs/$file" $conns $keep)")
        done
        read -r o_rps o50 o90 o99 < <(median "${o_runs[@]}")
        read -r n_rps n50 n90 n99 < <(median "${n_runs[@]}")
        ratio=$(awk -v a="$o_rps" -v b="$n_rps" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
        printf '%-10s %-5s %5s %4s %-6s %12s %10s %10s %10s %8s\n' "$file" $tls $conns $keep ours "$o_rps" "$o50" "$o90" "$o99" "$ratio"
        printf '%-10s %-5s %5s %4s %-6s %12s %10s %10s %10s %8s\n' "$file" $tls $conns $keep nginx "$n_rps" "$n50" "$n90" "$n99" ""
      done
      read -r j_rps j50 j90 j99 < <(run "$scheme://127.0.0.1:$ours/api/small" $conns $keep)
      printf '%-10s %-5s %5s %4s %-6s %12s %10s %10s %10s %8s\n' json $tls $conns $keep ours "$j_rps" "$j50" "$j90" "$j99" ""
    done
  done
done
