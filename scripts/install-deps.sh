#!/usr/bin/env bash
# Installs the Debian packages of deps/debian-packages.txt that are missing.
# Usage: scripts/install-deps.sh [group...]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(build)

wanted=()
while read -r group pkg _; do
  [[ -z "${group}" || "${group}" == \#* ]] && continue
  for g in "${groups[@]}"; do
    [ "$g" = "$group" ] && wanted+=("$pkg")
  done
done < "$here/deps/debian-packages.txt"

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  apt=(apt-get)
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  apt=(sudo apt-get)
elif command -v sudo >/dev/null 2>&1; then
  echo "install-deps: estes pacotes faltam e precisam de root: ${missing[*]}" >&2
  apt=(sudo apt-get)
else
  echo "install-deps: pacotes que faltam: ${missing[*]}" >&2
  echo "install-deps: rode como root ou instale o sudo, e tente de novo" >&2
  exit 1
fi

echo "install-deps: instalando ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! "${apt[@]}" install -y --no-install-recommends "${missing[@]}"; then
  "${apt[@]}" update
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
fi
