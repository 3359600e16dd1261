#!/usr/bin/env bash
# The demo host loads the module, prints a window handle, unloads and exits 0.
set -uo pipefail
out=$("$@" 2>/dev/null)
rc=$?
[[ $rc -eq 0 ]] || { echo "exit code $rc"; exit 1; }
[[ $out =~ ^[1-9][0-9]*$ ]] || { echo "no window handle printed: '$out'"; exit 1; }
echo "handle $out"
