#!/usr/bin/env bash
# Set-up, build and test driver for Trackmill on Debian 12.
#   tools/trackmill.sh run    install what is missing, build (Release) and start the program
#   tools/trackmill.sh test   install what is missing, build and run every test
# JOBS=N limits the build (and the test run) to N jobs at once; the default is every processor.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}
case $JOBS in ''|*[!0-9]*|0) echo "JOBS must be a number of jobs, 1 or more (got '$JOBS')" >&2; exit 2 ;; esac

PACKAGES=(
  g++ clang libclang-rt-14-dev cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev libqt6webenginecore6-bin libgl-dev
  libpugixml-dev zlib1g-dev libjpeg62-turbo-dev libcurl4-openssl-dev libjs-leaflet
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdg-utils locales unzip zip python3 python3-xlrd gpsbabel libxml2-utils
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_deps() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    as_root apt-get -o DPkg::Lock::Timeout=600 update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
  fi
  # A German locale lets the tests prove that number text never follows the locale.
  if ! locale -a 2>/dev/null | grep -qi '^de_DE.utf8$'; then
    as_root sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
    as_root locale-gen >/dev/null
  fi
}

build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

run_ctest() { # dir
  (cd "$1" && QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QTEST_FUNCTION_TIMEOUT=120000 \
     ctest --output-on-failure -j "$JOBS" --timeout 300)
  # Why tests were skipped, once per reason (a missing sample folder, no web engine here).
  awk '/: Skipped$/ { getline r; n[r]++ } END { for (r in n) printf "%4d skipped: %s\n", n[r], r }' \
    "$1/Testing/Temporary/LastTest.log" | sort
}

case "${1:-}" in
  run)
    install_deps
    build build/release -DCMAKE_BUILD_TYPE=Release -DTRACKMILL_TESTS=OFF -DTRACKMILL_BENCH=OFF
    exec build/release/trackmill
    ;;
  test)
    install_deps
    export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
    build build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
    run_ctest build/test
    # The program starts and closes under a real X server too.
    env -u QT_QPA_PLATFORM TRACKMILL_SMOKE_MS=1500 xvfb-run -a timeout 60 build/test/trackmill
    echo "start-up under X: ok"
    # The map opens and the program lives on with no sandbox switch set (as root in CI).
    bash tests/ui/map_smoke.sh build/test/trackmill
    # The middle button pastes the X selection, which the offscreen platform has not.
    QT_QPA_PLATFORM=xcb xvfb-run -a timeout 120 build/test/trackmill_tests --gtest_filter='EditTest.MiddleButton*' \
      --gtest_brief=1
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export LSAN_OPTIONS=suppressions=$ROOT/tools/lsan.supp:print_suppressions=0
    build build/asan -DCMAKE_BUILD_TYPE=Debug -DTRACKMILL_SANITIZE=ON -DTRACKMILL_BENCH=OFF
    run_ctest build/asan
    CC=clang CXX=clang++ build build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRACKMILL_FUZZ=ON \
      -DTRACKMILL_TESTS=OFF -DTRACKMILL_BENCH=OFF
    bash tools/run-fuzzers.sh build/fuzz "${FUZZ_SECONDS:-20}"
    ;;
  *)
    echo "usage: $0 run|test" >&2; exit 2 ;;
esac
