#!/usr/bin/env bash
# Checks the system functions a Windows executable imports. Each must come
# from a DLL every Windows has, and be either a row of the system-call table
# (src/platform/system_call_rows.h) or listed in windows_imports.txt beside
# this script. With --every-row it checks instead that the executable imports
# every row's function from the row's DLL, as mkpad.exe, which calls them all
# through the real API, does.
#
# usage: check_imports.sh [--every-row] OBJDUMP EXE ROWS
#   OBJDUMP  the build's objdump
#   ROWS     the rows as the build's preprocessor read them:
#            tests/wine/system_call_imports.i in the build folder
#
# Prints one line per fault and exits 1 when there is any; exits 2 when it
# cannot run.
set -u

every_row=0
if [[ ${1-} == --every-row ]]; then
  every_row=1
  shift
fi
[[ $# -eq 3 ]] || { echo "usage: check_imports.sh [--every-row] OBJDUMP EXE ROWS" >&2; exit 2; }
objdump=$1 exe=$2 rows=$3
import_list=$(dirname "$0")/windows_imports.txt
for file in "$exe" "$rows" "$import_list"; do
  [[ -f "$file" ]] || { echo "check_imports.sh: no such file: $file" >&2; exit 2; }
done

# "dll function" lines: what the rows name, and what the executable imports.
row_imports=$(grep -oE 'mkpad_import [A-Za-z0-9_]+ [A-Za-z0-9_]+' "$rows" |
  awk '{print tolower($2) ".dll", $3}')
[[ -n "$row_imports" ]] || { echo "check_imports.sh: no rows in $rows" >&2; exit 2; }
private=$("$objdump" -p "$exe") || exit 2
imports=$(awk '/DLL Name:/ {dll = tolower($3); next}
  dll && /^\t[0-9a-f]+\t +[0-9]+ +/ {print dll, $3}' <<<"$private")

status=0
problem() {
  echo "$*"
  status=1
}

if ((every_row)); then
  missing=$(grep -vxF -f <(echo "$imports") <<<"$row_imports")
  [[ -z "$missing" ]] || problem "does not import these rows' functions: ${missing//$'\n'/, }"
  exit $status
fi

# DLLs that every Windows has. The universal C run-time ships with Windows 10
# and later (and as an update before); msvcrt.dll with every version.
allowed='^(kernel32|user32|advapi32|gdi32|shell32|ole32|oleaut32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$'
dlls=$(awk '/DLL Name:/ {print $3}' <<<"$private")
[[ -n "$dlls" ]] || problem "no imports found"
for dll in $dlls; do
  grep -Eqi "$allowed" <<<"$dll" || problem "imports $dll, which Windows does not have"
done

# Each function too: one that an older Windows lacks would stop the program
# from starting there.
unlisted=$(grep -vxF -f <(grep -v '^#' "$import_list"; echo "$row_imports") <<<"$imports")
[[ -z "$unlisted" ]] ||
  problem "imports what neither the system-call rows nor tests/wine/windows_imports.txt list: ${unlisted//$'\n'/, }"
exit $status
