#!/usr/bin/env bash
# The module shows exactly its twelve exports and nothing else.
set -euo pipefail
expected="CambiarAltura CambiarTamano CambiarTamanoW KOpLoadDll KOpLoadDllW KOpUnLoadDll getServerGuidNet getServerGuidNetW getServerNameNet getServerNameNetW getServerPublicT getServerPublicTW"
actual=$(nm -D --defined-only "$1" | awk '$2 ~ /^[TtWwDdBbRrVv]$/ {print $3}' | sed 's/@.*//' | sort | tr '\n' ' ' | sed 's/ $//')
if [[ "$actual" != "$(echo $expected | tr ' ' '\n' | sort | tr '\n' ' ' | sed 's/ $//')" ]]; then
  echo "exports differ:"; echo "  expected: $expected"; echo "  actual:   $actual"; exit 1
fi
echo "twelve exports, nothing else"
