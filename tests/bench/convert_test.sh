#!/usr/bin/env bash
# The conversion driver that bench/compare.sh times must copy each item once, as a user
# would: a KML file's placemarks, whether they sit directly in its Document or in folders
# inside folders, each become one waypoint (or one route) of the written file.
#   convert_test.sh BENCH_CONVERT
set -euo pipefail
CONVERT=${1:?path of bench_convert}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
failures=0

# check NAME KML EXPECTED: what the GPX written from KML holds, as "wpt:NAME" and "rte:NAME"
# lines in file order.
check() {
  printf '%s\n' "$2" > "$DIR/$1.kml"
  "$CONVERT" "$DIR/$1.kml" "$DIR/$1.gpx" 2>/dev/null
  got=$(python3 - "$DIR/$1.gpx" <<'PY'
import sys, xml.etree.ElementTree as ET
ns = "{http://www.topografix.com/GPX/1/1}"
for e in ET.parse(sys.argv[1]).getroot():
    tag = e.tag.replace(ns, "")
    if tag in ("wpt", "rte", "trk"):
        print("%s:%s:%d" % (tag, e.findtext(ns + "name"), len(e.findall(".//" + ns + "rtept") + e.findall(".//" + ns + "trkpt"))))
PY
)
  if [ "$got" != "$3" ]; then
    printf '%s: expected\n%s\ngot\n%s\n' "$1" "$3" "$got"
    failures=$((failures + 1))
  fi
}

head='<?xml version="1.0" encoding="UTF-8"?><kml xmlns="http://www.opengis.net/kml/2.2"><Document><name>d</name>'
point() { echo "<Placemark><name>$1</name><Point><coordinates>$2</coordinates></Point></Placemark>"; }

check flat "$head$(point A 7.1,45.1,0)$(point B 7.2,45.2,0)$(point C 7.3,45.3,0)</Document></kml>" \
'wpt:A:0
wpt:B:0
wpt:C:0'

check nested "$head$(point top 7,45)<Folder><name>F1</name>$(point p1 7.1,45.1)<Folder><name>F2</name>\
$(point p2 7.2,45.2)$(point p3 7.3,45.3)\
<Placemark><name>line</name><LineString><coordinates>7.1,45.1 7.2,45.2 7.3,45.3</coordinates></LineString></Placemark>\
</Folder></Folder></Document></kml>" \
'wpt:top:0
wpt:p1:0
wpt:p2:0
wpt:p3:0
rte:line:3'

[ "$failures" -eq 0 ] && echo "each item copied once"
exit "$failures"
