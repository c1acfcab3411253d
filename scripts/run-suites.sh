#!/usr/bin/env bash
# Runs the built suites named in ZUL_SUITES (ci asan tsan fuzz) one after another, each to its end,
# and fails when any failed. scripts/test.sh builds them and calls this inside one Firebird run.
# A sanitizer report of any process (a test, or a zul-appserver it started) fails its suite: the
# reports are written to files (the test presets' log_path) and shown here.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${ZUL_JOBS:-$(nproc)}
suites=${ZUL_SUITES:-ci asan tsan fuzz}
fuzz_seconds=${ZUL_FUZZ_SECONDS:-60}
failed=()

reports_of() {
  local folder=build/$1/sanitizer-reports
  if compgen -G "$folder/*" >/dev/null; then
    for f in "$folder"/*; do
      echo "---- $f"
      cat "$f"
    done
    return 1
  fi
}

# LeakSanitizer's stop-the-world tracer of this toolchain now and then crashes at a test's exit
# (a fault of the tool, not a finding: "Tracer caught signal 11"). When that is all the reports
# hold, the failed tests run again (twice at most).
only_tracer_crashes() {
  local folder=build/$1/sanitizer-reports
  compgen -G "$folder/*" >/dev/null || return 1
  ! grep -L "Tracer caught signal" "$folder"/* | grep -q . &&
    ! grep -q -E "ERROR: (Address|Leak|Thread)Sanitizer|runtime error|WARNING: ThreadSanitizer" "$folder"/*
}

ctest_suite() {
  local preset=$1
  rm -rf "build/$preset/sanitizer-reports"
  mkdir -p "build/$preset/sanitizer-reports"
  local rc=0
  ctest --preset "$preset" -j "$jobs" --timeout 900 || rc=1
  local retries=2
  while [ $rc -ne 0 ] && [ $retries -gt 0 ] && only_tracer_crashes "$preset"; do
    echo "run-suites: o rastreador do LeakSanitizer falhou (falha da ferramenta); repetindo os testes que falharam" >&2
    cat "build/$preset/sanitizer-reports"/*
    rm -f "build/$preset/sanitizer-reports"/*
    rc=0
    retries=$((retries - 1))
    ctest --preset "$preset" -j "$jobs" --timeout 900 --rerun-failed || rc=1
  done
  if ! reports_of "$preset"; then
    echo "run-suites: relatórios do sanitizador em $preset (acima)" >&2
    rc=1
  fi
  return $rc
}

# One target: its corpus (seeds and past crashes) replayed, then new inputs for the budget. New
# inputs go to a scratch folder; a crash leaves its input in build/fuzz/artifacts.
fuzz_one() {
  local bin=$1 seconds=$2
  local name
  name=$(basename "$bin")
  local scratch
  scratch=$(mktemp -d)
  mkdir -p build/fuzz/artifacts
  local log=build/fuzz/artifacts/$name.log
  local rc=0
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/artifacts/$name-" "$scratch" "tests/fuzz/corpus/$name" >"$log" 2>&1 || rc=$?
  rm -rf "$scratch"
  if [ $rc -ne 0 ]; then
    cat "$log"
    echo "run-suites: $name falhou; a entrada está em build/fuzz/artifacts/$name-*;" \
      "depois de corrigida a falha, junte-a a tests/fuzz/corpus/$name/ como caso de regressão" >&2
    return 1
  fi
  echo "run-suites: $name: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') entradas em ${seconds} s"
}

fuzz_suite() {
  local targets=(build/fuzz/bin/fuzz_*)
  [ -x "${targets[0]}" ] || { echo "run-suites: nenhum alvo de fuzzing em build/fuzz/bin" >&2; return 1; }
  rm -f build/fuzz/artifacts/*
  export -f fuzz_one
  printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$1" "$2"' _ {} "$fuzz_seconds"
}

for suite in $suites; do
  start=$SECONDS
  echo "==== $suite"
  case $suite in
    ci) ctest --preset ci -j "$jobs" --timeout 600 ;;
    asan | tsan) ctest_suite "$suite" ;;
    fuzz) fuzz_suite ;;
    *) echo "run-suites: suíte desconhecida $suite" >&2; false ;;
  esac
  rc=$?
  echo "==== $suite: $([ $rc -eq 0 ] && echo ok || echo FALHOU) em $((SECONDS - start)) s"
  [ $rc -eq 0 ] || failed+=("$suite")
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "run-suites: falharam: ${failed[*]}" >&2
  exit 1
fi
