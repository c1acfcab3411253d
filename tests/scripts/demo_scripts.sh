#!/usr/bin/env bash
# The scripts refuse what they cannot do before they create or start anything, and say why in
# Portuguese: no display for the demo, a bad jobs limit.
# Usage: demo_scripts.sh BIN_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

# expect NAME EXIT_CODE TEXT COMMAND...: the command ends with EXIT_CODE and prints TEXT.
expect() {
  local name=$1 code=$2 text=$3
  shift 3
  local out rc
  out=$("$@" 2>&1)
  rc=$?
  if [ "$rc" -ne "$code" ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL: $name: exit $rc (expected $code), output:"
    echo "$out" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "PASS: $name"
    passes=$((passes + 1))
  fi
}

nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_DATA_HOME="$work/data")

expect "run-demo without a display" 1 "run-demo: não há tela" \
  "${nodisplay[@]}" bash "$here/scripts/run-demo.sh" "$bin"
if [ -e "$work/data/zul02400" ] && [ -n "$(ls -A "$work/data/zul02400")" ]; then
  echo "FAIL: run-demo without a display created $(ls -A "$work/data/zul02400")"
  failures=$((failures + 1))
else
  passes=$((passes + 1))
fi
if pgrep -f "$bin/zul-appserver --database $work/" >/dev/null; then
  echo "FAIL: run-demo without a display started a server"
  failures=$((failures + 1))
else
  passes=$((passes + 1))
fi
expect "run-demo without its folder" 2 "uso: " bash "$here/scripts/run-demo.sh" "$work/none"

# The shared checks of demo.sh and test.sh, sourced: running those scripts here would build,
# install or run the suite when a check is broken.
checks() { bash -c ". '$here/scripts/common.sh'; $1" zul-script "${@:2}"; }
expect "no display for the default platform" 1 "sem tela" \
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM bash -c ". '$here/scripts/common.sh'; zul_has_display || { echo sem tela; exit 1; }"
expect "xcb needs DISPLAY" 1 "sem tela" \
  env -u DISPLAY WAYLAND_DISPLAY=wayland-0 QT_QPA_PLATFORM=xcb bash -c ". '$here/scripts/common.sh'; zul_has_display || { echo sem tela; exit 1; }"
expect "offscreen needs none" 0 "com tela" \
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen bash -c ". '$here/scripts/common.sh'; zul_has_display && echo com tela"
expect "jobs from -j, the rest kept" 0 "3|--screenshot a.png" \
  checks 'zul_parse_jobs "$@"; echo "$zul_jobs|${zul_args[*]}"' -j 3 --screenshot a.png
expect "jobs from --jobs=N" 0 "5|" checks 'zul_parse_jobs "$@"; echo "$zul_jobs|${zul_args[*]-}"' --jobs=5
expect "jobs from ZUL_JOBS" 0 "2|" env ZUL_JOBS=2 bash -c ". '$here/scripts/common.sh'; zul_parse_jobs; echo \"\$zul_jobs|\""
expect "bad jobs limit" 2 "número de tarefas inválido: \"x\"" checks 'zul_parse_jobs "$@"' -j x
expect "zero jobs" 2 "número de tarefas inválido: \"0\"" checks 'zul_parse_jobs "$@"' --jobs=0
expect "a screenshot run is seen" 0 "imagem" checks 'zul_wants_screenshot "$@" && echo imagem' --branch 1 --screenshot=a.png

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
