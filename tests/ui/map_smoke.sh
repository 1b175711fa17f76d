#!/usr/bin/env bash
# The real program under a real X server opens the map with a route or a track and lives on. The
# web engine is started the way a user starts the program: with no sandbox switch in the
# environment, so when this runs as root the program has to see to the engine's sandbox itself,
# and for anyone else it must leave the sandbox on. A choice the user made is left alone.
set -euo pipefail
program=${1:?usage: map_smoke.sh path/to/trackmill}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # an unprivileged user reads the files here and runs a copy of the program
root_note="Trackmill: running as root, so the map's web engine runs without its sandbox"
me=$(id -un)
failed=0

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
cat >"$work/track.gpx" <<'GPX'
<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
  <trk><name>Lakeside walk</name><trkseg>
    <trkpt lat="46.2040" lon="6.1430"><time>2024-05-01T08:00:00Z</time></trkpt>
    <trkpt lat="46.2061" lon="6.1502"><time>2024-05-01T08:05:00Z</time></trkpt>
    <trkpt lat="46.2093" lon="6.1555"><time>2024-05-01T08:10:00Z</time></trkpt>
    <trkpt lat="46.2120" lon="6.1611"><time>2024-05-01T08:15:00Z</time></trkpt>
  </trkseg></trk>
</gpx>
GPX
cat >"$work/waypoints.gpx" <<'GPX'
<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
  <wpt lat="46.20" lon="6.15"><name>Geneva</name></wpt>
  <wpt lat="46.51" lon="6.63"><name>Lausanne</name></wpt>
</gpx>
GPX

# whole FILE: FILE's bytes from one read. Within one read the kernel gives a process's environment
# or arguments whole, and once the process is gone it gives nothing; so a process is judged from
# one read of each, and one that ends meanwhile reads as nothing and is passed over, never taken
# for a process whose sandbox variable is unset.
whole() { dd if="$1" bs=1M count=1 status=none 2>/dev/null; }

