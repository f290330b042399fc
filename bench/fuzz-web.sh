#!/usr/bin/env bash
# Builds the libFuzzer targets of the static-file path normaliser, the route matcher and the bounded parse of
# request bodies with clang and runs each.
#   bench/fuzz-web.sh [seconds-per-target]     (default 120; needs clang and libclang-rt-14-dev)
# Crashes and property failures leave their input in build/fuzz-web/<target>/crash-*.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
out="$root/build/fuzz-web"
mkdir -p "$out/static/corpus" "$out/router/corpus" "$out/json/corpus"

flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I "$root")
# The static files take their content types from the renderer, which brings the error and context units.
clang++ "${flags[@]}" "$root/bench/FuzzStaticPath.cpp" "$root"/platform/web/{StaticFiles,Router,WebRender,WebError}.cpp \
  "$root"/platform/web/{WebContext,JsonText}.cpp -o "$out/static/fuzz_static_path"
clang++ "${flags[@]}" "$root/bench/FuzzRouter.cpp" "$root/platform/web/Router.cpp" -o "$out/router/fuzz_router"
clang++ "${flags[@]}" "$root/bench/FuzzJsonParse.cpp" "$root/platform/base/JsonParse.cpp" -o "$out/json/fuzz_json_parse"

seed() { printf '%s' "$3" >"$out/$1/corpus/$2"; }
seed static plain "/assets/app.js"
seed static dots "/assets/../%2e%2e/%2E./x"
seed static nul "/a%00b/%5c..%5c/.htaccess"
seed static double "/%252e%252e//x/./y"
seed router literal "G/api/projecttypes/paged"
seed router param "G/api/users/findbyname/M%C3%BCller"
seed router table "P/api/a/c/e/f
/api/a/(\$x)/e/f
/api/a/c/(\$y)
/api/(\$)"
seed json request '{"jsonrpc":"2.0","method":"GetUsername","params":["",{"a":[1,2.5e3,null]}],"id":1}'
seed json deep "$(printf '%0.s[' $(seq 300))"
seed json escapes '["\u00fc\ud83d\ude00\"", -0, 1e400]'

for target in static/fuzz_static_path router/fuzz_router json/fuzz_json_parse; do
  dir="$out/$(dirname "$target")"
  echo "== $(basename "$target") for ${seconds}s"
  (cd "$dir" && "./$(basename "$target")" -max_total_time="$seconds" -max_len=2048 -print_final_stats=1 corpus 2>&1 |
    grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY)" || true)
  if ls "$dir"/crash-* >/dev/null 2>&1; then echo "crash inputs in $dir"; exit 1; fi
done
