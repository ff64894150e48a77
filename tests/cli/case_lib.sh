# Shared by the end-to-end scripts: each defines functions named case_*, sets
# $mkpad, and ends with run_cases, which runs every case in a scratch folder
# of its own and prints one line per case and a closing count.
#
# In a case: fail MESSAGE marks it failed, skip REASON marks it skipped, and
# run ARGS... runs mkpad, leaving rc, out (exact bytes) and err.

crlf=$'\r\n'
rc=0 out="" err=""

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

# Sets the variable named $1 to the bytes of file $2, trailing line ends
# included.
read_file() {
  local text
  text=$(cat "$2"; echo x)
  printf -v "$1" '%s' "${text%x}"
}

run() {
  "$mkpad" "$@" >out 2>err
  rc=$?
  read_file out out
  err=$(cat err)
}

run_cases() {
  local scratch_root name passed=0 failed=0 skipped=0
  scratch_root=$(mktemp -d)
  for name in $(declare -F | awk '{print $3}' | grep '^case_'); do
    mkdir -p "$scratch_root/$name"
    (
      cd "$scratch_root/$name" || exit 1
      case_failed=0
      case_skipped=0
      "$name"
      exit $((case_failed ? 1 : case_skipped ? 77 : 0))
    )
    case $? in
      0) echo "ok   ${name#case_}"; passed=$((passed + 1)) ;;
      77) echo "skip ${name#case_}"; skipped=$((skipped + 1)) ;;
      *) echo "FAIL ${name#case_}"; failed=$((failed + 1)) ;;
    esac
  done
  rm -rf "$scratch_root"
  echo "$passed passed, $failed failed, $skipped skipped"
  [[ $failed -eq 0 ]]
}
