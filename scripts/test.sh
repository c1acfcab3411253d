#!/usr/bin/env bash
# The whole test suite on a fresh machine: installs what is missing, configures and builds, then
# checks the sources' formatting and runs (scripts/run-suites.sh)
#   1. the suite (preset ci);
#   2. the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer (preset asan, clang);
#   3. the server, connection and database tests under ThreadSanitizer (preset tsan);
#   4. each fuzz target for ZUL_FUZZ_SECONDS seconds (preset fuzz: clang, libFuzzer, ASan, UBSan).
# A Firebird server is installed and started once for all of them (scripts/with-firebird.sh) so
# that the database and server tests run on both engines. ZUL_SUITES names the steps to run
# (default: "ci asan tsan fuzz").
# Usage: scripts/test.sh [-j N]   (jobs: -j N, else ZUL_JOBS, else the processor count)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
zul_parse_jobs "$@"
if [ ${#zul_args[@]} -gt 0 ]; then
  echo "test: argumento não reconhecido: ${zul_args[0]} (uso: scripts/test.sh [-j N])" >&2
  exit 2
fi
export ZUL_JOBS=$zul_jobs
export ZUL_SUITES=${ZUL_SUITES:-ci asan tsan fuzz}

groups=(build)
[[ " $ZUL_SUITES " == *" asan "* || " $ZUL_SUITES " == *" fuzz "* ]] && groups+=(sanitizers)
scripts/install-deps.sh "${groups[@]}"
# The sources follow .clang-format (scripts/check-format.sh --fix formats them).
scripts/check-format.sh
for preset in $ZUL_SUITES; do
  start=$SECONDS
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$ZUL_JOBS"
  echo "test: compilação $preset em $((SECONDS - start)) s"
done

if [ -x scripts/with-firebird.sh ] && [ "${ZUL_NO_FIREBIRD:-0}" != 1 ]; then
  # The Firebird script itself: a run killed before its cleanup must not wedge the next one. It
  # starts servers of its own, so it runs before the suites' run, and only where no server is
  # named by the caller.
  if [ -z "${ZUL_FB_DATABASE:-}" ]; then
    tests/scripts/tst_with_firebird.sh
  fi
  scripts/with-firebird.sh scripts/run-suites.sh
else
  scripts/run-suites.sh
fi
