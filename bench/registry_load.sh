#!/usr/bin/env bash
# Load test of lumvarra-registry on loopback, each figure against its anchor
# measured in the same run on the same machine.
#
#   bench/registry_load.sh [REGISTRY_BINARY]
#
# Starts its own nginx (a fixed reply), its own redis-server (append-only
# file synced on every write) and the registry on free loopback ports, then:
#   anchor  nginx answering a fixed reply, kept-open connections (wrk)
#   anchor  redis-server --appendfsync always doing SADD (redis-benchmark)
#   SQLite store:            registrations of new titles, then title checks
#   --store redis://:        the same two against that Redis, and checks of
#                            titles nobody registered (each one asks Redis),
#                            also per CPU-second of the front end and of
#                            Redis apart
#   two front ends, one Redis: the same two, half the connections on each
# and prints requests per second and the 99th percentile latency of each, with
# the ratio to its anchor and the target it is held to. Checks are sent over
# kept-open connections; registrations are of titles never seen before.
# Environment: SLICES (default 5) and SLICE seconds (default 2) per figure,
# SADD_REQUESTS per anchor slice (default 15000), CONNECTIONS (default 64),
# THREADS (wrk threads and registry event loops, default 2).
set -euo pipefail

binary=${1:-build/bin/lumvarra-registry}
slices=${SLICES:-5}
slice=${SLICE:-2}
sadd_requests=${SADD_REQUESTS:-15000}
connections=${CONNECTIONS:-64}
threads=${THREADS:-2}

for tool in wrk nginx redis-server redis-benchmark redis-cli curl; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (Debian packages wrk nginx-light redis-server redis-tools curl)" >&2; exit 1; }
done
[ -x "$binary" ] || { echo "no registry binary at $binary" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

wait_for_line() {  # file
  for _ in $(seq 100); do grep -q '^LISTENING' "$1" 2>/dev/null && return 0; sleep 0.05; done
  return 1
}

# --- anchors' servers --------------------------------------------------------
nginx_port=$(free_port)
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes $threads;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 1000000;
  client_body_temp_path $work/nginx; proxy_temp_path $work/nginx; fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx; scgi_temp_path $work/nginx;
  server {
    listen 127.0.0.1:$nginx_port;
    location / { default_type "text/plain; charset=utf-8"; return 200 "存在"; }
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' 2>"$work/nginx/stderr" &
nginx_pid=$!
pids+=($nginx_pid)

redis_port=$(free_port)
mkdir -p "$work/redis"
redis-server --port "$redis_port" --bind 127.0.0.1 --dir "$work/redis" --appendonly yes --appendfsync always \
  --save "" --daemonize no --logfile "$work/redis/redis.log" &
redis_pid=$!
pids+=($redis_pid)
for _ in $(seq 100); do redis-cli -p "$redis_port" ping >/dev/null 2>&1 && break; sleep 0.05; done

started=
start_registry() {  # name, store arguments...; sets started to its port
  local name=$1; shift
  "$binary" --listen 127.0.0.1:0 --threads "$threads" --per-address 0 "$@" >"$work/$name.out" 2>"$work/$name.err" &
  started_pid=$!
  pids+=($started_pid)
  wait_for_line "$work/$name.out" || { echo "registry $name did not start:" >&2; cat "$work/$name.err" >&2; exit 1; }
  started=$(sed -n 's/^LISTENING http=\([0-9]*\).*/\1/p' "$work/$name.out")
}

# --- request generators --------------------------------------------------------
# Every wrk thread registers keys of its own (thread number, counter): always new.
cat >"$work/register.lua" <<'LUA'
local threads = 0
function setup(thread) threads = threads + 1; thread:set("tid", threads + 100 * (tonumber(os.getenv("RUN")) or 0)) end
local n = 0
request = function()
  n = n + 1
  return wrk.format("GET", string.format("/get_article?title=%08x%024x", tid, n))
end
LUA
# Checks over the keys the first registration slice made and unknown ones
# (CHECK_BASE=200: keys nobody registers).
cat >"$work/check.lua" <<'LUA'
local threads = 0
function setup(thread) threads = threads + 1; thread:set("tid", (tonumber(os.getenv("CHECK_BASE")) or 100) + threads) end
local n = 0
request = function()
  n = n + 1
  return wrk.format("GET", string.format("/get_verification?title=%08x%024x", tid, n % 40000))
end
LUA

to_ms() {  # wrk latency text: 850.00us, 1.20ms, 1.01s
  awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) n += 0; else if (v ~ /s$/) n *= 1000; printf "%.2f", n }'
}

