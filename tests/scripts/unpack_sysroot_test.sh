#!/usr/bin/env bash
# The prepared archive of the Windows libraries: a good one is put in place, a damaged one or
# one of another recipe is passed over with a message and leaves nothing behind.
set -uo pipefail
unpack="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/windows/unpack-sysroot"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

key=sysroot-0123456789abcdef
printf 'qt6-base 6.4.2\nrecipe 2\n' >"$work/versions"

# Packs a folder named KEY from the given parts into DIR/KEY.tar.xz, as the README's command does.
pack() {
  local dir=$1 marker=$2 versions=$3 src="$work/src-$RANDOM"
  mkdir -p "$src/$key/bin" "$dir"
  echo dll >"$src/$key/bin/Qt6Core.dll"
  [ "$marker" = yes ] && touch "$src/$key/.complete"
  [ -n "$versions" ] && printf '%s' "$versions" >"$src/$key/VERSIONS"
  tar -cJf "$dir/$key.tar.xz" -C "$src" "$key"
}

# Runs the script for a fresh cache; prints its output; returns its exit code.
run() {
  rm -rf "$work/cache"
  "$unpack" "$work/cache/$key" "$work/versions" "$@" >"$work/out" 2>&1
  local rc=$?
  cat "$work/out"
  return $rc
}

leftovers() { find "$work/cache" -mindepth 1 -maxdepth 1 2>/dev/null | grep -v "/$key\$" || true; }

# A good archive.
pack "$work/good" yes "$(cat "$work/versions")"$'\n'
if run "$work/none" "$work/good"; then
  [ -f "$work/cache/$key/.complete" ] && [ "$(cat "$work/cache/$key/bin/Qt6Core.dll")" = dll ] \
    || fail "good archive: folder not in place"
  grep -q "prepared archive" "$work/out" || fail "good archive: not said"
else
  fail "good archive refused"
fi
[ -z "$(leftovers)" ] || fail "good archive: left $(leftovers)"

# Archives that must be passed over: each with the reason the message gives.
pack "$work/unfinished" no "$(cat "$work/versions")"$'\n'
pack "$work/other-recipe" yes $'qt6-base 6.4.2\nrecipe 3\n'
pack "$work/no-versions" yes ""
mkdir -p "$work/truncated"
head -c 200 "$work/good/$key.tar.xz" >"$work/truncated/$key.tar.xz"
mkdir -p "$work/not-xz" && echo "not an archive" >"$work/not-xz/$key.tar.xz"
mkdir -p "$work/wrong-folder/x/other" && touch "$work/wrong-folder/x/other/.complete" \
  && tar -cJf "$work/wrong-folder/$key.tar.xz" -C "$work/wrong-folder/x" other
