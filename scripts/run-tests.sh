#!/usr/bin/env bash
# Runs every test of a build folder. Starts the services the tests need (a private MariaDB server and a
# three-node Galera cluster for the scale-out tests) and stops them again, whatever the outcome. A run where
# either cannot start fails: the MariaDB and Galera tests would only skip, and a green run must mean they ran.
set -euo pipefail
build_dir=${1:-build/test}
root=$(cd "$(dirname "$0")/.." && pwd)

cleanup() {
  if [ -n "${OV_TEST_MARIADB_DIR:-}" ]; then "$root/tests/mariadb.sh" stop || true; fi
  if [ -n "${OV_TEST_GALERA_DIR:-}" ]; then "$root/tests/galera.sh" stop || true; fi
}
trap cleanup EXIT

# Exports OV_TEST_MARIADB_* for the tests that run on MariaDB.
if ! mariadb_exports=$("$root/tests/mariadb.sh" start); then
  echo "run-tests.sh: the test MariaDB server could not be started (packages mariadb-server and" \
    "mariadb-client? ./scripts/install-deps.sh installs them)" >&2
  exit 1
fi
eval "$mariadb_exports"

# Exports OV_TEST_GALERA_* for the scale-out tests.
if ! galera_exports=$("$root/tests/galera.sh" start); then
  echo "run-tests.sh: the test Galera cluster could not be started (packages galera-4 and mariadb-server?" \
    "./scripts/install-deps.sh installs them)" >&2
  exit 1
fi
eval "$galera_exports"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" --timeout 600
