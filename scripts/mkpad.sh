#!/usr/bin/env bash
# Builds mkpad, padcheck and padfill in build/ (installing the build tools if
# they are missing) and runs mkpad in the current folder:
# scripts/mkpad.sh [SIZE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install_packages.sh" g++ cmake make >&2
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target mkpad padcheck padfill -j"$(nproc)" >/dev/null
exec "$root/build/mkpad" "$@"
