#!/usr/bin/env bash
# Time from process start to the shown main window, with a warm thumbnail
# cache, for catalogs of 10, 1,000, 10,000 and 100,000 entries. Goals:
# 10,000 entries in at most 1.2 times the time of 10, 100,000 in at most 1.3
# times the time of 10,000.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
build=${1:-build}
exe="$(realpath "$build")/bin/startup_bench"
[ -x "$exe" ] || { echo "no $exe: build with -DOSTREL_GUI=ON -DOSTREL_BENCH=ON" >&2; exit 1; }
runs=${RUNS:-7}
dir=$(mktemp -d)
cleanup() { stop_nginx; rm -rf "$dir"; }
trap cleanup EXIT

mkdir -p "$dir/root/_flashers_"
start_nginx "$dir"
port=$nginx_port

echo '<html></html>' >"$dir/root/_flashers_/ad.html"
# The same version on both sides: start-up checks it and updates nothing.
printf '1.0\r\n' | tee "$dir/root/_flashers_/version.txt" >"$dir/version.txt"
convert -size 110x115 xc:teal "$dir/thumb.jpg" 2>/dev/null || printf 'jpeg' >"$dir/thumb.jpg"

run_one() { # catalog size -> milliseconds to the shown window
  local start end
  start=$(date +%s%N)
  end=$(cd "$dir" && XDG_CACHE_HOME="$dir/cache-$1" HOME="$dir/home" NO_AT_BRIDGE=1 "$exe" "127.0.0.1:$port" 2>>"$dir/stderr" | awk '{print $1}')
  echo $(((end - start) / 1000))
}

sizes=(${SIZES:-10 1000 10000 100000})
for n in "${sizes[@]}"; do
  write_catalog "$n" "$dir/root/_flashers_/info-$n.txt"
  mkdir -p "$dir/cache-$n/OstrelGamePlayer"
  # Links to a picture, a new copy every 50,000 links (a file system allows
  # some 65,000 to one file): a process per file would take minutes at 100,000.
  python3 -c 'import os, shutil, sys
for i in range(int(sys.argv[3])):
    f = "%s/g%05d.jpg" % (sys.argv[2], i)
    if i % 50000 == 0: shutil.copyfile(sys.argv[1], f); first = f
    else: os.link(first, f)' "$dir/thumb.jpg" "$dir/cache-$n/OstrelGamePlayer" "$n"
done
use_catalog() { ln -sfn "info-$1.txt" "$dir/root/_flashers_/info.txt"; }

# The sizes in turn, round by round, so that the ratios compare runs of the
# same moment of a busy machine.
declare -A times
for n in "${sizes[@]}"; do use_catalog "$n"; run_one "$n" >/dev/null; done # warms the page cache and WebKit's own start-up
for ((r = 0; r < runs; r++)); do
  for n in "${sizes[@]}"; do
    use_catalog "$n"
    times[$n]+="$(run_one "$n") "
  done
done
for n in "${sizes[@]}"; do
  awk -v n="$n" -v us="$(printf '%s\n' ${times[$n]} | median)" -v runs="$runs" \
    'BEGIN { printf "start-up, %6d entries, warm cache: %8.1f ms (median of %d)\n", n, us / 1000, runs }'
done
# ratio A B GOAL: min / median / max over the rounds of time(A)/time(B).
ratio() {
  [[ -n ${times[$1]:-} && -n ${times[$2]:-} ]] || return 0
  paste <(printf '%s\n' ${times[$1]}) <(printf '%s\n' ${times[$2]}) | awk '{ print $1 / $2 }' | sort -g |
    awk -v a="$1" -v b="$2" -v goal="$3" '{ v[NR] = $1 } END {
      printf "ratio %s / %s entries: %.2f / %.2f / %.2f (min/median/max of %d rounds) (goal: at most %s)\n", a, b, v[1], v[int((NR + 1) / 2)], v[NR], NR, goal }'
}
ratio 10000 10 1.2
ratio 100000 10000 1.3
print_run_errors "$dir/stderr"
