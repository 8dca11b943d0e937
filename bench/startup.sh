#!/usr/bin/env bash
# Time from process start to the shown main window, with a warm thumbnail
# cache, for catalogs of 10, 1,000 and 10,000 entries. Goal: 10,000 entries
# in at most 1.2 times the time of 10.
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

declare -A result
for n in 10 1000 10000; do
  write_catalog "$n" "$dir/root/_flashers_/info.txt"
  mkdir -p "$dir/cache-$n/OstrelGamePlayer"
  for ((i = 0; i < n; i++)); do printf -v f '%s/cache-%s/OstrelGamePlayer/g%05d.jpg' "$dir" "$n" "$i"; cp "$dir/thumb.jpg" "$f"; done
  run_one "$n" >/dev/null # warms the page cache and WebKit's own start-up
  times=()
  for ((r = 0; r < runs; r++)); do times+=("$(run_one "$n")"); done
  result[$n]=$(printf '%s\n' "${times[@]}" | median)
  awk -v n="$n" -v us="${result[$n]}" -v runs="$runs" \
    'BEGIN { printf "start-up, %6d entries, warm cache: %8.1f ms (median of %d)\n", n, us / 1000, runs }'
done
awk -v a="${result[10000]}" -v b="${result[10]}" 'BEGIN { printf "ratio 10,000 / 10 entries: %.2f (goal: at most 1.2)\n", a / b }'
print_run_errors "$dir/stderr"