for case in "unfinished:.complete" "other-recipe:VERSIONS" "no-versions:VERSIONS" \
            "truncated:does not unpack" "not-xz:does not unpack" "wrong-folder:one folder"; do
  dir=${case%%:*} reason=${case#*:}
  if run "$work/$dir"; then
    fail "$dir: accepted"
  fi
  [ -e "$work/cache/$key" ] && fail "$dir: a cache folder was left"
  grep -q "ignored.*$reason" "$work/out" || fail "$dir: no message naming '$reason'"
  [ -z "$(leftovers)" ] || fail "$dir: left $(leftovers)"
done

# A bad archive first, a good one after it: the good one is used.
run "$work/other-recipe" "$work/good" >/dev/null && [ -f "$work/cache/$key/.complete" ] \
  || fail "a good archive after a bad one was not used"

# A folder left by an interrupted build is replaced whole.
rm -rf "$work/cache" && mkdir -p "$work/cache/$key/.stamps" && touch "$work/cache/$key/half.dll"
"$unpack" "$work/cache/$key" "$work/versions" "$work/good" >/dev/null 2>&1 \
  && [ -f "$work/cache/$key/.complete" ] && [ ! -e "$work/cache/$key/half.dll" ] \
  || fail "an interrupted build's folder was not replaced"

# An archive packed elsewhere: the paths its text files name are changed to the cache folder
# it is unpacked into (at another depth), links into it become relative, binaries stay as they
# are, byte for byte, and the file modes are kept.
built="/home/builder/.cache/kanamiru-windows/$key"
src="$work/src-moved/$key"
mkdir -p "$src/bin" "$src/lib/pkgconfig" "$src/lib/cmake/Foo" "$src/foo/lib/pkgconfig" "$src/include"
touch "$src/.complete"
cp "$work/versions" "$src/VERSIONS"
printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\nName: bar\nDescription: bar\nVersion: 1\nLibs: -L${libdir} -lbar\nCflags: -I${includedir}\n' \
  "$built" >"$src/lib/pkgconfig/bar.pc"
printf 'prefix=%s/foo\nlibdir=${prefix}/lib\n\nName: foo\nDescription: foo\nVersion: 1\nRequires: bar\nLibs: -L${libdir} -lfoo\n' \
  "$built" >"$src/foo/lib/pkgconfig/foo.pc"
ln -s "$built/foo/lib/pkgconfig/foo.pc" "$src/lib/pkgconfig/foo.pc"
printf 'set(foo_prefix "%s")\nset(foo_include "%s/include")\n' "$built" "$built" >"$src/lib/cmake/Foo/FooConfig.cmake"
printf '#!/bin/sh\nexec %s/bin/tool "$@"\n' "$built" >"$src/bin/wrapper" && chmod 755 "$src/bin/wrapper"
# qmake's paths, relative to bin/ and to the host prefix, as Qt writes them for that depth.
printf '[Paths]\nPrefix=../\nHostPrefix=../../../../../../usr\nHostData=..%s\n' "$built" >"$src/bin/target_qt.conf"
# A DLL with the build folder in its debug information.
printf 'MZ\0\0%s/src/x.cpp\0\1\2' "$built" >"$src/bin/foo.dll"
cp "$src/bin/foo.dll" "$work/foo.dll"
mkdir -p "$work/moved"
tar -cJf "$work/moved/$key.tar.xz" -C "$work/src-moved" "$key"
rm -rf "$work/cache"
"$unpack" "$work/cache/a/b/$key" "$work/versions" "$work/moved" >"$work/out" 2>&1 \
  || { cat "$work/out"; fail "moved archive refused"; }
at="$work/cache/a/b/$key"
grep -rqF "$built" "$at" --exclude=foo.dll && fail "moved archive: old paths left: $(grep -rlF "$built" "$at")"
grep -qx "prefix=$at" "$at/lib/pkgconfig/bar.pc" || fail "moved archive: bar.pc prefix"
grep -qx "prefix=$at/foo" "$at/foo/lib/pkgconfig/foo.pc" || fail "moved archive: foo.pc prefix"
grep -qF "set(foo_include \"$at/include\")" "$at/lib/cmake/Foo/FooConfig.cmake" \
  || fail "moved archive: CMake file"
cmp -s "$work/foo.dll" "$at/bin/foo.dll" || fail "moved archive: a binary was changed"
[ -x "$at/bin/wrapper" ] && grep -qF "exec $at/bin/tool" "$at/bin/wrapper" \
  || fail "moved archive: script not rewritten with its mode"
link=$(readlink "$at/lib/pkgconfig/foo.pc")
[ "${link#/}" != "$link" ] && fail "moved archive: link still absolute ($link)"
[ "$(readlink -f "$at/lib/pkgconfig/foo.pc")" = "$(readlink -f "$at/foo/lib/pkgconfig/foo.pc")" ] \
  || fail "moved archive: link points at $link"
host_prefix=$(sed -n 's/^HostPrefix=//p' "$at/bin/target_qt.conf")
host_data=$(sed -n 's/^HostData=//p' "$at/bin/target_qt.conf")
[ "$(realpath -s -m "$at/bin/$host_prefix")" = /usr ] || fail "moved archive: HostPrefix $host_prefix"
[ "$(realpath -s -m "/usr/$host_data")" = "$at" ] || fail "moved archive: HostData $host_data"
# pkg-config itself finds the libraries at the new place, through the link as well.
if command -v pkg-config >/dev/null; then
  libs=$(PKG_CONFIG_LIBDIR="$at/lib/pkgconfig" PKG_CONFIG_PATH="" PKG_CONFIG_SYSROOT_DIR="" \
    pkg-config --libs foo | sed 's/[[:space:]]*$//')
  [ "$libs" = "-L$at/foo/lib -lfoo -L$at/lib -lbar" ] || fail "moved archive: pkg-config says '$libs'"
fi
[ -z "$(find "$work/cache" -name '*.relocating')" ] || fail "moved archive: temporary files left"

# What pack-sysroot makes is what build-windows unpacks: today's folder of one cache, packed,
# unpacked under another cache. An unfinished folder is not packed.
root="$(cd "$(dirname "$unpack")/../.." && pwd)"
today=$(KANAMIRU_WINDOWS_CACHE="$work/cache-a" bash -c \
  'source "$1/scripts/windows/common.sh" && windows_sysroot_dir && windows_sysroot_versions >"$2"' \
  _ "$root" "$work/versions-today")
today_name=$(basename "$today")
mkdir -p "$today/lib/pkgconfig"
cp "$work/versions-today" "$today/VERSIONS"
printf 'prefix=%s\nName: bar\n' "$today" >"$today/lib/pkgconfig/bar.pc"
KANAMIRU_WINDOWS_CACHE="$work/cache-a" "$root/scripts/windows/pack-sysroot" "$work/packed" \
  >"$work/out" 2>&1 && fail "pack-sysroot packed a folder without .complete"
[ -z "$(ls -A "$work/packed" 2>/dev/null)" ] || fail "pack-sysroot left $(ls -A "$work/packed")"
touch "$today/.complete"
if KANAMIRU_WINDOWS_CACHE="$work/cache-a" "$root/scripts/windows/pack-sysroot" "$work/packed" >"$work/out" 2>&1; then
  [ "$(ls -A "$work/packed")" = "$today_name.tar.xz" ] || fail "pack-sysroot wrote $(ls -A "$work/packed")"
  "$unpack" "$work/cache-b/$today_name" "$work/versions-today" "$work/packed" >"$work/out" 2>&1 \
    || { cat "$work/out"; fail "the packed archive was refused"; }
  grep -qx "prefix=$work/cache-b/$today_name" "$work/cache-b/$today_name/lib/pkgconfig/bar.pc" \
    || fail "the packed archive: bar.pc names $(cat "$work/cache-b/$today_name/lib/pkgconfig/bar.pc")"
else
  cat "$work/out"
  fail "pack-sysroot failed"
fi

# No archive at all: nothing happens, quietly.
run "$work/none" && fail "no archive: claimed success"
[ -e "$work/cache/$key" ] && fail "no archive: made a folder"

[ $failures -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
