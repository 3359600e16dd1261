#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR, as a package build does), builds a host
# against the installed CMake package and runs it: the module, the platform and the in-process
# server must all load from the installed files alone.
#   run-staged-host.sh <build dir> <source dir>
set -euo pipefail
build=$1
src=$2
work=$(mktemp -d "${KNMCONBP_TEST_TMP:-/tmp}/staged-XXXXXX")
trap 'rm -rf "$work"' EXIT
DESTDIR="$work/stage" cmake --install "$build" --component client >/dev/null
DESTDIR="$work/stage" cmake --install "$build" --component server >/dev/null
prefix=$(cmake -LA -N "$build" | sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p')
root="$work/stage$prefix"
for f in libkplatform.so libKNmConbp.so libKNmConbp.KNmConbpDmr.so KNmConbp.h KTextTypes.h KNmConbpConfig.cmake knmconbp-host; do
  [[ -n $(find "$root" -name "$f") ]] || { echo "not installed: $f" >&2; exit 1; }
done
# The host is compiled as the build was (a sanitizer build's libraries need the sanitizers' runtime
# in the program that loads them).
cache() { cmake -LA -N "$build" | sed -n "s/^$1:[A-Z]*=//p"; }
# The installed server runs on its own, with nothing of the user interface.
"$root/bin/knmconbp-server" --help | grep -q -- --listen
if ldd "$root/bin/knmconbp-server" | grep -E 'libkplatform|libQt6(Gui|Widgets)'; then
  echo "knmconbp-server links the user interface" >&2
  exit 1
fi
[[ -n $(find "$work/stage" -name knmconbp-server.service) && -n $(find "$work/stage" -name server.conf) ]]
cmake -S "$src/tests/install/fixture/host" -B "$work/host" -G Ninja -DCMAKE_PREFIX_PATH="$root" \
      -DCMAKE_CXX_FLAGS="$(cache CMAKE_CXX_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(cache CMAKE_EXE_LINKER_FLAGS)" >/dev/null
cmake --build "$work/host" >/dev/null
# Nothing of the build tree may be reached: no server folder override, the database in the test's folder.
unset KPLATFORM_SERVER_DIR
export KNMCONBP_DB="$work/knmconbp.sqlite" QT_QPA_PLATFORM=offscreen
out=$("$work/host/staged_host")
echo "$out"
# The in-process server that answered is the installed one, beside the installed platform.
[[ $out == *"window shown"* ]]
