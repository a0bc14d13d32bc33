# Shared by scripts/build-windows and scripts/test-windows: where the Windows libraries and
# the Windows build live.

# The prebuilt Windows libvips (npm: @img/sharp-libvips-win32-x64 and -dev, libvips 8.17.3).
SHARP_LIBVIPS_VERSION=1.2.4
# Raised whenever build-sysroot changes what it builds or how.
SYSROOT_RECIPE=2

KANAMIRU_WINDOWS_CACHE=${KANAMIRU_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kanamiru-windows}
# The libraries' pkg-config and CMake files name the cache by this path, and the build scripts
# change folders: a relative path would name nothing.
case "$KANAMIRU_WINDOWS_CACHE" in
  /*) ;;
  *) KANAMIRU_WINDOWS_CACHE="$PWD/$KANAMIRU_WINDOWS_CACHE" ;;
esac

# The versions the libraries are built from: Debian's source packages, the compiler,
# sharp's libvips and the recipe. A change of any of them gives a new cache folder.
windows_sysroot_versions() {
  local pkg
  for pkg in qt6-base pugixml libzip expat exiv2 nlohmann-json3 googletest; do
    printf '%s %s\n' "$pkg" "$(apt-cache showsrc "$pkg" 2>/dev/null \
      | awk '/^Version:/ { print $2 }' | sort -rV | uniq | tr '\n' ' ')"
  done
  printf 'mingw %s\n' "$(x86_64-w64-mingw32-g++-posix -dumpfullversion 2>/dev/null)"
  printf 'host-qt %s\n' "$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null)"
  printf 'sharp-libvips %s\n' "$SHARP_LIBVIPS_VERSION"
  printf 'recipe %s\n' "$SYSROOT_RECIPE"
}

windows_sysroot_dir() {
  local key
  key=$(windows_sysroot_versions | sha256sum | cut -c1-16)
  echo "$KANAMIRU_WINDOWS_CACHE/sysroot-$key"
}

windows_build_dir() {
  echo "${KANAMIRU_WINDOWS_BUILD_DIR:-$here/build-windows}"
}
