#!/usr/bin/env bash
# Installs the Debian packages named as arguments that are not installed yet.
# A name such as wine32:i386 adds that architecture to dpkg first.
set -euo pipefail
missing=()
architectures=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
echo "installing: ${missing[*]}" >&2
for package in "${missing[@]}"; do
  [[ $package != *:* ]] && continue
  architecture=${package#*:}
  { dpkg --print-architecture; dpkg --print-foreign-architectures; } |
    grep -qx "$architecture" || architectures+=("$architecture")
done
for architecture in "${architectures[@]}"; do
  $sudo dpkg --add-architecture "$architecture"
done
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
