#!/usr/bin/env bash
# The player against the simplest program that shows the same page: one
# wxWebView in a frame (bare_webview). Both show the demo's advertisement
# from nginx on loopback; they run in turn, player then bare, round by round,
# and every figure is the ratio within a round (min / median / max):
# - exec to the first painted main window (demo catalog, warm cache), on a
#   1024x768 screen with openbox, the player maximized as on a first start:
#   both programs print the time once the window's first frame is drawn
#   whole (bench/FirstFrameGtk.cpp);
# - CPU of each program's process tree (its WebKit processes included) while
#   idle on the animated advertisement, there and at the design size on a
#   screen without a window manager; the bare view at the player's view size;
# - memory (PSS) of the process trees at idle;
# - CPU while idle on a static page, and during the pause (the player alone).
# Each setting gets an Xvfb of its own, started and ended here.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
build=$(realpath "${1:-build}")
player=$build/bin/startup_bench bare=$build/bin/bare_webview
for exe in "$player" "$bare"; do
  [ -x "$exe" ] || { echo "no $exe: build with -DOSTREL_GUI=ON -DOSTREL_BENCH=ON" >&2; exit 1; }
done
rounds=${ROUNDS:-5}
startup_rounds=${STARTUP_ROUNDS:-15} # a start is quick and varies more than idle figures
settle=${SETTLE:-3} # seconds from the first paint to the idle measurement
span=${SPAN:-4}     # seconds measured
dir=$(mktemp -d)
xvfb_pid= wm_pid= app_pid=
stop_display() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  wm_pid= xvfb_pid=
  return 0
}
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  stop_display
  stop_nginx
  rm -rf "$dir"
}
trap cleanup EXIT

cp -r "$here/../demo/_flashers_" "$dir/flashers"
mkdir -p "$dir/root"
mv "$dir/flashers" "$dir/root/_flashers_"
cp "$dir/root/_flashers_/ad.html" "$dir/animated.html"
printf '<!DOCTYPE html><html><body><h1>Ostrel Premium</h1></body></html>\n' >"$dir/static.html"
start_nginx "$dir"
port=$nginx_port
ad=http://127.0.0.1:$port/_flashers_/ad.html
# The same version on both sides: start-up checks it and updates nothing.
cp "$dir/root/_flashers_/version.txt" "$dir/version.txt"
export XDG_CACHE_HOME=$dir/cache HOME=$dir/home XDG_CONFIG_HOME=$dir/config NO_AT_BRIDGE=1

# start_display SCREEN [wm]: an Xvfb of that size (WxHxD), with openbox if asked.
start_display() {
  rm -f "$dir/display"
  Xvfb -displayfd 5 -screen 0 "$1" -nolisten tcp 5>"$dir/display" 2>/dev/null &
  xvfb_pid=$!
  while ! [ -s "$dir/display" ]; do sleep 0.02; done
  export DISPLAY=:$(cat "$dir/display")
  if [ "${2:-}" = wm ]; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
    while ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do sleep 0.05; done
  fi
  rm -rf "$dir/config" # every run starts maximized, as a first start does
}

# The process and all its descendants.
tree() {
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END { keep[root] = 1; print root
          do { grew = 0; for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; print p; grew = 1 } } while (grew) }'
}
# Clock ticks of CPU (user + system) the tree has used so far.
tree_ticks() {
  local sum=0 p rest
  for p in $(tree "$1"); do
    rest=$(cat "/proc/$p/stat" 2>/dev/null) || continue
    rest=${rest##*) }
    set -- $rest
    sum=$((sum + ${12} + ${13}))
  done
  echo "$sum"
}
# PSS of the tree in KiB.
tree_pss() {
  local p
  for p in $(tree "$1"); do cat "/proc/$p/smaps_rollup" 2>/dev/null; done | awk '/^Pss:/ { s += $2 } END { print s + 0 }'
}

# wait_line FILE N: until FILE has N lines (or the program ended, or a
# minute went by: a display that does not answer must not hang the run).
wait_line() {
  local deadline=$((SECONDS + 60))
  while [ "$(wc -l <"$1")" -lt "$2" ]; do
    kill -0 "$app_pid" 2>/dev/null || { echo "anchor: the program ended early:" >&2; cat "$1" >&2; return 1; }
    ((SECONDS < deadline)) || { echo "anchor: no first paint within a minute" >&2; finish; return 1; }
    sleep 0.02
  done
}

# launch player|bare [mode] [W H]: starts it in the background; app_pid, $dir/out.
launch() {
  : >"$dir/out"
  if [ "$1" = player ]; then
    (cd "$dir" && exec "$player" "127.0.0.1:$port" ${2:-} >"$dir/out" 2>>"$dir/stderr") &
  else
    (cd "$dir" && exec "$bare" "$ad" "$3" "$4" ${2:-} >"$dir/out" 2>>"$dir/stderr") &
  fi
  app_pid=$!
}
finish() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=
}

# startup player|bare W H -> microseconds from exec to the first paint.
startup() {
  local start
  start=$(date +%s%N)
  launch "$1" "" "${2:-}" "${3:-}"
  wait "$app_pid" || true
  app_pid=
  echo $((($(awk 'NR == 1 { print $1 }' "$dir/out") - start) / 1000))
}

