#!/usr/bin/env bash
# Builds the libFuzzer targets of the ini parser and the scrambler's decoder with clang and runs each.
#   bench/fuzz-common.sh [seconds per target]   (default 120; needs clang and libclang-rt-14-dev)
# Crashes and property failures leave their input in build/fuzz-common/<target>/crash-*.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
out="$root/build/fuzz-common"
mkdir -p "$out/ini/corpus" "$out/scrambler/corpus"

# The scrambler key as the build sets it by default (common/common.cmake).
key=$(sed -n 's/^set(OV_SCRAMBLER_KEY "\([0-9]\{5\}\)".*/\1/p' "$root/common/common.cmake")
common_sources=("$root"/common/vx*.cpp)
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I "$root" "-DOV_SCRAMBLER_KEY=\"$key\"" "-DOV_VERSION_TEXT=\"0.0.0\"")

clang++ "${flags[@]}" "$root/bench/FuzzIniParser.cpp" "${common_sources[@]}" \
  "$root/server/core/vxMemIniFile.cpp" "$root/server/core/vxServiceFuncs.cpp" -o "$out/ini/fuzz_ini"
clang++ "${flags[@]}" "$root/bench/FuzzScramblerDecode.cpp" "${common_sources[@]}" -o "$out/scrambler/fuzz_scrambler"

seed() { printf '%b' "$3" >"$out/$1/corpus/$2"; }
seed ini service "; kept\r\n[general]\r\nUseWebserver=1\r\nDocumentRoot=/srv/www\r\n\r\n[SSL]\r\nsslactive=true\r\n"
seed ini system "[mru]\n1=a=b=c\n2='quoted'\n[s]\nd=01.03.2026 13:05\nf=1,5\nh=\$1F\n"
seed ini odd "stray\n[unclosed\n=novalue\n[a]]\nk = v \n[A]\nK=second\n\xef\xbb\xbf"
seed scrambler vector "sbV+du/fkiC+"
seed scrambler plain "klartext passwort"

for target in ini scrambler; do
  (cd "$out/$target" && "./fuzz_$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 corpus)
done