# wrk against one or more bases at once (connections split between them) for
# SLICE seconds; prints "RPS P99MS ERRORS". RUN numbers keep registered keys new.
echo 0 >"$work/runs"
drive() {  # script-or-path, bases...
  local what=$1; shift
  local share=$((connections / $#)) wthreads=$((threads / $# > 0 ? threads / $# : 1)) i=0 files=()
  for base in "$@"; do
    i=$((i + 1))
    local run_number=$(($(cat "$work/runs") + 1))
    echo "$run_number" >"$work/runs"
    if [ "${what#/}" != "$what" ]; then
      RUN=$run_number wrk -t"$wthreads" -c"$share" -d"${slice}s" --latency "$base$what" >"$work/wrk.$i" 2>&1 &
    else
      RUN=$run_number wrk -t"$wthreads" -c"$share" -d"${slice}s" --latency ${fresh:+-H "Connection: close"} \
        -s "$work/$what" "$base" >"$work/wrk.$i" 2>&1 &
    fi
    files+=("$work/wrk.$i")
  done
  wait
  local rps=0 p99=0 errors=""
  for f in "${files[@]}"; do
    rps=$(awk -v a="$rps" '/^Requests\/sec:/ {printf "%.0f", a + $2}' "$f")
    local p; p=$(to_ms "$(awk '$1 == "99%" {print $2}' "$f")")
    p99=$(awk -v a="$p99" -v b="$p" 'BEGIN { print (b > a ? b : a) }')
    errors+=$(grep -E 'Non-2xx|Socket errors' "$f" | tr -s ' ' | paste -sd';' - || true)
  done
  echo "$rps $p99 ${errors:-none}"
}

# The anchors' own load: nginx's fixed reply to the very requests the checks
# send (so wrk does the same work on both sides), Redis's durable SADD.
anchor_nginx() { drive check.lua "http://127.0.0.1:$nginx_port"; }
anchor_nginx_fresh() { fresh=1 drive check.lua "http://127.0.0.1:$nginx_port"; }
anchor_sadd() {
  redis-benchmark -p "$redis_port" -c "$connections" -n "$sadd_requests" -r 100000000 -t sadd --csv 2>/dev/null |
    awk -F'"' '$2 == "SADD" {printf "%.0f %s none\n", $4, $14}'
}

# CPU time (ticks) used so far by the processes given and their children.
cpu_ticks() {
  local t=0 p
  for p in "$@"; do
    for q in "$p" $(pgrep -P "$p" || true); do
      t=$((t + $(awk '{print $14 + $15}' "/proc/$q/stat" 2>/dev/null || echo 0)))
    done
  done
  echo "$t"
}

# The machine is shared, so its load changes from second to second: the anchor
# and the registry take turns, SLICES times SLICE seconds each, and each side's
# figure is the mean of its slices (p99: the median of its slices'). Beside
# the rates, the requests each side served per CPU-second of its server
# processes: a figure the other programs on the machine hardly move.
compare() {  # name, anchor function, anchor pids, registry pids, ratio target, p99 target ms, what, bases...
  local name=$1 anchor=$2 anchor_pids=$3 subject_pids=$4 ratio_target=$5 p99_target=$6; shift 6
  local a_rps=() a_p99=() r_rps=() r_p99=() errors="" rps p99 err c0 a_req=0 a_cpu=0 r_req=0 r_cpu=0 took
  for _ in $(seq "$slices"); do
    c0=$(cpu_ticks $anchor_pids); took=$(date +%s%N)
    read -r rps p99 err <<<"$($anchor)"; a_rps+=("$rps"); a_p99+=("$p99")
    took=$(( ($(date +%s%N) - took) / 1000000 ))
    a_cpu=$((a_cpu + $(cpu_ticks $anchor_pids) - c0)); a_req=$((a_req + rps * took / 1000))
    c0=$(cpu_ticks $subject_pids)
    read -r rps p99 err <<<"$(drive "$@")"; r_rps+=("$rps"); r_p99+=("$p99")
    r_cpu=$((r_cpu + $(cpu_ticks $subject_pids) - c0)); r_req=$((r_req + rps * slice))
    [ -z "${TRACE:-}" ] || echo "  slice: anchor ${a_rps[-1]}/s, registry $rps/s, registry ticks $(($(cpu_ticks $subject_pids) - c0))" >&2
    [ "$err" = none ] || errors+="$err;"
  done
  awk -v n="$name" -v ar="${a_rps[*]}" -v ap="${a_p99[*]}" -v rr="${r_rps[*]}" -v rp="${r_p99[*]}" \
      -v rt="$ratio_target" -v pt="$p99_target" -v e="${errors:-none}" -v hz="$(getconf CLK_TCK)" \
      -v areq="$a_req" -v acpu="$a_cpu" -v rreq="$r_req" -v rcpu="$r_cpu" '
    function mean(t,   a, k, s) { k = split(t, a, " "); s = 0; for (i = 1; i <= k; i++) s += a[i]; return s / k }
    function median(t,   a, k, i, j, x) { k = split(t, a, " ")
      for (i = 2; i <= k; i++) { x = a[i] + 0; for (j = i - 1; j >= 1 && a[j] + 0 > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
      return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2 }
    BEGIN {
      r = mean(rr); a = mean(ar); p = median(rp); ratio = r / a
      # Too few ticks to divide by (a process read while it was being replaced): no figure.
      ae = acpu >= 10 ? areq / (acpu / hz) : 0; re = rcpu >= 10 ? rreq / (rcpu / hz) : 0
      ok = rt == "-" ? "no target" : (ratio >= rt && p <= pt) ? "meets" : "BELOW"
      printf "%-38s %7d/s p99 %6.2f ms | anchor %7d/s p99 %6.2f ms | %4.2fx (>= %s, p99 <= %s ms: %s) | per CPU-s %7d vs %7d: %4.2fx | errors: %s\n",
        n, r, p, a, median(ap), ratio, rt, pt, ok, re, ae, (ae > 0 ? re / ae : 0), e
    }'
}

echo "lumvarra-registry: $slices slices of ${slice}s per figure, $connections connections, $threads wrk threads and registry event loops"
echo "anchors: nginx answering the same check requests with a fixed reply over kept-open connections (wrk);"
echo "         redis-server --appendfsync always doing SADD (redis-benchmark)"

start_registry sqlite --db "$work/registry.sqlite"
sqlite_port=$started
compare "SQLite: registrations of new titles" anchor_sadd "$redis_pid" "$started_pid" 0.5 20 register.lua "http://127.0.0.1:$sqlite_port"
compare "SQLite: title checks, kept-open" anchor_nginx "$nginx_pid" "$started_pid" 0.6 5 check.lua "http://127.0.0.1:$sqlite_port"
# As installations send them: a new connection for every request.
fresh=1 compare "SQLite: title checks, new connection each" anchor_nginx_fresh "$nginx_pid" "$started_pid" - - \
  check.lua "http://127.0.0.1:$sqlite_port"

start_registry redis-a --store "redis://127.0.0.1:$redis_port"
redis_a=$started
redis_a_pid=$started_pid
compare "Redis: registrations of new titles" anchor_sadd "$redis_pid" "$started_pid $redis_pid" 0.5 20 register.lua "http://127.0.0.1:$redis_a"
# The Redis registrations above made keys of their own; register half of the
# keys the checks ask for (the SQLite store's first slice left about as many),
# so that these checks, like the SQLite ones, meet known and unknown titles.
awk 'BEGIN { for (t = 101; t <= 102; t++) for (n = 0; n < 20000; n++) printf "SET lumvarra:title:%08x%024x seeded NX\r\n", t, n }' |
  redis-cli -p "$redis_port" --pipe >/dev/null
compare "Redis: title checks, kept-open" anchor_nginx "$nginx_pid" "$started_pid $redis_pid" 0.6 5 check.lua "http://127.0.0.1:$redis_a"
# Every check asks Redis: titles nobody registered (a front end remembers only
# titles known to exist).
CHECK_BASE=200 compare "Redis: checks of unregistered titles" anchor_nginx "$nginx_pid" "$started_pid $redis_pid" 0.6 5 \
  check.lua "http://127.0.0.1:$redis_a"
# The same again, counting the CPU of the front end alone, then of Redis alone:
# what each tier of a deployment needs per check.
CHECK_BASE=200 compare "Redis: unregistered, front end's CPU" anchor_nginx "$nginx_pid" "$started_pid" - - \
  check.lua "http://127.0.0.1:$redis_a"
CHECK_BASE=200 compare "Redis: unregistered, Redis's CPU" anchor_nginx "$nginx_pid" "$redis_pid" - - \
  check.lua "http://127.0.0.1:$redis_a"

start_registry redis-b --store "redis://127.0.0.1:$redis_port"
redis_b=$started
compare "Redis, two front ends: registrations" anchor_sadd "$redis_pid" "$redis_a_pid $started_pid $redis_pid" 0.5 20 \
  register.lua "http://127.0.0.1:$redis_a" "http://127.0.0.1:$redis_b"
compare "Redis, two front ends: title checks" anchor_nginx "$nginx_pid" "$redis_a_pid $started_pid $redis_pid" 0.6 5 \
  check.lua "http://127.0.0.1:$redis_a" "http://127.0.0.1:$redis_b"
CHECK_BASE=200 compare "Redis, two front ends: unregistered" anchor_nginx "$nginx_pid" "$redis_a_pid $started_pid $redis_pid" 0.6 5 \
  check.lua "http://127.0.0.1:$redis_a" "http://127.0.0.1:$redis_b"

# The registrations were kept, and the two front ends share them.
key=$(printf '%08x%024x' 101 2)
[ "$(curl -s "http://127.0.0.1:$sqlite_port/get_verification?title=$key")" = "存在" ] ||
  { echo "sanity check failed: SQLite lost a registration" >&2; exit 1; }
key=$(printf '%032x' 123456789)
curl -s "http://127.0.0.1:$redis_a/get_article?title=$key" >/dev/null
[ "$(curl -s "http://127.0.0.1:$redis_b/get_verification?title=$key")" = "存在" ] ||
  { echo "sanity check failed: a registration through one front end is not seen by the other" >&2; exit 1; }
