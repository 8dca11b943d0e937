#!/usr/bin/env bash
# The download of a signed 50 MB new version from nginx on loopback with the
# update window's progress handlers (run it under a display), against curl
# fetching the same file to the same folder in the same run; and the peak
# memory of the updating process for 5 MB and 50 MB. Goals: ratio 1.5 or
# less; a peak memory that does not grow with the file's size.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$(realpath "${1:-build}")
exe="$build/bin/update_bench"
tool="$build/bin/ostrel"
[ -x "$exe" ] && [ -x "$tool" ] || { echo "no $exe or $tool: build with -DOSTREL_GUI=ON -DOSTREL_BENCH=ON" >&2; exit 1; }
runs=${RUNS:-5}
dir=$(mktemp -d)
cleanup() { stop_nginx; rm -rf "$dir"; }
trap cleanup EXIT

mkdir -p "$dir/app" "$dir/work"
start_nginx "$dir"
port=$nginx_port

# A publisher's steps: a key, a signed running program, signed new versions.
"$tool" keygen "$dir/key" >/dev/null
head -c 4096 /dev/urandom >"$dir/app/OstrelGamePlayer"
"$tool" sign "$dir/key" "$dir/app/OstrelGamePlayer" --sequence 1 >/dev/null
for mb in 5 50; do
  mkdir -p "$dir/root/s$mb"
  head -c "${mb}M" /dev/urandom >"$dir/root/s$mb/OstrelGamePlayer"
  "$tool" sign "$dir/key" "$dir/root/s$mb/OstrelGamePlayer" --sequence 2 >/dev/null
  printf '2.0\r\nhttp://127.0.0.1:%s/s%s/OstrelGamePlayer\r\n' "$port" "$mb" >"$dir/root/s$mb/version.txt"
done

ours() { (cd "$dir/work" && NO_AT_BRIDGE=1 "$exe" "http://127.0.0.1:$port/s$1/" "$dir/app/OstrelGamePlayer"); }
peer() { curl -s -o "$dir/app/curl.out" -w '%{time_total}\n' "http://127.0.0.1:$port/s$1/OstrelGamePlayer" | awk '{printf "%.1f\n", $1 * 1000}'; }

ours 50 >/dev/null # warms the page cache
declare -A peak
for mb in 5 50; do
  times=() curls=() peaks=()
  for ((r = 0; r < runs; r++)); do
    read -r ms kb < <(ours "$mb")
    times+=("$ms") peaks+=("$kb")
    curls+=("$(peer "$mb")")
  done
  t=$(printf '%s\n' "${times[@]}" | median)
  c=$(printf '%s\n' "${curls[@]}" | median)
  peak[$mb]=$(printf '%s\n' "${peaks[@]}" | median)
  # The goal is the 50 MB one; at 5 MB the window's first showing weighs in.
  goal=; [ "$mb" = 50 ] && goal=" (goal <= 1.5)"
  echo "$mb MB: update window ${t} ms, curl ${c} ms, ratio $(awk -v a="$t" -v b="$c" 'BEGIN {printf "%.2f", a / b}')$goal, peak memory ${peak[$mb]} KiB"
done
echo "peak memory 50 MB / 5 MB: $(awk -v a="${peak[50]}" -v b="${peak[5]}" 'BEGIN {printf "%.2f", a / b}') (goal: about 1, not 10)"
