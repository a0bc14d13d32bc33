#!/usr/bin/python3
"""Compares a workbook the Windows build wrote with the one the Linux build wrote from the
same photos: the strict package check (the suite's own tests/support/xlsx_strict_check.py),
openpyxl's view of every sheet, the linked pictures' targets (Windows form, same photos) and
LibreOffice's pages.

Usage: compare_books.py MODE WIN_BOOK LINUX_BOOK WIN_SITE LINUX_SITE PDF_DIR
"""
import os
import re
import subprocess
import sys
import urllib.parse
import zipfile

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))
# The repository's own strict checker, the one the suite uses: the check never depends on
# anything outside the checkout, and never passes by being skipped.
LINT = os.path.normpath(os.path.join(HERE, "..", "..", "tests", "support", "xlsx_strict_check.py"))

problems = []


def check(ok, text):
    if not ok:
        problems.append(text)


def sheet_view(ws):
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                cells[c.coordinate] = c.value
    return {
        "cells": cells,
        "merged": sorted(str(r) for r in ws.merged_cells.ranges),
        "print_area": ws.print_area,
        "row_breaks": [b.id for b in ws.row_breaks.brk],
        "pictures": len(ws._images),
    }


def link_targets(book):
    targets = []
    with zipfile.ZipFile(book) as z:
        for name in sorted(z.namelist()):
            if name.startswith("xl/drawings/_rels/"):
                xml = z.read(name).decode("utf-8")
                for m in re.finditer(r'Target="([^"]*)"[^>]*TargetMode="External"', xml):
                    targets.append(m.group(1))
    return targets


def pdf_pages(book, out_dir, tag):
    os.makedirs(out_dir, exist_ok=True)
    profile = "file://" + os.path.join(out_dir, "lo-profile")
    target = os.path.join(out_dir, tag)
    os.makedirs(target, exist_ok=True)
    subprocess.run(["soffice", f"-env:UserInstallation={profile}", "--headless",
                    "--convert-to", "pdf", "--outdir", target, book],
                   capture_output=True, timeout=300)
    pdf = os.path.join(target, os.path.splitext(os.path.basename(book))[0] + ".pdf")
    if not os.path.exists(pdf):
        return None, None
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    images = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True).stdout
    return pages, max(0, len(images.splitlines()) - 2)


def main():
    mode, win_book, linux_book, win_site, linux_site, pdf_dir = sys.argv[1:7]

    lint = subprocess.run([sys.executable, LINT, win_book], capture_output=True, text=True)
    check(lint.returncode == 0, f"strict check: {lint.stdout}{lint.stderr}")
    print(f"  strict check: {'ok' if lint.returncode == 0 else 'FAILED'}")

    win, lin = openpyxl.load_workbook(win_book), openpyxl.load_workbook(linux_book)
    check(win.sheetnames == lin.sheetnames, f"sheets {win.sheetnames} != {lin.sheetnames}")
    for name in lin.sheetnames:
        if name in win.sheetnames:
            a, b = sheet_view(win[name]), sheet_view(lin[name])
            for key in b:
                check(a[key] == b[key], f"{name} {key}: Windows {a[key]!r} != Linux {b[key]!r}")
    print(f"  openpyxl: {len(lin.sheetnames)} sheets compared")

    win_links, lin_links = link_targets(win_book), link_targets(linux_book)
    check(len(win_links) == len(lin_links), f"{len(win_links)} links != {len(lin_links)}")
    if mode == "embed":
        check(not win_links, f"embedded book links to {win_links[:3]}")
    win_prefix = win_site.replace("\\", "/").rstrip("/")
    for w, l in zip(win_links, lin_links):
        w_path = urllib.parse.unquote(w)
        l_path = urllib.parse.unquote(l)
        # Windows form: file:/// then a drive letter, never a POSIX path.
        check(re.match(r"^file:///[A-Za-z]:[\\/]", w_path) is not None, f"not a Windows link: {w}")
        w_rel = w_path[len("file:///"):].replace("\\", "/")
        check(w_rel.lower().startswith(win_prefix.lower() + "/"), f"{w} is not under {win_site}")
        l_rel = l_path[len("file://"):]
        check(w_rel[len(win_prefix):] == l_rel[len(linux_site):],
              f"link {w} names another photo than {l}")
    if win_links:
        print(f"  links: {len(win_links)}, e.g. {win_links[0]}")

    win_pages, win_images = pdf_pages(win_book, pdf_dir, "windows")
    lin_pages, lin_images = pdf_pages(linux_book, pdf_dir, "linux")
    check(win_pages is not None and win_pages == lin_pages,
          f"LibreOffice pages: Windows {win_pages} != Linux {lin_pages}")
    if mode == "embed":
        check(win_images == lin_images and win_images > 0,
              f"LibreOffice pictures: Windows {win_images} != Linux {lin_images}")
    print(f"  LibreOffice: {win_pages} pages, {win_images} pictures")

    for p in problems:
        print(f"FAIL ({mode}): {p}")
    print(f"{mode}: {'ok' if not problems else 'FAILED'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
