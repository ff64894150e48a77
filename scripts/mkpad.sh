#!/usr/bin/env bash
# Builds mkpad (installing the build tools if they are missing) and runs it in
# the current folder: scripts/mkpad.sh [SIZE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install_packages.sh" g++ cmake make >&2
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target mkpad -j"$(nproc)" >/dev/null
exec "$root/build/mkpad" "$@"
