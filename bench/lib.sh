# Sourced by the bench scripts: the nginx they time against, and the small
# steps they share. The tests' nginx fixture writes its configuration with
# the same script, so that bench and tests see the same server.

nginx_exe=/usr/sbin/nginx
nginx_conf=$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/support" && pwd)/nginx-conf

accepts() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# start_nginx DIR [LOG_FORMAT [HTTP_LINES [SERVER_LINES [CERT KEY]]]]: nginx serving
# DIR/root on a free loopback port (over HTTPS with CERT and KEY) until
# stop_nginx, configured by nginx-conf with these arguments. Sets nginx_port and nginx_pid once it accepts connections.
start_nginx() {
  local dir=$1 candidate pid attempt i
  shift
  mkdir -p "$dir/root"
  nginx_port= nginx_pid=
  # A port that was free a moment ago; nginx exits at once if it was taken.
  for ((attempt = 0; attempt < 10 && ${#nginx_port} == 0; ++attempt)); do
    candidate=$((30000 + RANDOM % 20000))
    accepts "$candidate" && continue
    "$nginx_conf" "$dir" "$candidate" "$dir/root" "$@" || return 1
    "$nginx_exe" -p "$dir/" -e "$dir/error.log" -c "$dir/nginx.conf" &
    pid=$!
    for ((i = 0; i < 200; ++i)); do
      if accepts "$candidate"; then
        nginx_port=$candidate nginx_pid=$pid
        break
      fi
      kill -0 "$pid" 2>/dev/null || break # gave up, try another port
      sleep 0.01
    done
    if [[ -z $nginx_port ]]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  [[ -n $nginx_port ]] || { echo "nginx did not start:" >&2; cat "$dir/error.log" >&2; return 1; }
}

stop_nginx() {
  [[ -n ${nginx_pid:-} ]] || return 0
  # Without a master process nginx can miss a signal that comes just before it
  # waits for events again, and then waits for good: it is told again until it ends.
  while kill "$nginx_pid" 2>/dev/null; do sleep 0.05; done
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=
}

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# write_catalog N FILE: a catalog of N games, g00000.swf to g<N-1>.swf.
write_catalog() {
  local i
  for ((i = 0; i < $1; i++)); do printf 'Game %05d - g%05d.swf 640 480\r\n' "$i" "$i"; done >"$2"
}

# The run's standard error lines, counted, when there were any.
print_run_errors() {
  if [ -s "$1" ]; then echo "stderr of the runs:"; sort "$1" | uniq -c | head; fi
}
