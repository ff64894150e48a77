#!/usr/bin/env bash
# Runs padcheck --map on every file of a corpus (adversarial_pad --corpus), as
# a file, as standard input redirected from it and through a pipe, and prints
# each output and exit code, so that two builds can be compared with cmp: a
# change to the walk that keeps every byte of every map prints the same.
#
# usage: bench/same_maps.sh PADCHECK CORPUS_DIR
#   CORPUS_DIR  made by BUILD/bench/adversarial_pad --corpus CORPUS_DIR; its
#               manifest names each check: a file and padcheck's options
set -euo pipefail
padcheck=$(realpath "$1")
corpus=$2
[[ -x $padcheck && -f $corpus/manifest ]] || { echo "usage: $0 PADCHECK CORPUS_DIR" >&2; exit 2; }
cd "$corpus"
# The progress line goes to a terminal only; standard error is kept too.
while read -r name options; do
  # shellcheck disable=SC2086 # the options are words
  for how in file redirected piped; do
    printf '== %s %s (%s)\n' "$name" "$options" "$how"
    status=0
    case $how in
      file) "$padcheck" --map $options "$name" 2>&1 || status=$? ;;
      redirected) "$padcheck" --map $options - <"$name" 2>&1 || status=$? ;;
      piped) cat "$name" | "$padcheck" --map $options - 2>&1 || status=$? ;;
    esac
    printf 'exit %d\n' "$status"
  done
done <manifest
