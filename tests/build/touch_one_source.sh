#!/usr/bin/env bash
# Asks Ninja (dry run) what a rebuild does after one module's source file changes: that file is
# compiled again, in each target that compiles it (the core and its sanitizer copy), and what
# links it is linked again; no other file is compiled. Where a target compiles its sources in
# batches (unity builds), the batch holding the file is compiled instead of the file, and such a
# batch holds at most <largest batch> sources. The file's time stamp is put back after.
# Usage: touch_one_source.sh <ninja> <build folder> <source file> <largest batch>
set -euo pipefail
ninja="$1"
build="$2"
source="$3"
largest_batch="$4"

# Ninja's dry run stops at CMake's check of the globbed folders when it is asked for build.ninja
# itself, so it is asked through a manifest that only includes it.
manifest="$(mktemp)"
stamp="$(mktemp)"
trap 'rm -f "$manifest" "$stamp"' EXIT
echo "include $(cd "$build" && pwd)/build.ninja" > "$manifest"
plan() { "$ninja" -C "$build" -f "$manifest" -n; }

pending="$(plan | grep -E '^\[[0-9]+/[0-9]+\] Building ' || true)"
if [ -n "$pending" ]; then
  echo "The build is not up to date, so the rebuild cannot be told apart:"
  echo "$pending"
  exit 1
fi

touch -r "$source" "$stamp"
trap 'touch -r "$stamp" "$source"; rm -f "$manifest" "$stamp"' EXIT
touch "$source"
plan="$(plan)"

name="$(basename "$source")"
# The objects that may be compiled again: the file's own, and those of the batches holding it.
allowed="$(mktemp)"
trap 'touch -r "$stamp" "$source"; rm -f "$manifest" "$stamp" "$allowed"' EXIT
echo "/$name.o" > "$allowed"
while IFS= read -r batch; do
  [ -n "$batch" ] || continue
  held="$(grep -c '^#include' "$batch")"
  if [ "$held" -gt "$largest_batch" ]; then
    echo "The batch $batch holds $held sources, more than $largest_batch."
    exit 1
  fi
  echo "/$(basename "$batch").o" >> "$allowed"
done <<<"$(grep -rlF --include='unity_*_cxx.cxx' "\"$source\"" "$build" || true)"
compiles="$(grep -E '^\[[0-9]+/[0-9]+\] Building ' <<<"$plan" || true)"
others="$(grep -v -F -f "$allowed" <<<"$compiles" || true)"
links="$(grep -cE '^\[[0-9]+/[0-9]+\] Linking ' <<<"$plan" || true)"
if [ -z "$compiles" ] || [ -n "$others" ] || [ "$links" -eq 0 ]; then
  echo "Touching $source plans this rebuild:"
  echo "$plan"
  [ -n "$others" ] && { echo "Compiles other than $name:"; echo "$others"; }
  exit 1
fi
echo "Touching $name recompiles $(wc -l <<<"$compiles") object(s) of it and runs $links link step(s):"
echo "$compiles"