# engine_row PID MAP: "pid<TAB>sandbox variable<TAB>arguments" when PID is a web engine process of
# the run with MAP, judged from one read of its environment and one of its arguments; nothing
# when the process has gone before either read or is not one of that run's engine processes.
engine_row() {
  local env args sandbox=''
  env=$'\n'$(whole "/proc/$1/environ" | tr '\0' '\n')$'\n' || return 0
  [[ $env == *$'\n'"TRACKMILL_SMOKE_MAP=$2"$'\n'* ]] || return 0
  args=$(whole "/proc/$1/cmdline" | tr '\0' ' ') || return 0
  [[ $args == */QtWebEngineProcess\ * ]] || return 0
  if [[ $env == *$'\n'QTWEBENGINE_DISABLE_SANDBOX=* ]]; then
    sandbox=${env#*$'\n'QTWEBENGINE_DISABLE_SANDBOX=}
    sandbox==${sandbox%%$'\n'*}
  fi
  printf '%s\t%s\t%s\n' "$1" "$sandbox" "$args"
}

# program_pid MAP: the pid of the program running on MAP, nothing once it has ended.
program_pid() {
  local p exe
  exe=$(readlink -f "${prog:-$program}")
  for p in $(grep -lzxF "TRACKMILL_SMOKE_MAP=$1" /proc/[0-9]*/environ 2>/dev/null); do
    p=${p%/environ}
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$exe" ] && echo "${p#/proc/}"
  done
  return 0
}

# The X server keeps running when its last client leaves. A reset signals xvfb-run again, and
# when that signal comes while xvfb-run's shell cleans up, the shell takes the program's status
# for that of its clean-up: a run that rightly ends with 3 or by SIGTERM turns into xvfb-run's 5.
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")

# run NAME FILE [VAR=VALUE...]: the program on a copy of FILE (none when FILE is empty) under an
# X server of its own, as the user in the array "as" (empty: this user). While it runs, the pid,
# sandbox variable ("=value", empty when unset) and arguments of every web engine process it
# starts go to NAME.engine; its output to NAME.out and NAME.err (both to NAME.out with
# together=1), its exit status to the variable status. With stay=1 the program gets no close
# time; once "map ready" is on its stdout while it runs, the run closes it (SIGTERM) and sets
# ready_open=1.
run() {
  local name=$1 file=$2 map='' pid p
  local -a close=(TRACKMILL_SMOKE_MS=1000)
  [ "${stay:-0}" = 0 ] || close=()
  ready_open=0
  shift 2
  if [ -n "$file" ]; then
    map=$work/run-$name.${file##*.}  # a path of its own tells this run's engine processes from others'
    cp "$file" "$map"
  fi
  : >"$work/$name.err"
  : >"$work/$name.engine"
  local -a command=("${as[@]}" env -u QT_QPA_PLATFORM -u QTWEBENGINE_DISABLE_SANDBOX -u TRACKMILL_SMOKE_MS
    TRACKMILL_NO_UPDATE_CHECK=1 TRACKMILL_SMOKE_MAP="$map" "${close[@]}" "$@" "${xvfb[@]}" timeout 120
    "${prog:-$program}")
  if [ "${together:-0}" = 1 ]; then
    "${command[@]}" >"$work/$name.out" 2>&1 &
  else
    "${command[@]}" >"$work/$name.out" 2>"$work/$name.err" &
  fi
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    if [ -n "$map" ]; then
      for p in $(grep -lzxF "TRACKMILL_SMOKE_MAP=$map" /proc/[0-9]*/environ 2>/dev/null); do
        p=${p%/environ}
        engine_row "${p#/proc/}" "$map" >>"$work/$name.engine"
      done
    fi
    # The program is looked for after "map ready" was seen: found, it was running when it wrote it.
    if [ "${stay:-0}" = 1 ] && [ "$ready_open" = 0 ] && grep -qxF "map ready" "$work/$name.out"; then
      for p in $(program_pid "$map"); do
        kill -TERM "$p" 2>/dev/null && ready_open=1
      done
    fi
    sleep 0.1
  done
  status=0
  wait "$pid" || status=$?
  sort -u -o "$work/$name.engine" "$work/$name.engine"
}

# fail NAME WHAT: one check of run NAME failed; its output follows once.
fail() {
  echo "map under X, $1: $2" >&2
  if [ "${shown:-}" != "$1" ]; then
    shown=$1
    for f in out err engine; do
      echo "--- $1.$f" >&2
      cat "$work/$1.$f" >&2
    done
  fi
  failed=1
}

# page_holds NAME COUNT: the program said that the page itself holds a line of COUNT points.
page_holds() { grep -qxF "Trackmill: the map page holds a line of $2 points" "$work/$1.out" "$work/$1.err"; }

as=()

# As the user running this, with no sandbox switch: the map comes up, stdout carries nothing but
# "map ready", and root is told once why the sandbox is off.
run plain "$work/route.gpx"
[ "$status" -eq 0 ] || fail plain "ended with status $status"
printf 'map ready\n' | cmp -s - "$work/plain.out" || fail plain "stdout is not just \"map ready\""
notes=$(grep -cxF "$root_note" "$work/plain.err" || true)
if [ "$(id -u)" -eq 0 ]; then
  [ "$notes" -eq 1 ] || fail plain "the root note is on stderr $notes times, not once"
else
  [ "$notes" -eq 0 ] || fail plain "the root note is there for a user who is not root"
fi
page_holds plain 3 || fail plain "no word that the page holds the route's 3 points"

# With no close time the window stays open, and "map ready" reaches stdout, a file here, while
# it is: whoever waits for the word sees it then, not once the program has ended.
stay=1 run open "$work/route.gpx"
[ "$ready_open" = 1 ] || fail open "\"map ready\" was not on stdout while the window was open"
[ "$status" -eq 143 ] || fail open "ended with status $status, not by the close (SIGTERM)"

# The user's own sandbox switch: no note, the engine sees the user's value, and a track comes
# up. "map ready" follows the page's word that it holds the track's 4 points.
together=1 run choice "$work/track.gpx" QTWEBENGINE_DISABLE_SANDBOX=yes-from-user
[ "$status" -eq 0 ] || fail choice "ended with status $status"
grep -qxF "map ready" "$work/choice.out" || fail choice "no \"map ready\" for a track"
! grep -qF "$root_note" "$work/choice.out" || fail choice "the root note is there though the user set the switch"
[ -s "$work/choice.engine" ] || fail choice "no web engine process was seen"
awk -F'\t' '$2 != "=yes-from-user" { seen = 1 } END { exit seen }' "$work/choice.engine" ||
  fail choice "a web engine process sees another sandbox switch than the user's"
first_line() { awk -v t="$1" '$0 == t { print NR; exit }' "$2"; }
word=$(first_line "Trackmill: the map page holds a line of 4 points" "$work/choice.out")
ready=$(first_line "map ready" "$work/choice.out")
[ -n "$word" ] && [ -n "$ready" ] && [ "$word" -lt "$ready" ] ||
  fail choice "\"map ready\" does not follow the page's word that it holds the track's 4 points"

# An unprivileged user: no note, and no engine process is told to go without its sandbox. Root
# runs this as nobody, from a copy of the program that nobody can reach, with a home of its own.
skip=''
prog=''
own=()  # the unprivileged user's own folders
if [ "$(id -u)" -eq 0 ]; then
  if ! command -v runuser >/dev/null || ! id nobody >/dev/null 2>&1; then
    skip="no runuser or no user nobody here"
  else
    mkdir -p "$work/bin" "$work/nobody/home" "$work/nobody/run"
    cp "$program" "$work/bin/trackmill"
    chmod 755 "$work/bin" "$work/bin/trackmill"
    chown nobody "$work/nobody/home" "$work/nobody/run"
    chmod 700 "$work/nobody/run"
    if runuser -u nobody -- test -x "$work/bin/trackmill" -a -r "$work/route.gpx" -a -w "$work/nobody/home"; then
      as=(runuser -u nobody --)
      prog=$work/bin/trackmill
      home=$work/nobody/home
      own=(HOME="$home" XDG_RUNTIME_DIR="$work/nobody/run" XDG_CACHE_HOME="$home/.cache" TMPDIR="$home")
    else
      skip="nobody cannot reach $work (a folder not open to other users?)"
    fi
  fi
fi
if [ -n "$skip" ]; then
  echo "map under X, unprivileged user: skipped: $skip"
else
  user=$me
  [ ${#as[@]} -eq 0 ] || user=nobody
  run unprivileged "$work/route.gpx" "${own[@]}"
  [ "$status" -eq 0 ] || fail unprivileged "ended with status $status (as $user)"
  grep -qxF "map ready" "$work/unprivileged.out" || fail unprivileged "no \"map ready\" (as $user)"
  page_holds unprivileged 3 || fail unprivileged "no word that the page holds the route's 3 points (as $user)"
  ! grep -qF "$root_note" "$work/unprivileged.err" || fail unprivileged "the root note is there for $user"
  [ -s "$work/unprivileged.engine" ] || fail unprivileged "no web engine process was seen (as $user)"
  awk -F'\t' '$3 ~ /(^| )--no-sandbox( |$)/ { seen = 1 } END { exit seen }' "$work/unprivileged.engine" ||
    fail unprivileged "the web engine runs without its sandbox for $user"
fi
as=()
prog=''

# Nothing to draw: status 3 and why. An empty file name is no file: the program starts and
# closes as without one.
run waypoints "$work/waypoints.gpx"
[ "$status" -eq 3 ] || fail waypoints "ended with status $status, not 3"
grep -qF "no route or track" "$work/waypoints.err" || fail waypoints "no word that there is no route or track"
! grep -qxF "map ready" "$work/waypoints.out" || fail waypoints "\"map ready\" with nothing to draw"
run nomap ""
[ "$status" -eq 0 ] || fail nomap "ended with status $status"
! grep -qxF "map ready" "$work/nomap.out" || fail nomap "\"map ready\" with no file"

[ "$failed" -eq 0 ] || exit 1
echo "map under X (user $me): ok"
