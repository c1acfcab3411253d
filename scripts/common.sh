# Shared by the scripts (sourced, not run): the jobs limit and the display check.

# The number of build and test jobs: -j N / --jobs N / --jobs=N taken off the front of the
# arguments (zul_args holds the rest), else ZUL_JOBS, else the processor count.
zul_parse_jobs() {
  zul_jobs=${ZUL_JOBS:-$(nproc)}
  zul_args=()
  while [ $# -gt 0 ]; do
    case "$1" in
      -j|--jobs) zul_jobs=${2:-}; shift 2 || shift ;;
      -j*) zul_jobs=${1#-j}; shift ;;
      --jobs=*) zul_jobs=${1#--jobs=}; shift ;;
      *) zul_args+=("$1"); shift ;;
    esac
  done
  if ! [[ "$zul_jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "$(basename "$0"): número de tarefas inválido: \"$zul_jobs\" (use -j N, N de 1 em diante)" >&2
    exit 2
  fi
}

# True when the host can open a window here: a display for the platform Qt will use.
zul_has_display() {
  local platform=${QT_QPA_PLATFORM:-}
  case "$platform" in
    "") [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] ;;
    xcb*) [ -n "${DISPLAY:-}" ] ;;
    wayland*) [ -n "${WAYLAND_DISPLAY:-}" ] ;;
    *) true ;;
  esac
}

# The run wants a picture (--screenshot FILE or --screenshot=FILE among the arguments).
zul_wants_screenshot() {
  local arg
  for arg in "$@"; do
    case "$arg" in --screenshot|--screenshot=*) return 0 ;; esac
  done
  return 1
}
