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

# What the libraries above use in their turn and what ships with them.
write GLib.txt "GLib — used by libvips; under the GNU Lesser General Public License version 2.1 or later." \
    "$doc/libglib2.0-0/copyright" "$lic/LGPL-2.1"
write libffi.txt "libffi — used by GLib; under the MIT licence." "$doc/libffi8/copyright"
write PCRE2.txt "PCRE2 — used by GLib and Qt; under the 3-clause BSD licence." \
    "$doc/libpcre2-16-0/copyright"
write libjpeg-turbo.txt "libjpeg-turbo — JPEG reading and writing for libvips; under the IJG licence, the
3-clause BSD licence and the zlib licence." "$doc/libjpeg62-turbo/copyright"
write libpng.txt "libpng — PNG reading for libvips and Qt; under the libpng licence." \
    "$doc/libpng16-16/copyright"
write zlib.txt "zlib — compression for libzip, libpng and Qt; under the zlib licence." \
    "$doc/zlib1g/copyright"
write libexif.txt "libexif — EXIF reading for libvips; under the GNU Lesser General Public License
version 2.1 or later." "$doc/libexif12/copyright" "$lic/LGPL-2.1"
write Little-CMS.txt "Little CMS (lcms2) — colour management for libvips; under the MIT licence." \
    "$doc/liblcms2-2/copyright"
write Expat.txt "Expat — XML reading for Exiv2 and fontconfig; under the MIT licence." \
    "$doc/libexpat1/copyright"
write FreeType.txt "FreeType — font rendering for Qt; under the FreeType License (FTL)." \
    "$doc/libfreetype6/copyright"
write HarfBuzz.txt "HarfBuzz — text shaping for Qt; under the MIT licence." "$doc/libharfbuzz0b/copyright"
write ICU.txt "ICU — Unicode support for Qt; under the Unicode licence." "$doc/libicu72/copyright"
write double-conversion.txt "double-conversion — number conversion for Qt; under the 3-clause BSD licence." \
    "$doc/libdouble-conversion3/copyright"
write MD4C.txt "MD4C — Markdown parsing for Qt; under the MIT licence." "$doc/libmd4c0/copyright"

# The program itself: Exiv2 is under the GPL, and Qt's LGPLv3 fits the GPL from version 3 on.
write Kanamiru.txt "カナミル
This program is free software: you can redistribute it and/or modify it under the terms of
the GNU General Public License as published by the Free Software Foundation, either version 3
of the License, or (at your option) any later version.

This program is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY;
without even the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.
See the GNU General Public License, which follows, for more details." "$lic/GPL-3"
ls "$out"
