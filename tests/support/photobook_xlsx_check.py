#!/usr/bin/python3
"""Checks a built photo book with openpyxl against a JSON expectation.

Usage: photobook_xlsx_check.py BOOK.xlsx EXPECTATION.json     exit 0 when all matched

The expectation (every key optional):
{
  "sheets": ["01_全景", ...],             sheet names in order
  "active": 0,                            index of the active sheet, the only one selected
  "per_sheet": {
    "NAME": {
      "print_area": "A1:D62",              without sheet name and "$"
      "row_breaks": [31],                  rows below which a manual break lies
      "merged": ["A2:B10", ...],           the exact set of merged ranges
      "cells": {"D5": "text", "A2": null}, values (null: the cell is empty)
      "page_break_preview": true,          view and zoom 100 for both zooms
      "borders": {"A2": false},            whether the cell has a line on any side
      "pictures": 3                        embedded pictures (openpyxl reads those only)
    }
  }
}
"""
import json
import sys

import openpyxl


def norm_area(area):
    if isinstance(area, (list, tuple)):
        area = ",".join(area)
    area = area or ""
    parts = []
    for piece in area.split(","):
        piece = piece.split("!")[-1]
        parts.append(piece.replace("$", ""))
    return ",".join(parts)


def main():
    book, expectation_path = sys.argv[1], sys.argv[2]
    with open(expectation_path, encoding="utf-8") as f:
        want = json.load(f)
    wb = openpyxl.load_workbook(book)
    problems = []

    names = wb.sheetnames
    if "sheets" in want and names != want["sheets"]:
        problems.append(f"sheets: {names} != {want['sheets']}")
    if "active" in want:
        if wb.index(wb.active) != want["active"]:
            problems.append(f"active: {wb.index(wb.active)} != {want['active']}")
        selected = [i for i, ws in enumerate(wb.worksheets) if ws.sheet_view.tabSelected]
        if selected != [want["active"]]:
            problems.append(f"selected sheets: {selected}")

    for name, expect in want.get("per_sheet", {}).items():
        if name not in names:
            problems.append(f"{name}: missing")
            continue
        ws = wb[name]
        if "print_area" in expect:
            got = norm_area(ws.print_area)
            if got != expect["print_area"]:
                problems.append(f"{name}: print area {got} != {expect['print_area']}")
        if "row_breaks" in expect:
            got = sorted(b.id for b in ws.row_breaks.brk)
            if got != expect["row_breaks"]:
                problems.append(f"{name}: row breaks {got} != {expect['row_breaks']}")
        if "merged" in expect:
            got = sorted(str(r) for r in ws.merged_cells.ranges)
            if got != sorted(expect["merged"]):
                problems.append(f"{name}: merged {got} != {sorted(expect['merged'])}")
        for ref, value in expect.get("cells", {}).items():
            got = ws[ref].value
            if got != value:
                problems.append(f"{name}!{ref}: {got!r} != {value!r}")
        for ref, lined in expect.get("borders", {}).items():
            b = ws[ref].border
            got = any(getattr(b, side).style for side in ("left", "right", "top", "bottom"))
            if got != lined:
                problems.append(f"{name}!{ref}: border {'present' if got else 'absent'}")
        if expect.get("page_break_preview"):
            view = ws.sheet_view
            if view.view != "pageBreakPreview":
                problems.append(f"{name}: view {view.view}")
            if view.zoomScale != 100 or view.zoomScaleSheetLayoutView != 100:
                problems.append(f"{name}: zoom {view.zoomScale} / {view.zoomScaleSheetLayoutView}")
        if "pictures" in expect and len(ws._images) != expect["pictures"]:
            problems.append(f"{name}: pictures {len(ws._images)} != {expect['pictures']}")

    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