# idle player|bare MODE [W H] -> "percent-of-one-core pss-KiB"; for the player
# also sets view_w, view_h.
idle() {
  local t0 t1 pss i
  launch "$1" "$2" "${3:-}" "${4:-}"
  wait_line "$dir/out" "$([ "$1" = player ] && echo 2 || echo 1)"
  sleep "$settle"
  [ "$1" = player ] && read -r _ view_w view_h < <(grep '^view ' "$dir/out" | tail -n 1)
  t0=$(tree_ticks "$app_pid")
  # The web processes' memory moves with the animation: the median of one
  # sample a second.
  for ((i = 0; i < span; i++)); do
    sleep 1
    tree_pss "$app_pid"
  done >"$dir/pss"
  t1=$(tree_ticks "$app_pid")
  pss=$(median <"$dir/pss")
  finish
  awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" -v s="$span" -v pss="$pss" 'BEGIN { printf "%.1f %d\n", t / hz / s * 100, pss }'
}

# ratios LABEL UNIT A... -- B...: min / median / max of A/B, round by round,
# and the medians of A and B; the goal from $GOAL.
ratios() {
  local label=$1 unit=$2 a=() b=() i r
  shift 2
  while [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  r=$(for i in "${!a[@]}"; do awk -v x="${a[$i]}" -v y="${b[$i]}" 'BEGIN { print (y > 0 ? x / y : 0) }'; done | sort -g | tr '\n' ' ')
  awk -v label="$label" -v unit="$unit" -v goal="$GOAL" -v r="$r" -v ma="$(printf '%s\n' "${a[@]}" | median)" \
    -v mb="$(printf '%s\n' "${b[@]}" | median)" 'BEGIN {
    n = split(r, v, " "); m = int((n + 1) / 2)
    printf "%s: ratio %.2f / %.2f / %.2f (min/median/max of %d rounds; medians %.1f vs %.1f %s) (goal: %s)\n",
      label, v[1], v[m], v[n], n, ma, mb, unit, goal }'
}

# 1. Start-up and idle, maximized under openbox on 1024x768.
start_display 1024x768x24 wm
launch player stay # fills the thumbnail cache and warms the page cache
wait_line "$dir/out" 2
sleep "$settle"
read -r _ view_w view_h < <(grep '^view ' "$dir/out" | tail -n 1)
finish
startup bare "$view_w" "$view_h" >/dev/null
ps_=() bs_=() pc=() bc=() pm=() bm=()
for ((r = 0; r < startup_rounds; r++)); do
  ps_+=("$(startup player)")
  bs_+=("$(startup bare "$view_w" "$view_h")")
done
for ((r = 0; r < rounds; r++)); do
  read -r c m < <(idle player stay)
  pc+=("$c") pm+=("$m")
  read -r c m < <(idle bare stay "$view_w" "$view_h")
  bc+=("$c") bm+=("$m")
done
GOAL="at most 1.1" ratios "exec to the first painted main window, player / bare web view (openbox, 1024x768)" "ms" \
  $(printf '%s\n' "${ps_[@]}" | awk '{print $1/1000}') -- $(printf '%s\n' "${bs_[@]}" | awk '{print $1/1000}')
GOAL="at most 1.1" ratios "idle CPU on the animated ad, maximized (view ${view_w}x${view_h}), player / bare" "% of a core" "${pc[@]}" -- "${bc[@]}"
GOAL="at most 1.05" ratios "memory at idle (PSS of the process tree), player / bare" "MiB" \
  $(printf '%s\n' "${pm[@]}" | awk '{print $1/1024}') -- $(printf '%s\n' "${bm[@]}" | awk '{print $1/1024}')
stop_display

# 2. Idle at the design size, no window manager.
start_display 1600x1200x24
pc=() bc=()
idle player stay >/dev/null # its view size
for ((r = 0; r < rounds; r++)); do
  read -r c _ < <(idle player stay)
  pc+=("$c")
  read -r c _ < <(idle bare stay "$view_w" "$view_h")
  bc+=("$c")
done
GOAL="at most 1.1" ratios "idle CPU on the animated ad, design size (view ${view_w}x${view_h}), player / bare" "% of a core" "${pc[@]}" -- "${bc[@]}"

# 3. A static page: idle and during the pause.
cp "$dir/static.html" "$dir/root/_flashers_/ad.html"
# The same address, new content, and no expiry from the server: a browser
# may show its cached copy, the animated page, for a tenth of that copy's
# age, so both programs' caches go.
find "$dir/cache" -mindepth 2 -maxdepth 2 -type d -name WebKitCache -exec rm -rf {} +
sc=() sb=() pp=()
for ((r = 0; r < rounds; r++)); do
  read -r c _ < <(idle player stay)
  sc+=("$c")
  read -r c _ < <(idle bare stay "$view_w" "$view_h")
  sb+=("$c")
  read -r c _ < <(idle player pause)
  pp+=("$c")
done
printf '%s\n' "${sc[@]}" | sort -n | awk -v b="$(printf '%s\n' "${sb[@]}" | median)" -v p="$(printf '%s\n' "${pp[@]}" | median)" \
  '{ a[NR] = $1 } END { printf "idle CPU on a static page: player %.1f / %.1f / %.1f %% of a core (bare %.1f %%); during the pause %.1f %% (medians; goal: about 0, the pause about the tick)\n", a[1], a[int((NR + 1) / 2)], a[NR], b, p }'
stop_display
print_run_errors "$dir/stderr"
