#!/usr/bin/env bash
# Builds the release preset and runs every benchmark as N separate processes (default 10; the
# database lookups at most 3, the soak once), then prints one table: each figure's min / median /
# max over the runs and its target, the median marked met or missed.
# Usage: bench/run-all.sh [N]    (ZUL_JOBS limits the build jobs; ZUL_BENCH_ONLY="a b" picks benchmarks)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "run-all: N deve ser um número inteiro positivo" >&2; exit 2; }
jobs=${ZUL_JOBS:-$(nproc)}

scripts/install-deps.sh build
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" >/dev/null
bin=build/release/bin

# Each benchmark with the arguments of a run and how many runs it gets (the soak, ten minutes by
# default, runs one minute once here).
declare -A args=([db_lookup]=100000 [bench_server]=5 [bench_soak]=60)
declare -A most=([db_lookup]=3 [bench_soak]=1)
benches=()
for b in "$bin"/bench_* "$bin"/db_lookup; do
  [ -x "$b" ] && benches+=("$(basename "$b")")
done
[ -n "${ZUL_BENCH_ONLY:-}" ] && read -r -a benches <<<"$ZUL_BENCH_ONLY"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for b in "${benches[@]}"; do
  n=$runs
  [ -n "${most[$b]:-}" ] && [ "${most[$b]}" -lt "$n" ] && n=${most[$b]}
  for i in $(seq 1 "$n"); do
    printf 'run-all: %s, execução %d de %d\n' "$b" "$i" "$n" >&2
        if ! QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bin/$b" ${args[$b]:-} >"$out/$b.$i.log" 2>&1; then
      echo "run-all: $b falhou na execução $i:" >&2
      tail -n 20 "$out/$b.$i.log" >&2
      exit 1
    fi
    grep '^RESULT ' "$out/$b.$i.log" | sed "s/^RESULT /$b /" >>"$out/results"
  done
done

[ -s "$out/results" ] || { echo "run-all: nenhum resultado" >&2; exit 1; }
missed=0
printf '%-16s %-44s %10s %10s %10s  %-8s %s\n' benchmark figure min median max target verdict
sort -k1,1 -k2,2 -k3,3g "$out/results" | awk '
  function flush() {
    if (key == "") return
    n = c
    med = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    verdict = "-"
    if (op == ">=") verdict = (med >= target) ? "met" : "MISSED"
    if (op == "<=") verdict = (med <= target) ? "met" : "MISSED"
    t = (op == "-") ? "-" : op " " target
    printf "%-16s %-44s %10.4g %10.4g %10.4g  %-8s %s (%d runs)\n", bench, name, v[1], med, v[n], t, verdict, n
    if (verdict == "MISSED") missed++
    delete v
  }
  { k = $1 " " $2
    if (k != key) { flush(); key = k; bench = $1; name = $2; op = $4; target = $5; c = 0 }
    v[++c] = $3 }
  END { flush(); exit missed > 0 ? 3 : 0 }' || missed=$?
if [ "$missed" -eq 3 ]; then
  echo "run-all: há metas não atingidas (MISSED)"
fi
