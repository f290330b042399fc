#!/usr/bin/env bash
# Creates the demo SQLite database when the file does not exist yet, and prints the two logins either way.
#   db/ensure-demo-db.sh <build folder> <database file>
set -euo pipefail
build_dir=${1:?build folder}
file=${2:?database file}
if [ ! -f "$file" ]; then
  "$build_dir/db/ovcreatedb" --driver SQLITE --database "$file" --demo
else
  echo "Demo database: $file"
  echo "Logins:"
  echo "  admin / admin  (administrator)"
  echo "  demo / demo  (time-recording user, workgroup Entwicklung)"
fi
