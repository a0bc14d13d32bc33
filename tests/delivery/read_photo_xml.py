#!/usr/bin/env python3
"""Reads a delivery's PHOTO.XML as a Shift_JIS reader would and prints its records as JSON.

Only the standard library: the bytes are decoded with the strict "shift_jis" codec (JIS X
0208, no Windows extensions), so a character outside it fails the read.
"""

import json
import re
import sys
import xml.etree.ElementTree as ET


def main(path):
    raw = open(path, "rb").read()
    head = raw[:100].decode("ascii", "replace")
    if not re.match(r'<\?xml version="1\.0" encoding="Shift_JIS"\?>', head):
        raise SystemExit("no Shift_JIS declaration: %r" % head)
    text = raw.decode("shift_jis")
    # ElementTree reads text, not the declared encoding: drop the declaration.
    text = text.split("?>", 1)[1]
    root = ET.fromstring(text)

    def leaf(element, path):
        found = element.find(path)
        return None if found is None else (found.text or "")

    out = {
        "root": root.tag,
        "dtd_version": root.get("DTD_version"),
        "folder": leaf(root, "基礎情報/写真フォルダ名"),
        "standard": leaf(root, "基礎情報/適用要領基準"),
        "photos": [],
    }
    for photo in root.findall("写真情報"):
        out["photos"].append({
            "serial": leaf(photo, "写真ファイル情報/シリアル番号"),
            "file": leaf(photo, "写真ファイル情報/写真ファイル名"),
            "japanese": leaf(photo, "写真ファイル情報/写真ファイル日本語名"),
            "major": leaf(photo, "撮影工種区分/写真-大分類"),
            "class": leaf(photo, "撮影工種区分/写真区分"),
            "work_type": leaf(photo, "撮影工種区分/工種"),
            "work_kind": leaf(photo, "撮影工種区分/種別"),
            "work_detail": leaf(photo, "撮影工種区分/細別"),
            "title": leaf(photo, "撮影工種区分/写真タイトル"),
            "spot": leaf(photo, "撮影情報/撮影箇所"),
            "date": leaf(photo, "撮影情報/撮影年月日"),
            "representative": leaf(photo, "代表写真"),
            "frequency": leaf(photo, "提出頻度写真"),
            "control_value": leaf(photo, "施工管理値"),
            "remarks": leaf(photo, "請負者説明文"),
        })
    sys.stdout.write(json.dumps(out, ensure_ascii=True))


if __name__ == "__main__":
    main(sys.argv[1])
