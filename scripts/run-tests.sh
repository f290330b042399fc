#!/usr/bin/env bash
# Runs every test of a build folder. Starts the services the tests need (a private MariaDB server and,
# when it can, a three-node Galera cluster for the scale-out tests) and stops them again, whatever the outcome.
set -euo pipefail
build_dir=${1:-build/test}
root=$(cd "$(dirname "$0")/.." && pwd)

cleanup() {
  if [ -x "$root/tests/mariadb.sh" ]; then "$root/tests/mariadb.sh" stop || true; fi
  if [ -n "${OV_TEST_GALERA_DIR:-}" ]; then "$root/tests/galera.sh" stop || true; fi
}
trap cleanup EXIT

if [ -x "$root/tests/mariadb.sh" ]; then
  # Exports OV_TEST_MARIADB_* for the tests that run on MariaDB.
  eval "$("$root/tests/mariadb.sh" start)"
fi

# Exports OV_TEST_GALERA_* for the scale-out tests; without a cluster they skip and say why.
if galera_exports=$("$root/tests/galera.sh" start); then
  eval "$galera_exports"
else
  echo "run-tests.sh: no Galera cluster could be started (packages galera-4 and mariadb-server?):" \
    "the scale-out tests will skip" >&2
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" --timeout 600
