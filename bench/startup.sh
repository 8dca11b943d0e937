#!/usr/bin/env bash
# Time from process start to the shown main window, with a warm thumbnail
# cache, for catalogs of 10, 1,000 and 10,000 entries. Goal: 10,000 entries
# in at most 1.2 times the time of 10.
set -euo pipefail
build=${1:-build}
exe="$(realpath "$build")/bin/startup_bench"
[ -x "$exe" ] || { echo "no $exe: build with -DOSTREL_GUI=ON -DOSTREL_BENCH=ON" >&2; exit 1; }
runs=${RUNS:-7}
dir=$(mktemp -d)
nginx_pid=
cleanup() { [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$dir"; }
trap cleanup EXIT

port=$((30000 + RANDOM % 20000))
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((30000 + RANDOM % 20000)); done
mkdir -p "$dir/temp" "$dir/root/_flashers_"
cat >"$dir/nginx.conf" <<CONF
daemon off; master_process off; worker_processes 1;
pid $dir/nginx.pid; error_log $dir/error.log;
events { worker_connections 256; }
http {
  access_log off; keepalive_requests 100000;
  client_body_temp_path $dir/temp/b; proxy_temp_path $dir/temp/p; fastcgi_temp_path $dir/temp/f;
  uwsgi_temp_path $dir/temp/u; scgi_temp_path $dir/temp/s;
  server { listen 127.0.0.1:$port; root $dir/root; }
}
CONF
/usr/sbin/nginx -p "$dir" -e stderr -c "$dir/nginx.conf" &
nginx_pid=$!
echo '<html></html>' >"$dir/root/_flashers_/ad.html"
# The same version on both sides: start-up checks it and updates nothing.
printf '1.0\r\n' | tee "$dir/root/_flashers_/version.txt" >"$dir/version.txt"
convert -size 110x115 xc:teal "$dir/thumb.jpg" 2>/dev/null || printf 'jpeg' >"$dir/thumb.jpg"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

run_one() { # catalog size -> milliseconds to the shown window
  local start end
  start=$(date +%s%N)
  end=$(cd "$dir" && XDG_CACHE_HOME="$dir/cache-$1" HOME="$dir/home" NO_AT_BRIDGE=1 "$exe" "127.0.0.1:$port" 2>>"$dir/stderr" | awk '{print $1}')
  echo $(((end - start) / 1000))
}

declare -A result
for n in 10 1000 10000; do
  : >"$dir/root/_flashers_/info.txt"
  for ((i = 0; i < n; i++)); do printf 'Game %05d - g%05d.swf 640 480\r\n' "$i" "$i"; done >"$dir/root/_flashers_/info.txt"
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
if [ -s "$dir/stderr" ]; then echo "stderr of the runs:"; sort "$dir/stderr" | uniq -c | head; fi
