#!/usr/bin/env bash
# The real program under a real X server opens the map with a route and lives on. The web engine
# is started the way a user starts the program: with no sandbox switch in the environment, so
# when this runs as root the program has to see to the engine's sandbox itself.
set -euo pipefail
program=${1:?usage: map_smoke.sh path/to/trackmill}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/route.gpx" <<'GPX'
<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
  <rte><name>Across the lake</name>
    <rtept lat="46.20" lon="6.15"><name>Geneva</name></rtept>
    <rtept lat="46.38" lon="6.24"><name>Nyon</name></rtept>
    <rtept lat="46.51" lon="6.63"><name>Lausanne</name></rtept>
  </rte>
</gpx>
GPX
status=0
env -u QT_QPA_PLATFORM -u QTWEBENGINE_DISABLE_SANDBOX TRACKMILL_NO_UPDATE_CHECK=1 \
  TRACKMILL_SMOKE_MAP="$work/route.gpx" TRACKMILL_SMOKE_MS=1000 \
  xvfb-run -a timeout 120 "$program" >"$work/out" 2>"$work/err" || status=$?
if [ "$status" -ne 0 ] || ! grep -qx 'map ready' "$work/out"; then
  echo "map under X: the program ended with status $status" >&2
  cat "$work/out" "$work/err" >&2
  exit 1
fi
echo "map under X (user $(id -un)): ok"
