#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, seeded from tests/fuzz/corpus/<target> and, when the
# public sample files lie beside the repository (../shared/samples), from those its reader takes.
set -euo pipefail
dir=$1; secs=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
samples=$(cd "$root/.." && pwd)/shared/samples
if [ -d "$samples" ]; then
  echo "fuzz seeds: tests/fuzz/corpus and the sample files in $samples"
else
  echo "fuzz seeds: tests/fuzz/corpus only (the sample files' folder $samples is missing)"
fi

# The sample files' extensions each target reads.
sample_types() {
  case $1 in
    csv) echo asc csv ;;
    gpi | gpx | itn | nmea | ov2 | sdf) echo "$1" ;;
    kml) echo kml kmz ;;
    mapsend) echo wpt trk ;;
    navigon) echo rte ;;
    unzip) echo kmz zip ;;
  esac
}

count=0
for f in "$dir"/fuzz_*; do
  [ -f "$f" ] && [ -x "$f" ] || continue
  name=$(basename "$f")
  work=$(mktemp -d)
  seeds="$root/tests/fuzz/corpus/${name#fuzz_}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
  if [ -d "$samples" ]; then
    for ext in $(sample_types "${name#fuzz_}"); do
      for s in "$samples"/*."$ext"; do
        [ -f "$s" ] && cp "$s" "$work/sample-$(basename "$s")"
      done
    done
  fi
  echo "== $name (${secs}s, $(find "$work" -type f | wc -l) seeds)"
  if ! "$f" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 \
        -artifact_prefix="$dir/$name-" "$work" >"$dir/$name.log" 2>&1; then
    tail -n 60 "$dir/$name.log"; rm -rf "$work"; echo "fuzz target $name failed"; exit 1
  fi
  rm -rf "$work"; count=$((count+1))
done
echo "$count fuzz targets ran without a crash"
