#!/usr/bin/env bash
# Times `ostrel fetch` against curl on the same 1,000 small files from a local
# nginx, both over one kept-alive connection (ostrel pipelines its requests,
# curl sends them one after another), and prints the medians and the ratio
# ostrel/curl. With "tls", nginx speaks HTTPS with a test CA's
# certificate that both clients trust, and both use one TLS connection.
# Usage: bench/fetch.sh [BUILD_DIR [tls]]   (default: build, plain HTTP)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

build=${1:-build}
mode=${2:-plain}
ostrel=$build/bin/ostrel
files=1000
file_bytes=5120
repetitions=${FETCH_REPETITIONS:-7}
goal=0.5
[[ $mode == plain || $mode == tls ]] || { echo "usage: fetch.sh [BUILD_DIR [tls]]" >&2; exit 2; }
[[ $mode == tls ]] && goal=1.0

[[ -x $ostrel ]] || { echo "fetch.sh: $ostrel not found; build it first (cmake --build $build --target ostrel)" >&2; exit 2; }
[[ -x $nginx_exe ]] || { echo "fetch.sh: $nginx_exe not found" >&2; exit 2; }
command -v curl >/dev/null || { echo "fetch.sh: curl not found" >&2; exit 2; }

tmp=$(mktemp -d)
cleanup() {
  stop_nginx
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The files: same size, different bytes, written by builtins (no process each).
mkdir -p "$tmp/root/f"
block=$(printf '%0*d' "$file_bytes" 0)
for ((i = 0; i < files; ++i)); do
  name=$(printf 'g%04d.bin' "$i")
  printf '%s' "${name}${block:${#name}}" >"$tmp/root/f/$name"
done

# Over TLS: certificates from the tests' own maker; both clients trust its CA.
scheme=http tls_args=() curl_tls=()
if [[ $mode == tls ]]; then
  mkdir "$tmp/certs"
  "$(dirname "$nginx_conf")/make-test-certs" "$tmp/certs"
  scheme=https tls_args=("$tmp/certs/good.pem" "$tmp/certs/good.key") curl_tls=(--cacert "$tmp/certs/ca.pem")
  export SSL_CERT_FILE=$tmp/certs/ca.pem
fi

# The same files below /logged/, logged with nginx's connection number, for
# the check that each client used a single connection; the timed runs don't log.
start_nginx "$tmp" "" "keepalive_timeout 60s; log_format conn '\$connection \$status \$body_bytes_sent';" \
  "location /logged/ { alias $tmp/root/; access_log $tmp/access.log conn; }" "${tls_args[@]}"
port=$nginx_port

urls() { # prefix
  for ((i = 0; i < files; ++i)); do printf '%s://127.0.0.1:%s/%sf/g%04d.bin\n' "$scheme" "$port" "$1" "$i"; done
}
mapfile -t plain_urls < <(urls "")
mapfile -t logged_urls < <(urls "logged/")
urls "" | sed 's/.*/url = "&"\noutput = "\/dev\/null"/' >"$tmp/curl.conf"
urls "logged/" | sed 's/.*/url = "&"\noutput = "\/dev\/null"/' >"$tmp/curl-logged.conf"

run_ostrel() { "$ostrel" fetch -o /dev/null "${plain_urls[@]}"; }
run_curl() { curl -s -f "${curl_tls[@]}" -K "$tmp/curl.conf"; }

# Lines the access log has, once nginx has written the last one.
logged_lines() {
  local n=0
  for ((i = 0; i < 100; ++i)); do
    n=$( (wc -l <"$tmp/access.log") 2>/dev/null || echo 0)
    ((n >= $1)) && break
    sleep 0.02
  done
  echo "$n"
}

# Check run: all bodies arrive, over one connection each.
total=$((files * file_bytes))
"$ostrel" fetch -o "$tmp/ostrel.out" "${logged_urls[@]}"
got=$(stat -c %s "$tmp/ostrel.out")
rm -f "$tmp/ostrel.out"
((got == total)) || { echo "fetch.sh: ostrel fetched $got bytes, expected $total" >&2; exit 1; }
((lines = $(logged_lines "$files"))) || true
((lines == files)) || { echo "fetch.sh: nginx logged $lines requests from ostrel, expected $files" >&2; exit 1; }
ostrel_connections=$(awk '{ print $1 }' "$tmp/access.log" | sort -u | wc -l)
: >"$tmp/access.log"

curl_report=$(curl -s -f "${curl_tls[@]}" -K "$tmp/curl-logged.conf" -w '%{num_connects} %{size_download}\n')
read -r curl_connects curl_bytes < <(awk '{ c += $1; b += $2 } END { print c, b }' <<<"$curl_report")
((curl_bytes == total)) || { echo "fetch.sh: curl fetched $curl_bytes bytes, expected $total" >&2; exit 1; }
((lines = $(logged_lines "$files"))) || true
curl_connections=$(awk '{ print $1 }' "$tmp/access.log" | sort -u | wc -l)

echo "fetch: $files files of $file_bytes bytes from nginx on $scheme://127.0.0.1:$port"
echo "fetch: connections opened: ostrel $ostrel_connections, curl $curl_connections (curl's own count: $curl_connects)"
if ((ostrel_connections != 1 || curl_connections != 1)); then
  echo "fetch: a client did not keep one connection; timings would not compare like with like" >&2
  exit 1
fi

now_ns() { date +%s%N; }
ostrel_ns=()
curl_ns=()
run_ostrel && run_curl >/dev/null # warm-up: page cache, nginx's open files
for ((r = 0; r < repetitions; ++r)); do
  # Alternating, so a slow moment of the machine hits both alike.
  t0=$(now_ns); run_ostrel; t1=$(now_ns)
  ostrel_ns+=($((t1 - t0)))
  t0=$(now_ns); run_curl; t1=$(now_ns)
  curl_ns+=($((t1 - t0)))
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ms_list() { printf '%s\n' "$@" | awk '{ printf "%s%.1f", (NR > 1 ? " " : ""), $1 / 1e6 } END { print "" }'; }
ostrel_median=$(median "${ostrel_ns[@]}")
curl_median=$(median "${curl_ns[@]}")

echo "fetch: ostrel runs (ms): $(ms_list "${ostrel_ns[@]}")"
echo "fetch: curl   runs (ms): $(ms_list "${curl_ns[@]}")"
awk -v o="$ostrel_median" -v c="$curl_median" -v n="$files" -v goal="$goal" 'BEGIN {
  r = o / c
  printf "fetch: median wall time: ostrel %.1f ms (%.1f us/request), curl %.1f ms (%.1f us/request)\n", o / 1e6, o / 1e3 / n, c / 1e6, c / 1e3 / n
  printf "fetch: ratio ostrel/curl = %.2f  (goal: ratio <= %s) %s\n", r, goal, (r <= goal ? "OK" : "ABOVE GOAL")
}'
# Round by round: each ostrel run against the curl run right after it.
for ((r = 0; r < repetitions; ++r)); do echo $((ostrel_ns[r])) $((curl_ns[r])); done | awk '{ print $1 / $2 }' | sort -g |
  awk -v goal="$goal" '{ v[NR] = $1 } END {
    printf "fetch: ratio per round ostrel/curl: %.2f / %.2f / %.2f (min/median/max of %d rounds) (goal: at most %s)\n", v[1], v[int((NR + 1) / 2)], v[NR], NR, goal }'
