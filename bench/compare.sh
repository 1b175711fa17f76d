#!/usr/bin/env bash
# Whole conversions of generated files by Trackmill's headless driver (bench_convert) and by
# gpsbabel, side by side in one run: RUNS alternating runs of each, the median wall time and
# peak memory of each, and their ratio.
#   bench/compare.sh BUILD_DIR [RUNS]   (BUILD_DIR holds bench_convert and bench_window; Release)
# Set TRACKMILL_BENCH_DIR to keep the generated files (default: a temporary folder).
set -euo pipefail
BUILD=${1:?build folder}
RUNS=${2:-5}
CONVERT=$BUILD/bench_convert
DIR=${TRACKMILL_BENCH_DIR:-$(mktemp -d)}
mkdir -p "$DIR"
[ -n "${TRACKMILL_BENCH_DIR:-}" ] || trap 'rm -rf "$DIR"' EXIT

# GPX inputs: one track of N points in 10 segments with times and elevations, or N waypoints
# with names and descriptions.
gen_track() { # N file
  [ -s "$2" ] || python3 - "$1" "$2" <<'EOF'
import sys, datetime
n, path = int(sys.argv[1]), sys.argv[2]
t0 = datetime.datetime(2011, 5, 18, 12, 0, 0)
seg = max(1, n // 10)
with open(path, "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="gen" '
            'xmlns="http://www.topografix.com/GPX/1/1">\n<trk><name>Big</name>\n<trkseg>\n')
    for i in range(n):
        if i and i % seg == 0: f.write('</trkseg>\n<trkseg>\n')
        t = (t0 + datetime.timedelta(seconds=i)).strftime("%Y-%m-%dT%H:%M:%SZ")
        f.write('<trkpt lat="%.7f" lon="%.7f"><ele>%.1f</ele><time>%s</time></trkpt>\n'
                % (47 + i * 1.3e-6, 8 + i * 0.9e-6, 400 + (i % 2000) * 0.5, t))
    f.write('</trkseg>\n</trk>\n</gpx>\n')
EOF
}
gen_waypoints() { # N file
  [ -s "$2" ] || python3 - "$1" "$2" <<'EOF'
import sys
n, path = int(sys.argv[1]), sys.argv[2]
with open(path, "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="gen" '
            'xmlns="http://www.topografix.com/GPX/1/1">\n')
    for i in range(n):
        f.write('<wpt lat="%.6f" lon="%.6f"><name>Waypoint %d</name><desc>Generated point %d</desc></wpt>\n'
                % (47 + (i % 1000) * 1e-3, 8 + (i // 1000) * 1e-3, i, i))
    f.write('</gpx>\n')
EOF
}

gen_track 1000000 "$DIR/track1m.gpx"
gen_track 3000000 "$DIR/track3m.gpx"
gen_track 10000 "$DIR/track10k.gpx"
gen_waypoints 100000 "$DIR/wpt100k.gpx"
# The other inputs are written from those by this program (KML, OV2) and by gpsbabel (GPI).
[ -s "$DIR/track1m.kml" ] || "$CONVERT" "$DIR/track1m.gpx" "$DIR/track1m.kml" 2>/dev/null
[ -s "$DIR/wpt100k.ov2" ] || "$CONVERT" "$DIR/wpt100k.gpx" "$DIR/wpt100k.ov2" 2>/dev/null
[ -s "$DIR/wpt100k.gpi" ] || gpsbabel -i gpx -f "$DIR/wpt100k.gpx" -o garmin_gpi -F "$DIR/wpt100k.gpi"

measure() { # command... ; prints "seconds KiB"
  /usr/bin/time -o "$DIR/time.txt" -f "%e %M" "$@" >/dev/null 2>&1 || true
  tail -1 "$DIR/time.txt"
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

printf "%-24s %10s %10s %7s %14s\n" job ours_s peer_s ratio "peak MiB o/p"
job() { # label input gpsbabel-format [our program]
  local label=$1 in=$2 fmt=$3 ours=${4:-$CONVERT} ot=() om=() pt=() pm=()
  for _ in $(seq "$RUNS"); do
    read -r s k < <(measure "$ours" "$in" "$DIR/out-ours.gpx"); ot+=("$s"); om+=("$k")
    read -r s k < <(measure gpsbabel -i "$fmt" -f "$in" -o gpx -F "$DIR/out-peer.gpx"); pt+=("$s"); pm+=("$k")
  done
  local a b ma mb
  a=$(printf "%s\n" "${ot[@]}" | median); b=$(printf "%s\n" "${pt[@]}" | median)
  ma=$(printf "%s\n" "${om[@]}" | median); mb=$(printf "%s\n" "${pm[@]}" | median)
  printf "%-24s %10s %10s %7s %7d/%d\n" "$label" "$a" "$b" "$(python3 -c "print('%.2f' % ($a / $b))")" \
    $((ma / 1024)) $((mb / 1024))
}
job "GPX->GPX 1M" "$DIR/track1m.gpx" gpx
job "GPX->GPX 1M, window" "$DIR/track1m.gpx" gpx "$BUILD/bench_window"
job "GPX->GPX 3M" "$DIR/track3m.gpx" gpx
job "KML->GPX 1M" "$DIR/track1m.kml" kml
job "OV2->GPX 100k" "$DIR/wpt100k.ov2" tomtom
job "GPI->GPX 100k" "$DIR/wpt100k.gpi" garmin_gpi
job "GPX->GPX 10k" "$DIR/track10k.gpx" gpx
