#!/usr/bin/env bash
# Load test of lumvarra-registry on loopback with wrk, for a bounded time.
#
#   bench/registry_load.sh [REGISTRY_BINARY]
#
# Starts the registry on a free loopback port with a fresh database, registers
# keys for two seconds (every even key of 0..19,999 as far as it gets; the
# rate is reported), then runs, DURATION seconds each:
#   baseline  GET /health (the server's own floor: no database work)
#   checks    GET /get_verification over keep-alive connections, on keys
#             0..19,999 in turn
#   checks    the same with a new connection per request, as installations
#             send them, against the baseline with a new connection each
# and prints requests per second and the 99th percentile latency of each, with
# the checks as a ratio of their baseline. Environment: DURATION (default 10),
# CONNECTIONS (default 64), THREADS (default 2), WORKERS (registry worker
# threads, default 64).
set -euo pipefail

binary=${1:-build/bin/lumvarra-registry}
duration=${DURATION:-10}
connections=${CONNECTIONS:-64}
threads=${THREADS:-2}
workers=${WORKERS:-64}

command -v wrk >/dev/null || { echo "wrk is not installed (Debian package wrk)" >&2; exit 1; }
[ -x "$binary" ] || { echo "no registry binary at $binary" >&2; exit 1; }

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$binary" --listen 127.0.0.1:0 --db "$work/registry.sqlite" --workers "$workers" >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 50); do
  grep -q '^LISTENING' "$work/out" 2>/dev/null && break
  sleep 0.1
done
port=$(sed -n 's/^LISTENING http=\([0-9]*\).*/\1/p' "$work/out")
[ -n "$port" ] || { echo "registry did not start:" >&2; cat "$work/err" >&2; exit 1; }
base="http://127.0.0.1:$port"

# Keys k = md5-shaped hex of 0..19999; the even ones are registered.
cat >"$work/keys.lua" <<'LUA'
local n = 0
function key(i) return string.format("%032x", i) end
request = function()
  n = n + 1
  return wrk.format("GET", "/get_verification?title=" .. key(n % 20000))
end
LUA
cat >"$work/register.lua" <<'LUA'
local i = -2
request = function()
  i = i + 2
  return wrk.format("GET", "/get_article?title=" .. string.format("%032x", i % 20000))
end
LUA
writes=$(wrk -t1 -c4 -d2s -s "$work/register.lua" "$base" | awk '/^Requests\/sec:/ {print $2}')

run() {  # name, extra wrk arguments...
  local name=$1; shift
  local report
  report=$(wrk -t"$threads" -c"$connections" -d"${duration}s" --latency "$@")
  local rps p99 errors
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$report")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$report")
  errors=$(grep -E 'Non-2xx|Socket errors' <<<"$report" | tr -s ' ' | paste -sd';' - || true)
  printf '%-34s %12s req/s   p99 %8s   %s\n' "$name" "$rps" "$p99" "$errors" >&2
  echo "$rps"
}

echo "lumvarra-registry on $base: ${duration}s per run, $connections connections, $threads wrk threads, $workers workers" >&2
printf '%-34s %12s req/s   (each committed with synchronous=FULL)\n' "registrations, 4 connections" "$writes" >&2
baseline=$(run "baseline GET /health" "$base/health")
checks=$(run "checks, keep-alive" -s "$work/keys.lua" "$base")
fresh_baseline=$(run "baseline, new connection each" -H "Connection: close" "$base/health")
fresh=$(run "checks, new connection each" -H "Connection: close" -s "$work/keys.lua" "$base")
awk -v b="$baseline" -v c="$checks" -v fb="$fresh_baseline" -v f="$fresh" 'BEGIN {
  printf "checks/baseline: keep-alive %.2f, new connection each %.2f\n", c / b, f / fb
}' >&2
registered=$(curl -s "$base/get_verification?title=$(printf '%032x' 2)" || true)
[ "$registered" = "存在" ] || { echo "sanity check failed: key 2 not registered" >&2; exit 1; }
