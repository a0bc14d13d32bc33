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

# No archive at all: nothing happens, quietly.
run "$work/none" && fail "no archive: claimed success"
[ -e "$work/cache/$key" ] && fail "no archive: made a folder"

[ $failures -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
