#!/usr/bin/env bash
# The shipped model library, lib/NAME.lib, is the import of its SPICE card lib/spice/NAME.cir.
#   scripts/model_library.sh VOLTRACE_BATCH          rewrites lib/*.lib from the cards
#   scripts/model_library.sh --check VOLTRACE_BATCH  fails when a library file differs from its card's import
set -euo pipefail
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
batch="${1:?usage: model_library.sh [--check] VOLTRACE_BATCH}"
lib="$(cd "$(dirname "${BASH_SOURCE[0]}")/../lib" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

status=0
for card in "$lib"/spice/*.cir; do
  name="$(basename "$card" .cir)"
  if ! "$batch" import-spice "$card" "$work/$name.lib" 2>"$work/$name.err"; then
    echo "$card: the import failed:" >&2
    cat "$work/$name.err" >&2
    status=1
    continue
  fi
  if [ "$check" -eq 1 ]; then
    if ! cmp -s "$work/$name.lib" "$lib/$name.lib"; then
      echo "$lib/$name.lib differs from the import of $card (rewrite it with scripts/model_library.sh)" >&2
      status=1
    fi
  else
    cp "$work/$name.lib" "$lib/$name.lib"
  fi
done
for file in "$lib"/*.lib; do
  [ -e "$file" ] || continue
  name="$(basename "$file" .lib)"
  if [ ! -e "$lib/spice/$name.cir" ]; then
    echo "$file has no SPICE card lib/spice/$name.cir" >&2
    status=1
  fi
done
exit "$status"
