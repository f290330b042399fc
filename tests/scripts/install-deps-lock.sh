#!/usr/bin/env bash
# scripts/install-deps.sh with every package missing, against stand-ins for dpkg-query, apt-get and sudo that
# record their calls: each apt-get call waits for the apt/dpkg lock instead of failing while another holds it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
cat >"$fake/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat >"$fake/apt-get" <<'STUB'
#!/bin/sh
echo "$*" >>"$FAKE_LOG"
STUB
cat >"$fake/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
chmod 755 "$fake/dpkg-query" "$fake/apt-get" "$fake/sudo"
export FAKE_LOG="$fake/calls"
PATH="$fake:$PATH" bash "$here/../../scripts/install-deps.sh" --build-only >/dev/null
calls=$(grep -c . "$FAKE_LOG")
if [ "$calls" -ne 2 ]; then
  echo "expected apt-get update and install, got:" >&2
  cat "$FAKE_LOG" >&2
  exit 1
fi
if grep -v -e '-o DPkg::Lock::Timeout=[1-9]' "$FAKE_LOG" >&2; then
  echo "the apt-get calls above do not wait for the lock" >&2
  exit 1
fi
echo "every apt-get call waits for the lock"
