#!/usr/bin/env bash
# Builds the libFuzzer target of the SQL text scanner with clang and runs it.
#   bench/fuzz-db.sh [seconds]        (default 120; needs clang and libclang-rt-14-dev)
# Crashes and property failures leave their input in build/fuzz-db/crash-*.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
out="$root/build/fuzz-db"
mkdir -p "$out/corpus"

clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$root" "$root/bench/FuzzSqlText.cpp" "$root/platform/db/SqlText.cpp" "$root/platform/db/Value.cpp" \
  "$root/platform/db/Params.cpp" -o "$out/fuzz_sqltext"

# Seeds: the shapes the system's statements take.
seed() { printf '%s' "$2" >"$out/corpus/$1"; }
seed params "select * from t where a = :a and b = ':no' and c = :A -- :no"
seed escapes "select {fn ucase(:username)}, {dt 2024-03-01 00:00:00}, {id system}, { NOW() } from x"
seed limit "select DISTINCT {LIMIT(5)} a, { fn CONVERT( c.clientid , CHAR ) } from c order by a"
seed dates "select ({DAYOFWEEK(t.itemdate)}-1), {YEAR(t.itemdate)}*100+{WEEK(t.itemdate)} from times t"
seed quotes "select 'it''s :x', \"q :y\", [b :z], \`c :w\`, /* :v */ :real from t where x::int = 1"

cd "$out"
./fuzz_sqltext -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 corpus
