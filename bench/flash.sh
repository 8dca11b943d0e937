#!/usr/bin/env bash
# Start of a Flash game to its first frame drawn, through the program's
# wrapper page against the same page straight from nginx. Goal: a ratio of
# at most 1.3.
set -euo pipefail
build=${1:-build}
exe="$build/bin/flash_bench"
[ -x "$exe" ] || { echo "no $exe: build with -DOSTREL_GUI=ON -DOSTREL_BENCH=ON" >&2; exit 1; }
runs=${RUNS:-9}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=$(mktemp -d)
nginx_pid=
cleanup() { [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$dir"; }
trap cleanup EXIT

port=$((30000 + RANDOM % 20000))
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((30000 + RANDOM % 20000)); done
mkdir -p "$dir/temp" "$dir/root/_flashers_" "$dir/root/swf"
cat >"$dir/nginx.conf" <<CONF
daemon off; master_process off; worker_processes 1;
pid $dir/nginx.pid; error_log $dir/error.log;
events { worker_connections 256; }
http {
  include /etc/nginx/mime.types;
  access_log off;
  client_body_temp_path $dir/temp/b; proxy_temp_path $dir/temp/p; fastcgi_temp_path $dir/temp/f;
  uwsgi_temp_path $dir/temp/u; scgi_temp_path $dir/temp/s;
  server { listen 127.0.0.1:$port; root $dir/root; }
}
CONF
# The peer: the very page the program serves, Ruffle and the swf as files.
"$exe" --page >"$dir/root/play.html"
cp -r "$build/bin/ruffle" "$dir/root/ruffle"
cp "$root/demo/_flashers_/starcatcher.swf" "$dir/root/_flashers_/"
cp "$root/demo/_flashers_/starcatcher.swf" "$dir/root/swf/"
/usr/sbin/nginx -p "$dir" -e stderr -c "$dir/nginx.conf" &
nginx_pid=$!
for _ in $(seq 100); do curl -sf -o /dev/null "http://127.0.0.1:$port/play.html" && break; sleep 0.05; done

NO_AT_BRIDGE=1 "$exe" "127.0.0.1:$port" 1 >/dev/null # warms the page cache and WebKit's start-up
NO_AT_BRIDGE=1 "$exe" "127.0.0.1:$port" "$runs" >"$dir/times"
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
program=$(awk '$1 == "program" {print $2}' "$dir/times" | median)
server=$(awk '$1 == "server" {print $2}' "$dir/times" | median)
if grep -q -- ' -1$' "$dir/times"; then echo "flash: a page never showed its first frame" >&2; cat "$dir/times" >&2; exit 1; fi
echo "flash start to first frame, median of $runs: program $program ms, straight from nginx $server ms"
awk -v p="$program" -v s="$server" 'BEGIN { printf "flash ratio program/server: %.2f (goal: at most 1.3)\n", p / s }'
