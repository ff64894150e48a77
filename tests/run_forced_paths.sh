#!/usr/bin/env bash
# Runs the whole-program tests once per generator path, each path forced
# through MKPAD_GENERATOR_PATH, so that every path the build ships makes the
# pads of mkpad and the checks of padcheck, not only the fastest one.
#
# usage: tests/run_forced_paths.sh BUILD_DIR [PATH...]
#
# BUILD_DIR is a configured and built tree with the tests (MKPAD_BUILD_TESTS);
# the paths are all that the generator has (tests/pad_paths --names) unless
# named.
# Prints one line per path: "run" with CTest's counts of tests passed and
# skipped, or "skipped: <reason>", the reason being mkpad's own when it
# refuses a path this build or processor lacks; then the ctest output of
# every path that failed. Exits 1 when any run failed.
set -u

if [[ $# -lt 1 || ! -x "$1/mkpad" ]]; then
  echo "usage: $0 BUILD_DIR [PATH...] (BUILD_DIR: a built tree holding mkpad)" >&2
  exit 2
fi
build=$(realpath "$1")
shift
paths=("$@")
[[ ${#paths[@]} -ne 0 ]] || read -ra paths <<<"$("$build/tests/pad_paths" --names)"
# The tests labelled "per-path": the whole-program tests, and the check
# that the variable reached the dispatcher of the unit-test program.

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=()

for path in "${paths[@]}"; do
  probe="$scratch/probe-$path"
  mkdir "$probe"
  (cd "$probe" && MKPAD_GENERATOR_PATH=$path "$build/mkpad" 1 >out 2>err)
  probe_rc=$?
  refusal=$(cat "$probe/err")
  if [[ $probe_rc -ne 0 ]]; then
    case $refusal in
      "MKPAD_GENERATOR_PATH=$path: not built into this program" | \
        "MKPAD_GENERATOR_PATH=$path: this processor lacks "*)
        echo "$path: skipped: ${refusal#"MKPAD_GENERATOR_PATH=$path: "}"
        ;;
      *)
        echo "$path: FAILED to start (exit code $probe_rc): $refusal"
        failed+=("$path")
        ;;
    esac
    continue
  fi
  started=$SECONDS
  if MKPAD_GENERATOR_PATH=$path ctest --test-dir "$build" -L '^per-path$' \
    -j "$(nproc)" --no-tests=error --output-on-failure >"$scratch/$path.log" 2>&1; then
    summary=$(grep -m1 'tests passed' "$scratch/$path.log")
    summary+=", $(grep -c ' (Skipped)$' "$scratch/$path.log") skipped"
    echo "$path: run: $summary ($((SECONDS - started)) s)"
  else
    echo "$path: run: FAILED ($((SECONDS - started)) s)"
    failed+=("$path")
  fi
done

for path in "${failed[@]}"; do
  [[ -f "$scratch/$path.log" ]] || continue
  echo
  echo "== ctest output with MKPAD_GENERATOR_PATH=$path"
  cat "$scratch/$path.log"
done
if [[ ${#failed[@]} -ne 0 ]]; then
  echo "forced generator paths failed: ${failed[*]}"
  exit 1
fi
