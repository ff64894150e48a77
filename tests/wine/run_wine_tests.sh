#!/usr/bin/env bash
# Checks one Windows build of mkpad: what kind of executable it is and which
# DLLs it needs, then how mkpad.exe behaves end to end under Wine. Builds
# nothing: it is handed what a build made.
#
# usage: run_wine_tests.sh (--win64 | --win32) MKPAD_EXE
#            [--padcheck-exe EXE] [--helpers DIR] [--padcheck LINUX_PADCHECK]
#
#   --win64           an x86-64 mkpad.exe (PE32+), run under 64-bit Wine
#   --win32           an i686 mkpad.exe (PE32), run under 32-bit Wine in a
#                     32-bit prefix. A kernel without 32-bit support runs it
#                     when started by scripts/qemu_i386.sh run, under qemu.
#   --padcheck-exe    padcheck.exe of the same build; by default the one
#                     beside mkpad.exe, if there
#   --helpers         where hold_file.exe, console_modes.exe and
#                     platform_checks.exe are (by default tests/wine beside
#                     mkpad.exe)
#   --padcheck        a Linux padcheck that proves "pad.txt" is a whole pad;
#                     without it that check is skipped and says so
#
# Prints one line per case and "N passed, M failed" at the end; exits 1 when
# any case failed, 2 when it cannot run at all.
set -u

die() {
  echo "run_wine_tests.sh: $*" >&2
  exit 2
}

absolute() { [[ -z "$1" ]] || echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }

build='' mkpad_exe='' padcheck_exe='' helpers='' padcheck=''
while (($#)); do
  [[ $# -ge 2 ]] || die "$1 needs a value"
  case $1 in
    --win64 | --win32)
      [[ -z "$build" ]] || die "one build at a time: --win64 or --win32"
      build=${1#--}
      mkpad_exe=$2
      ;;
    --padcheck-exe) padcheck_exe=$2 ;;
    --helpers) helpers=$2 ;;
    --padcheck) padcheck=$2 ;;
    *) die "unknown option $1" ;;
  esac
  shift 2
done
[[ -n "$build" ]] || die "--win64 MKPAD_EXE or --win32 MKPAD_EXE is required"
for file in "$mkpad_exe" "$padcheck_exe" "$padcheck"; do
  [[ -z "$file" || -f "$file" ]] || die "no such file: $file"
done
mkpad_exe=$(absolute "$mkpad_exe")
if [[ -z "$padcheck_exe" && -f "$(dirname "$mkpad_exe")/padcheck.exe" ]]; then
  padcheck_exe=$(dirname "$mkpad_exe")/padcheck.exe
fi
padcheck_exe=$(absolute "$padcheck_exe")
helpers=$(cd "${helpers:-$(dirname "$mkpad_exe")/tests/wine}" 2>/dev/null && pwd) ||
  die "no helper folder; pass --helpers DIR"
padcheck=$(absolute "$padcheck")

if [[ $build == win64 ]]; then
  pe_kind=pei-x86-64
  objdump=x86_64-w64-mingw32-objdump
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
  [[ -x "$wine" ]] || die "no 64-bit Wine loader (package wine64)"
  export WINEARCH=win64
else
  pe_kind=pei-i386
  objdump=i686-w64-mingw32-objdump
  wine=/usr/lib/wine/wine
  wineserver=/usr/lib/wine/wineserver32
  [[ -x "$wine" ]] || die "no 32-bit Wine loader (package wine32:i386)"
  export WINEARCH=win32
fi
[[ -x "$wineserver" ]] || die "no wineserver"

passed=0
failed=0
case_name=
case_problems=()

