# shellcheck shell=bash
# Shared by the end-to-end scripts (bash). A script sources this first, sets
# $program (the program under test), defines its cases and ends with
# run_cases, which runs each case in a scratch folder of its own and prints
# one line per case and the closing "N passed, M failed, K skipped".
#
# Cases are the functions named case_*, plus those a script adds with
# add_case NAME FUNCTION [ARG...] (one function over the rows of a table).
#
# Running one case: MKPAD_CASE=NAME script ..., or --case NAME as the script's
# first two arguments; NAME as printed (with or without the "case_").
# A failed case's scratch folder is kept and its path printed; those of
# passing and skipped cases are removed.
#
# In a case: fail MESSAGE marks it failed, skip REASON marks it skipped, and
# run ARG... runs $program through launch (by default directly; the Wine
# script starts it through Wine), leaving rc, out (exact bytes) and err
# (trailing line ends dropped), and the files out and err.

if [[ ${1:-} == --case ]]; then
  MKPAD_CASE=${2:?--case needs a case name}
  shift 2
fi

# shellcheck disable=SC2034  # for the scripts that source this
crlf=$'\r\n' rc=0 out="" err=""
case_names=()
case_commands=()

fail() {
  echo "  FAIL: $*"
  case_failed=1
}

skip() {
  echo "  skipped: $*"
  case_skipped=1
}

expect_eq() {  # what expected actual
  [[ "$2" == "$3" ]] || fail "$1: expected [$2], got [$3]"
}

# expect_file WHAT EXPECTED FILE: FILE holds exactly the bytes of EXPECTED.
expect_file() {
  printf '%s' "$2" >"$3.expected"
  if ! cmp -s "$3.expected" "$3"; then
    local actual=missing
    [[ -f "$3" ]] && read_file actual "$3" && printf -v actual '%q' "$actual"
    fail "$1: expected $(printf '%q' "$2"), got $actual"
  fi
  rm -f "$3.expected"
}

# Sets the variable named $1 to the bytes of file $2, trailing line ends
# included.
read_file() {
  local text
  text=$(cat "$2"; echo x)
  printf -v "$1" '%s' "${text%x}"
}

launch() { "$@"; }

# shellcheck disable=SC2034,SC2154  # program comes from the script
run() {
  launch "$program" "$@" >out 2>err
  rc=$?
  read_file out out
  err=$(cat err)
}

add_case() {  # name function [arg...]
  case_names+=("$1")
  shift
  local command
  printf -v command '%q ' "$@"
  case_commands+=("$command")
}

# Runs one case in the current folder; exits 0 (passed), 1 (failed) or 77
# (skipped).
run_one_case() {  # command
  case_failed=0
  case_skipped=0
  eval "$1"
  exit $((case_failed ? 1 : case_skipped ? 77 : 0))
}

run_cases() {
  local name
  for name in $(declare -F | awk '{print $3}' | grep '^case_'); do
    add_case "${name#case_}" "$name"
  done
  local scratch_root index folder passed=0 failed=0 skipped=0 ran=0
  scratch_root=$(mktemp -d "${TMPDIR:-/tmp}/$(basename "$0" .sh).XXXXXX")
  for index in "${!case_names[@]}"; do
    name=${case_names[index]}
    [[ -z "${MKPAD_CASE:-}" || $name == "${MKPAD_CASE#case_}" ]] || continue
    ran=$((ran + 1))
    folder=$scratch_root/$((index + 1))
    mkdir -p "$folder"
    (cd "$folder" && run_one_case "${case_commands[index]}")
    case $? in
      0) echo "ok   $name"; passed=$((passed + 1)) ;;
      77) echo "skip $name"; skipped=$((skipped + 1)) ;;
      *)
        echo "FAIL $name (scratch folder kept: $folder)"
        failed=$((failed + 1))
        continue
        ;;
    esac
    rm -rf "$folder"
  done
  rmdir "$scratch_root" 2>/dev/null
  if [[ -n "${MKPAD_CASE:-}" && $ran -eq 0 ]]; then
    echo "no case named ${MKPAD_CASE}" >&2
    return 2
  fi
  echo "$passed passed, $failed failed, $skipped skipped"
  [[ $failed -eq 0 ]]
}
