#!/usr/bin/env bash
# Starts the service in the foreground on the demo SQLite database, port 9000.
set -euo pipefail
build_dir=${1:-build/release}
root=$(cd "$(dirname "$0")/.." && pwd)

if [ ! -x "$build_dir/server/host/OVCloudService" ]; then
  echo "The service program is not built yet; what exists was built in $build_dir."
  exit 0
fi
exec "$root/scripts/start-demo.sh" "$build_dir"