# begin NAME: a case, run in a fresh scratch folder of its own.
begin() {
  case_name=$1
  case_problems=()
  case_number=$((${case_number:-0} + 1))
  mkdir -p "$scratch/$case_number" || die "no scratch folder"
  cd "$scratch/$case_number" || die "no scratch folder"
}
problem() { case_problems+=("$*"); }
skip() { echo "skip $case_name: $*"; case_name=; }
end() {
  [[ -n "$case_name" ]] || return 0
  if ((${#case_problems[@]} == 0)); then
    passed=$((passed + 1))
    echo "ok   $case_name"
  else
    failed=$((failed + 1))
    echo "FAIL $case_name"
    printf '       %s\n' "${case_problems[@]}"
  fi
}
expect_eq() {  # WHAT EXPECTED ACTUAL
  [[ "$2" == "$3" ]] || problem "$1: expected [$2], got [$3]"
}
# The bytes of a file, or of a printf format, in hexadecimal: compared
# exactly. shown gives them readably for messages (CR as \r).
file_hex() { [[ -f "$1" ]] && od -An -v -tx1 "$1" | tr -d ' \n'; }
# shellcheck disable=SC2059  # the argument is a format on purpose
text_hex() { printf "$1" | od -An -v -tx1 | tr -d ' \n'; }
shown() { [[ -f "$1" ]] && od -An -c "$1" | sed 's/^ *//; s/   / /g' | tr -d '\n'; }
# expect_bytes WHAT FORMAT FILE: FILE holds exactly the bytes of FORMAT.
expect_bytes() {
  [[ "$(text_hex "$2")" == "$(file_hex "$3")" ]] ||
    problem "$1: expected [$2], got [$(shown "$3")]"
}
sha() { sha256sum "$1" | cut -d' ' -f1; }

# ---------------------------------------------------------------- inspection

# inspect LABEL EXE: a console executable of this build's kind that needs
# only system DLLs.
inspect() {
  local label=$1 exe=$2
  begin "$label is a $pe_kind console executable"
  if ! command -v "$objdump" >/dev/null; then
    problem "no $objdump (package binutils-mingw-w64)"
  else
    local header private
    header=$("$objdump" -f "$exe" 2>&1)
    private=$("$objdump" -p "$exe" 2>&1)
    grep -q "file format $pe_kind\$" <<<"$header" ||
      problem "objdump -f: $(grep 'file format' <<<"$header")"
    grep -Eq '^Subsystem[[:space:]]+00000003' <<<"$private" ||
      problem "subsystem: $(grep '^Subsystem' <<<"$private")"
    # IMAGE_FILE_LARGE_ADDRESS_AWARE: a 32-bit program gets 4 GiB of address
    # space on 64-bit Windows instead of 2.
    local characteristics
    characteristics=$(awk '$1 == "Characteristics" {print $2; exit}' <<<"$private")
    [[ -n "$characteristics" ]] && ((characteristics & 0x20)) ||
      problem "not large address aware: characteristics ${characteristics:-missing}"
    if command -v file >/dev/null; then
      local want='PE32 executable (console) Intel 80386'
      [[ $pe_kind == pei-x86-64 ]] && want='PE32+ executable (console) x86-64'
      grep -qF "$want" <<<"$(file -b "$exe")" || problem "file: $(file -b "$exe")"
    fi
  fi
  end

  begin "$label needs only system DLLs"
  # DLLs that every Windows has. The universal C run-time ships with Windows
  # 10 and later (and as an update before); msvcrt.dll with every version.
  local allowed='^(kernel32|user32|advapi32|gdi32|shell32|ole32|oleaut32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$'
  local dll dlls
  dlls=$("$objdump" -p "$exe" | awk '/DLL Name:/ {print $3}')
  [[ -n "$dlls" ]] || problem "no imports found"
  for dll in $dlls; do
    grep -Eqi "$allowed" <<<"$dll" || problem "imports $dll, which Windows does not have"
  done
  end
}

# The Win32 calls the program makes must come from the system's own DLLs; a
# POSIX stand-in compiled in would import none of them.
inspect_real_api() {
  local label=$1 exe=$2
  begin "$label calls the real Win32 API"
  local imports symbols name
  imports=$("$objdump" -p "$exe")
  for name in CreateFileA WriteFile SetEndOfFile SetFilePointer GetFileType \
    GetConsoleMode SetConsoleMode SetConsoleCtrlHandler GetTickCount \
    ExitProcess CoInitialize CoUninitialize SysAllocStringByteLen SysFreeString; do
    grep -Eq "[[:space:]]$name\$" <<<"$imports" || problem "does not import $name"
  done
  symbols=$("$objdump" -t "$exe" 2>/dev/null)
  if grep -q 'SYMBOL TABLE' <<<"$symbols" && [[ $(wc -l <<<"$symbols") -gt 10 ]]; then
    ! grep -q '_ZN5mkpad3win5posix' <<<"$symbols" ||
      problem "holds code of the POSIX stand-in"
  fi
  end
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/mkpad_wine.XXXXXX") || die "no scratch folder"

inspect "$build mkpad.exe" "$mkpad_exe"
inspect_real_api "$build mkpad.exe" "$mkpad_exe"
if [[ -n "$padcheck_exe" ]]; then
  inspect "$build padcheck.exe" "$padcheck_exe"
else
  begin "$build padcheck.exe"; skip "not built"
fi

# ---------------------------------------------------------------------- Wine

# One prefix and one wineserver for the whole run: the prefix is made once
# (the slow part), and the server stays up between cases (-p) instead of
# starting anew for every program.
export WINEPREFIX=$scratch/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml='  # no Mono or Gecko installer
export WINELOADER=$wine
cleanup() {
  "$wineserver" -k >/dev/null 2>&1
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
prefix_started=$SECONDS
mkdir -p "$WINEPREFIX" || die "no Wine prefix folder"
"$wineserver" -p || die "wineserver would not start"
timeout 300 "$wine" wineboot -i >"$scratch/wineboot.log" 2>&1 ||
  { cat "$scratch/wineboot.log" >&2; die "wineboot failed"; }
echo "Wine prefix ready in $((SECONDS - prefix_started)) s"

# run_wine ARG...: mkpad.exe with these arguments, standard output and error
# into the files out and err; leaves the exit code in rc.
run_wine() {
  timeout 120 "$wine" "$mkpad_exe" "$@" >out 2>err
  rc=$?
}

# expect_pad SIZE: "pad.txt" is a whole pad of SIZE bytes.
expect_pad() {
  [[ -f pad.txt && ! -L pad.txt ]] || { problem "pad.txt is not a file"; return; }
  expect_eq "size of pad.txt" "$1" "$(stat -c %s pad.txt)"
  local high
  high=$(LC_ALL=C tr -d '\000-\376' <pad.txt | wc -c)
  expect_eq "bytes of value 255 in pad.txt" 0 "$high"
  if [[ -n "$padcheck" && "$1" -ge 12 ]]; then
    local verdict
    verdict=$("$padcheck" pad.txt 2>&1)
    [[ "$verdict" == "pad.txt: intact, $1 bytes"* ]] || problem "padcheck: $verdict"
  fi
}

# expect_failure WHAT: exit code 1, nothing on standard output, and one line
# "mkpad: WHAT..." ending in CR LF on standard error.
expect_failure() {
  expect_eq "exit code" 1 "$rc"
  expect_bytes "standard output" "" out
  local line
  line=$(cat err; echo x)
  line=${line%x}
  [[ "$line" == "mkpad: $1"*$'\r\n' && "${line%$'\r\n'}" != *$'\n'* ]] ||
    problem "standard error: expected one line 'mkpad: $1...' and CR LF, got [$(shown err)]"
}

if [[ -z "$padcheck" ]]; then
  echo "skip checking pads against the generator: no Linux padcheck (--padcheck)"
fi

begin "Windows checks of the floating-point save area and the guard"
if [[ -f "$helpers/platform_checks.exe" ]]; then
  timeout 120 "$wine" "$helpers/platform_checks.exe" >out 2>&1
  rc=$?
  expect_eq "exit code" 0 "$rc"
  [[ $rc -eq 0 ]] || while read -r line; do problem "$line"; done < <(grep -v '^ok' out)
else
  problem "no platform_checks.exe in $helpers"
fi
end

# Report lines, byte for byte, for sizes from the command tail; standard
# output a pipe in one run and a file in the other.
default_line='No command line size specified, default 1 meg written\r\n'
user_line() { printf '%s' "User specified $1 bytes written\\r\\n"; }
while IFS='|' read -r tail size line; do
  for output in pipe file; do
    begin "size '$tail', report on a $output"
    # shellcheck disable=SC2086  # an empty tail passes no argument
    if [[ $output == pipe ]]; then
      timeout 120 "$wine" "$mkpad_exe" $tail 2>err | cat >out
      rc=${PIPESTATUS[0]}
    else
      run_wine $tail
    fi
    expect_eq "exit code" 0 "$rc"
    expect_bytes "standard output" "$line" out
    expect_bytes "standard error" "" err
    expect_pad "$size"
    end
  done
done <<EOF
|1048576|$default_line
1000|1000|$(user_line 1000)
1|1|$(user_line 1)
0|1048576|$default_line
abc|1048576|$default_line
1048576|1048576|$(user_line 1048576)
EOF

begin "an existing longer pad.txt is cut to the new size"
head -c 5000 /dev/zero | tr '\0' '\377' >pad.txt
run_wine 1000
expect_eq "exit code" 0 "$rc"
expect_pad 1000
end

begin "a negative size leaves pad.txt untouched"
printf 'old content' >pad.txt
before=$(sha pad.txt)
run_wine -5
expect_failure "cannot make a pad of -5 bytes"
expect_eq "pad.txt" "$before" "$(sha pad.txt)"
end

begin "a folder named pad.txt"
mkdir pad.txt
run_wine 1000
expect_failure "cannot open pad.txt"
[[ -d pad.txt ]] || problem "the folder is gone"
end

begin "pad.txt held open without sharing by another process"
if [[ ! -f "$helpers/hold_file.exe" ]]; then
  problem "no hold_file.exe in $helpers"
else
  printf 'old content' >pad.txt
  before=$(sha pad.txt)
  mkfifo hold_input
  timeout 120 "$wine" "$helpers/hold_file.exe" pad.txt <hold_input >hold_output 2>&1 &
  holder=$!
  exec 9>hold_input
  for _ in $(seq 300); do
    grep -q holding hold_output 2>/dev/null && break
    kill -0 "$holder" 2>/dev/null || break
    sleep 0.1
  done
  if grep -q holding hold_output; then
    run_wine 1000
    expect_failure "cannot open pad.txt"
    expect_eq "pad.txt while held" "$before" "$(sha pad.txt)"
  else
    problem "hold_file did not take the file: $(shown hold_output)"
  fi
  exec 9>&-
  wait "$holder"
  expect_eq "hold_file exit code" 0 "$?"
  run_wine 1000
  expect_eq "exit code once the file is free" 0 "$rc"
  expect_pad 1000
fi
end

begin "standard output closed"
timeout 120 "$wine" "$mkpad_exe" 1000 >&- 2>err
rc=$?
: >out
expect_failure "cannot write the report"
expect_pad 1000
end

begin "standard output on a full device"
timeout 120 "$wine" "$mkpad_exe" 1000 >/dev/full 2>err
rc=$?
: >out
expect_failure "cannot write the report"
expect_pad 1000
end

begin "pad.txt a symbolic link to /dev/full"
if [[ -w /dev/full ]]; then
  ln -s /dev/full pad.txt
  run_wine 1000
  expect_failure "cannot write pad.txt"
  [[ -L pad.txt ]] || problem "the link was replaced"
else
  skip "no /dev/full"
fi
end

begin "a read-only pad.txt"
if [[ $(id -u) -eq 0 ]]; then
  skip "running as root, whom Wine lets write a read-only file"
else
  printf 'old content' >pad.txt
  chmod a-w pad.txt
  before=$(sha pad.txt)
  run_wine 1000
  expect_failure "cannot open pad.txt"
  expect_eq "pad.txt" "$before" "$(sha pad.txt)"
  chmod u+w pad.txt
fi
end

# Console modes: Wine gives a program a console only when it starts on a
# terminal, so these cases run inside script(1), on a pseudo-terminal.
# console_modes.exe sets known modes, runs the program and reports the modes
# it finds afterwards.
# OUTPUT is "console" or the file for the program's standard output, which
# must then hold the bytes of the printf format WANT_OUTPUT.
console_case() {  # NAME OUTPUT WANT_MODES WANT_OUTPUT PROGRAM [ARG...]
  local name=$1 output=$2 want=$3 want_output=$4
  shift 4
  begin "$name"
  if ! command -v script >/dev/null; then
    skip "no script(1) to give Wine a terminal"
    return
  fi
  if [[ ! -f "$helpers/console_modes.exe" ]]; then
    problem "no console_modes.exe in $helpers"
    end
    return
  fi
  local command
  printf -v command '%q ' timeout 120 "$wine" "$helpers/console_modes.exe" \
    report "$output" "$@"
  script -qec "$command" /dev/null </dev/null >terminal 2>&1
  expect_eq "console_modes exit code" 0 "$?"
  expect_eq "console modes" "$want" "$(tr -d '\r' <report 2>/dev/null)"
  [[ $output == console ]] || expect_bytes "standard output" "$want_output" "$output"
  end
}
restored='input 0x7 -> 0x7, output 0x1 -> 0x1'
console_case "console modes put back after a run on the console" console \
  "exit 0, $restored" "" "$mkpad_exe" 10
console_case "console modes put back with standard output in a file" \
  out.txt "exit 0, $restored" "$(user_line 10)" "$mkpad_exe" 10
console_case "console modes put back after a failed run" out.txt \
  "exit 1, $restored" "" "$mkpad_exe" -5
console_case "a program that leaves the modes changed is seen to" out.txt \
  "exit 0, input 0x7 -> 0x0, output 0x1 -> 0x3" "" \
  "$helpers/console_modes.exe" --leave-modes

begin "$build padcheck.exe under Wine judges a pad"
if [[ -z "$padcheck_exe" ]]; then
  skip "not built"
else
  run_wine 5000
  timeout 120 "$wine" "$padcheck_exe" pad.txt >check_out 2>&1
  expect_eq "padcheck.exe exit code" 0 "$?"
  [[ "$(cat check_out)" == "pad.txt: intact, 5000 bytes"* ]] ||
    problem "padcheck.exe: $(shown check_out)"
  printf '\377' | dd of=pad.txt bs=1 seek=2500 conv=notrunc 2>/dev/null
  timeout 120 "$wine" "$padcheck_exe" pad.txt >check_out 2>&1
  expect_eq "padcheck.exe exit code for a damaged pad" 1 "$?"
fi
end

echo "$passed passed, $failed failed"
((failed == 0))
