#!/usr/bin/env bash
# Starts OVCloudService of a build folder in the foreground on port 9000 with the demo SQLite database:
# creates the database when it is missing, points the ini beside the program at it, prints the logins.
set -euo pipefail
build_dir=${1:-build/release}
root=$(cd "$(dirname "$0")/.." && pwd)
case "$build_dir" in /*) ;; *) build_dir="$root/$build_dir" ;; esac

program="$build_dir/server/host/OVCloudService"
program_dir=$(dirname "$program")
createdb="$build_dir/db/ovcreatedb"
database="$program_dir/ovcloud-demo.sqlite"
ini="$program_dir/ovcloudservice.ini"

if [ ! -x "$program" ]; then
  echo "OVCloudService is not built in $build_dir." >&2
  exit 1
fi

if [ ! -f "$database" ]; then
  if [ -x "$createdb" ]; then
    echo "Creating the demo database $database"
    "$createdb" --driver SQLITE --database "$database" --demo
  else
    # The service does not start on a missing database; it says so itself.
    echo "The database tool $createdb is not built yet: the demo database cannot be created." >&2
  fi
fi

# Sets key=value in [section] of the ini (names compared without case), keeping every other line.
set_ini_value() {
  local section=$1 key=$2 value=$3 file=$4
  local tmp
  tmp=$(mktemp "$file.XXXXXX")
  awk -v section="$section" -v key="$key" -v value="$value" '
    function flush() { if (in_section && !done) { print key "=" value; done = 1 } }
    /^[ \t]*\[/ {
      flush()
      name = $0; gsub(/^[ \t]*\[|\][ \t]*$/, "", name)
      in_section = (tolower(name) == tolower(section)); seen = seen || in_section
      print; next
    }
    in_section && !done {
      line = $0; sub(/^[ \t]*/, "", line)
      split(line, parts, "="); k = parts[1]; gsub(/[ \t]+$/, "", k)
      if (index(line, "=") > 0 && tolower(k) == tolower(key)) { print key "=" value; done = 1; next }
    }
    { print }
    END {
      flush()
      if (!seen) { print ""; print "[" section "]"; print key "=" value }
    }' "$file" > "$tmp"
  chmod 0640 "$tmp"
  mv "$tmp" "$file"
}

if [ ! -f "$ini" ]; then
  printf '[general]\nServicename=OVCloudServer\n\n[Connection]\nBindToLocalhost=1\nIP=127.0.0.1\nPort=9000\n' > "$ini"
  chmod 0640 "$ini"
fi
set_ini_value database DriverID SQLITE "$ini"
set_ini_value database Database "$database" "$ini"
set_ini_value Connection Port 9000 "$ini"

cat <<TEXT
OV Cloud demo
  settings:  $ini
  database:  $database
  web:       http://127.0.0.1:9000/
  logins:    admin / admin (administrator), demo / demo (user)
  stop:      Ctrl+C
TEXT
exec "$program"
