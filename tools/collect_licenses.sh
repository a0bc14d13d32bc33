#!/usr/bin/env bash
# Gathers the licence texts of the libraries the program ships with into LICENSES/,
# one file per library, from the Debian packages installed on this machine.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$here/LICENSES"
mkdir -p "$out"
doc=/usr/share/doc
lic=/usr/share/common-licenses

write() {  # file, title, then the source files to append
    local file="$1" title="$2"
    shift 2
    {
        echo "$title"
        echo
        for src in "$@"; do
            cat "$src"
            echo
        done
    } >"$out/$file"
}

write Qt.txt "Qt 6 (Core, Gui, Widgets) — Copyright (C) The Qt Company Ltd. and other contributors.
Used under the GNU Lesser General Public License version 3 (LGPL-3.0), which follows,
together with the GNU General Public License version 3 that it supplements.
Source code: https://download.qt.io/archive/qt/" "$lic/LGPL-3" "$lic/GPL-3"
write libvips.txt "libvips — used under the GNU Lesser General Public License version 2.1 (LGPL-2.1)." \
    "$doc/libvips42/copyright" "$lic/LGPL-2.1"
write exiv2.txt "Exiv2 — used under the GNU General Public License version 2 (GPL-2.0)." \
    "$doc/libexiv2-27/copyright" "$lic/GPL-2"
write libzip.txt "libzip — used under the 3-clause BSD licence (BSD-3-Clause)." "$doc/libzip4/copyright"
write pugixml.txt "pugixml — used under the MIT licence." "$doc/libpugixml1v5/copyright"
write nlohmann-json.txt "JSON for Modern C++ (nlohmann-json) — used under the MIT licence." \
    "$doc/nlohmann-json3-dev/copyright"
ls "$out"
