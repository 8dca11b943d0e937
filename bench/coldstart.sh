#!/usr/bin/env bash
# First start against a distant server: time from process start to the shown
# main window with an empty thumbnail cache (cold) and then with the cache the
# cold start filled (warm), for catalogs of 100 and 1,000 games with real
# 110 x 90 JPEG thumbnails, through a loopback proxy that holds back every
# response for 50 ms. Goal: cold at most warm + 3 round trips + the transfer.
# Prints the ratio cold/warm and the connections nginx saw from the program;
# a cold start through a proxy without delay gives what fetching and writing
# the pictures costs on this machine alone, so that the rest is round trips.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
build=${1:-build}
exe="$build/bin/startup_bench"
[ -x "$exe" ] || { echo "no $exe: build with -DOSTREL_GUI=ON -DOSTREL_BENCH=ON" >&2; exit 1; }
runs=${RUNS:-3}
delay_ms=${DELAY_MS:-50}
sizes=${SIZES:-100 1000}
dir=$(mktemp -d)
proxy_pid= local_pid=
cleanup() {
  [ -n "$proxy_pid" ] && kill "$proxy_pid" 2>/dev/null
  [ -n "$local_pid" ] && kill "$local_pid" 2>/dev/null
  stop_nginx
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

mkdir -p "$dir/root/_flashers_"
# Each request logged with its connection, to count the program's connections.
start_nginx "$dir" '$connection $http_user_agent'
port=$nginx_port

# At most an hour; cleanup ends it sooner.
exec {proxy_out}< <(exec /usr/bin/python3 "$here/delay_proxy.py" "$port" "$delay_ms" 3600)
proxy_pid=$!
read -r -u "$proxy_out" proxy_port
exec {local_out}< <(exec /usr/bin/python3 "$here/delay_proxy.py" "$port" 0 3600)
local_pid=$!
read -r -u "$local_out" local_port

echo '<html></html>' >"$dir/root/_flashers_/ad.html"
# A few different real pictures, used in turn.
for ((k = 0; k < 8; k++)); do
  convert -size 110x90 plasma:fractal -seed "$k" -quality 85 "$dir/pic$k.jpg" 2>/dev/null
done

run_one() { # cache folder [port] -> microseconds to the shown window
  local start end
  start=$(date +%s%N)
  end=$(TMPDIR="$1" XDG_CACHE_HOME="$1" HOME="$dir/home" NO_AT_BRIDGE=1 "$exe" "127.0.0.1:${2:-$proxy_port}" 2>>"$dir/stderr" | awk '{print $1}')
  echo $(((end - start) / 1000))
}

connections() { grep -F Indy "$dir/access.log" | awk '{print $1}' | sort -u | wc -l; }

for n in $sizes; do
  write_catalog "$n" "$dir/root/_flashers_/info.txt"
  bytes=0
  for ((i = 0; i < n; i++)); do
    printf -v f '%s/root/_flashers_/g%05d.jpg' "$dir" "$i"
    cp "$dir/pic$((i % 8)).jpg" "$f"
    bytes=$((bytes + $(stat -c %s "$f")))
  done
  cold=() warm=() conns=() local=()
  for ((r = 0; r < runs; r++)); do
    cache="$dir/cache-$n-$r"
    mkdir -p "$cache"
    : >"$dir/access.log"
    cold+=("$(run_one "$cache")")
    conns+=("$(connections)")
    warm+=("$(run_one "$cache")")
    got=$(find "$cache" -name 'g*.jpg' | wc -l)
    [ "$got" -eq "$n" ] || echo "coldstart: $got of $n thumbnails in the cache after run $r" >&2
    mkdir -p "$cache-local"
    local+=("$(run_one "$cache-local" "$local_port")")
  done
  # Each cold start against the warm start right after it, on the same cache.
  per_round=$(for ((r = 0; r < runs; r++)); do echo "${cold[r]} ${warm[r]}"; done | awk '{ print $1 / $2 }' | sort -g | tr '\n' ' ')
  c=$(printf '%s\n' "${cold[@]}" | median)
  w=$(printf '%s\n' "${warm[@]}" | median)
  l=$(printf '%s\n' "${local[@]}" | median)
  awk -v n="$n" -v c="$c" -v w="$w" -v l="$l" -v d="$delay_ms" -v runs="$runs" -v conns="${conns[*]}" -v kb="$((bytes / 1024))" -v rounds="$per_round" 'BEGIN {
    printf "cold start, %5d thumbnails (%d KiB), %d ms per response: cold %8.1f ms, warm %7.1f ms, cold without delay %7.1f ms (medians of %d)\n", n, kb, d, c / 1000, w / 1000, l / 1000, runs
    k = split(rounds, v, " ")
    printf "cold start, %5d thumbnails: ratio per round cold/warm %.2f / %.2f / %.2f (min/median/max of %d rounds) (goal: at most 1.3)\n", n, v[1], v[int((k + 1) / 2)], v[k], k
    printf "cold start, %5d thumbnails: ratio cold/warm %.2f; cold - cold without delay = %.1f ms = %.1f round trips (goal: at most 3); connections nginx saw per cold start: %s\n", n, c / w, (c - l) / 1000, (c - l) / 1000 / d, conns
  }'
done
print_run_errors "$dir/stderr"
