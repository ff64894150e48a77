#!/usr/bin/env bash
# Code that every processor runs holds no instruction some processors lack.
# Only the generator's instruction-set files (src/pad/CMakeLists.txt compiles
# them with -msse2, -mavx2, -mavx512f and more) may use wider instructions,
# and only after the dispatcher has asked the processor. This scans the
# disassembly of every other object of the build: on x86-64 no AVX or AVX-512
# (VEX or EVEX encodings, ymm, zmm or mask registers), on 32-bit x86 no SSE
# register either. It also checks that no instruction-set object defines a symbol that
# another object defines too: the linker keeps one copy of such a symbol
# (an inline function, a template), maybe the wide one, for every caller.
#
# usage: generic_code_test.sh OBJDUMP NM BUILD_DIR POINTER_BYTES
set -u

if [[ $# -ne 4 ]]; then
  echo "usage: $0 OBJDUMP NM BUILD_DIR POINTER_BYTES" >&2
  exit 2
fi
objdump=$1 nm=$2 build=$3 pointer_bytes=$4

isa_name='pad_generator_(sse2|avx2|avx512|avx512_vnni)\.cc\.o$'
# VEX and EVEX instructions all start with v (verr and verw are older);
# AVX registers and AVX-512 mask registers.
wide='^[[:space:]]*[0-9a-f]+:[[:space:]]+v[a-z0-9]+|%[yz]mm[0-9]|%k[0-7]'
((pointer_bytes == 4)) && wide+='|%xmm[0-9]'
not_wide='^[[:space:]]*[0-9a-f]+:[[:space:]]+ver[rw][[:space:]]'

mapfile -t objects < <(find "$build" -name '*.o' -not -path '*/CMakeFiles/CMakeScratch/*' \
  -not -path '*/CMakeFiles/CMakeTmp/*' | sort)
isa_objects=() generic_objects=()
for object in "${objects[@]}"; do
  if [[ $object =~ $isa_name ]]; then
    isa_objects+=("$object")
  else
    generic_objects+=("$object")
  fi
done

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

wide_instructions() {  # OBJECT: the first few, as objdump shows them
  "$objdump" -d --no-show-raw-insn "$1" | grep -E "$wide" | grep -Ev "$not_wide" | head -3
}

((${#generic_objects[@]} >= 10)) ||
  fail "only ${#generic_objects[@]} objects under $build: is it built?"
# The scan must see what it looks for where it is meant to be.
for want in avx2 avx512 avx512_vnni; do
  object=$(printf '%s\n' "${isa_objects[@]}" | grep "pad_generator_$want\.cc\.o$")
  if [[ -z "$object" ]]; then
    fail "no pad_generator_$want object under $build"
  elif [[ -z "$(wide_instructions "$object")" ]]; then
    fail "the scan finds no wide instruction in $object"
  fi
done

for object in "${generic_objects[@]}"; do
  found=$(wide_instructions "$object")
  [[ -z "$found" ]] || fail "${object#"$build"/} holds wide instructions:"$'\n'"$found"
done

# Defined external symbols (global or weak), one per line; not the
# compiler's own program-counter thunks of 32-bit position-independent code,
# the same few plain instructions in every object.
external_symbols() {
  "$nm" --defined-only --extern-only "$@" 2>/dev/null |
    awk 'NF == 3 && $3 !~ /^__x86\.get_pc_thunk\./ {print $3}' | sort -u
}
generic_symbols=$(external_symbols "${generic_objects[@]}")
for object in "${isa_objects[@]}"; do
  shared=$(comm -12 <(external_symbols "$object") <(echo "$generic_symbols"))
  [[ -z "$shared" ]] ||
    fail "${object#"$build"/} defines symbols other objects define too:"$'\n'"$shared"
done

echo "${#generic_objects[@]} generic and ${#isa_objects[@]} instruction-set objects scanned"
exit $failed
