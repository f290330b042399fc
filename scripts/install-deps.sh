#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: packages already present are skipped; `apt-get update` runs once per call only when something is missing.
set -euo pipefail

BUILD_PACKAGES=(
  cmake ninja-build g++ ccache pkg-config lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libssl-dev zlib1g-dev libpcre2-dev libjpeg-dev libpng-dev
  nlohmann-json3-dev libjwt-dev libcrypt-dev libcurl4-openssl-dev
  libspdlog-dev libfmt-dev libsqlite3-dev sqlite3 libmariadb-dev
  unixodbc-dev tdsodbc libcairo2-dev libpango1.0-dev fonts-liberation2 fonts-dejavu-core
  # What the PDFs print in where the Latin fonts have no glyph: Chinese, Japanese and Korean, the scripts of
  # South and South-East Asia, Ethiopic and Tibetan (Thai, Devanagari, Bengali, Tamil, Gujarati, Telugu, Khmer,
  # Myanmar, Sinhala and the like), and emoji in a monochrome font (the service prints at run time, so these go
  # wherever it runs).
  fonts-noto-cjk fonts-noto-core fonts-symbola
  libxlsxwriter-dev libzip-dev libgsf-1-dev libsystemd-dev
  qt6-base-dev qt6-tools-dev qt6-l10n-tools qt6-tools-dev-tools qt6-webengine-dev
  openssl curl
  libqrencode-dev libicu-dev
)
TEST_PACKAGES=(
  mariadb-server odbc-mariadb poppler-utils libreoffice-calc-nogui
  python3-openpyxl python3-xlrd python3-odf python3-jwt python3-requests
  xvfb xauth
  apache2-utils
  zbar-tools
  galera-4 rsync haproxy
  nodejs npm
)

# Fuzzing and benchmarks only (never needed by `make run` or `make test`).
BENCH_PACKAGES=(
  clang libclang-rt-14-dev wrk nginx-light jq sqlite3 curl linux-perf
)

wanted=("${BUILD_PACKAGES[@]}")
case "${1:-}" in
  --build-only) ;;
  --bench) wanted+=("${TEST_PACKAGES[@]}" "${BENCH_PACKAGES[@]}") ;;
  *) wanted+=("${TEST_PACKAGES[@]}") ;;
esac

# Node.js may come from another packager (its own nodejs package carries npm): a working node and npm are enough,
# and Debian's npm package would conflict with it.
provided_by_command() {
  case "$1" in
    nodejs) command -v node >/dev/null 2>&1 ;;
    npm) command -v npm >/dev/null 2>&1 ;;
    *) return 1 ;;
  esac
}

missing=()
for p in "${wanted[@]}"; do
  if provided_by_command "$p"; then continue; fi
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another apt or dpkg (a second install run, the system's own updates) may hold the lock: wait for it up to
# ten minutes instead of failing at once.
APT_WAIT=(-o DPkg::Lock::Timeout=600)
$SUDO apt-get "${APT_WAIT[@]}" update -qq
$SUDO apt-get "${APT_WAIT[@]}" install -y -qq --no-install-recommends "${missing[@]}"
