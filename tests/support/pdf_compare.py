#!/usr/bin/env python3
"""Compares a PDF with a reference PDF of the same workbook (LibreOffice's print of it).

Checks the page count, the page sizes, the words of every page (same texts in the same
order, each within the tolerance of its place in the reference) and the pictures (each
picture rectangle within the tolerance of the reference's). Prints every difference and
exits 1 when there is one, 0 otherwise.

    pdf_compare.py MINE.pdf REFERENCE.pdf [--tolerance-mm 2] [--ignore-picture N ...]
                   [--frames FRAMES.json [--frame-tolerance-mm 0.5]]

With --frames the reference is trusted only for what it gets right whatever widths its
fonts give its columns (the pages and their sizes, where they break, the characters of
every page, the order of the words that occur once on it, the number of pictures per
page), not for where things are: its columns, and with them its wrapping and its zoom for
fitting a sheet to the paper, follow its substitute fonts. The pictures are held against the frames the file names
instead: a list per page of {"frame": [x0, y0, x1, y1], "aspect": width / height} in
points from the page's top-left corner. Each frame must hold one picture of that aspect
(within 0.5 %), centred in it and filling its width or its height, all within the frame
tolerance.

Needs pdftotext (poppler) and pypdf (Debian: poppler-utils, python3-pypdf).
"""
import argparse
import json
import subprocess
import sys
import xml.etree.ElementTree as ET
from collections import Counter

from pypdf import PdfReader

MM = 72 / 25.4
ASPECT_TOLERANCE = 0.005


def words(path):
    """Per page: (text, x0, y0, x1, y1) in points, top-left origin."""
    out = subprocess.run(["pdftotext", "-bbox", path, "-"], check=True, capture_output=True).stdout
    root = ET.fromstring(out)
    pages = []
    for page in root.iter("{http://www.w3.org/1999/xhtml}page"):
        ws = []
        for w in page.iter("{http://www.w3.org/1999/xhtml}word"):
            ws.append((w.text or "", float(w.get("xMin")), float(w.get("yMin")),
                       float(w.get("xMax")), float(w.get("yMax"))))
        pages.append(ws)
    return pages


def multiply(a, b):
    return [a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3],
            a[2] * b[0] + a[3] * b[2], a[2] * b[1] + a[3] * b[3],
            a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]]


def pictures(path):
    """Per page: picture rectangles (x0, y0, x1, y1) in points, top-left origin, and the
    number of distinct picture objects in the file."""
    reader = PdfReader(path)
    objects = set()
    pages = []
    for page in reader.pages:
        height = float(page.mediabox.height)
        rects = []

        def walk(content, resources, ctm):
            resources = resources.get_object() if resources is not None else {}
            xobjects = resources.get("/XObject", {})
            xobjects = xobjects.get_object() if hasattr(xobjects, "get_object") else xobjects
            stack = []
            for operands, op in content.operations:
                if op == b"q":
                    stack.append(ctm)
                elif op == b"Q":
                    ctm = stack.pop() if stack else ctm
                elif op == b"cm":
                    ctm = multiply([float(v) for v in operands], ctm)
                elif op == b"Do":
                    ref = xobjects.get(operands[0])
                    obj = ref.get_object()
                    if obj.get("/Subtype") == "/Image":
                        objects.add(ref.idnum if hasattr(ref, "idnum") else id(obj))
                        xs = [ctm[4], ctm[4] + ctm[0], ctm[4] + ctm[2], ctm[4] + ctm[0] + ctm[2]]
                        ys = [ctm[5], ctm[5] + ctm[1], ctm[5] + ctm[3], ctm[5] + ctm[1] + ctm[3]]
                        rects.append((min(xs), height - max(ys), max(xs), height - min(ys)))
                    elif obj.get("/Subtype") == "/Form":
                        from pypdf.generic import ContentStream
                        matrix = [float(v) for v in obj.get("/Matrix", [1, 0, 0, 1, 0, 0])]
                        walk(ContentStream(obj, reader), obj.get("/Resources"),
                             multiply(matrix, ctm))

        from pypdf.generic import ContentStream
        contents = page.get_contents()
        if contents is not None:
            walk(ContentStream(contents, reader), page.get("/Resources"), [1, 0, 0, 1, 0, 0])
        pages.append(rects)
    return pages, len(objects)


def reading_order(ws):
    """Words in lines from top to bottom, each line from left to right. A word joins the
    line when its middle lies within half its height of the line's first word's middle,
    so that texts of different sizes side by side read as one line."""
    lines = []
    for w in sorted(ws, key=lambda w: (w[2] + w[4]) / 2):
        middle, half = (w[2] + w[4]) / 2, (w[4] - w[2]) / 2
        if lines and abs(middle - lines[-1][0]) <= half:
            lines[-1][1].append(w)
        else:
            lines.append((middle, [w]))
    return [w for _, line in lines for w in sorted(line, key=lambda w: w[1])]


def hold_against_frames(page, rects, frames, tol, faults):
    """Each frame holds one picture of its aspect, centred, filling its width or height.
    Returns the largest distance found."""
    worst = 0.0
    if len(rects) != len(frames):
        faults.append(f"page {page}: {len(rects)} pictures for {len(frames)} frames")
        return worst
    left = list(rects)
    for n, entry in enumerate(frames):
        fx0, fy0, fx1, fy1 = entry["frame"]
        fcx, fcy = (fx0 + fx1) / 2, (fy0 + fy1) / 2
        inside = [r for r in left if fx0 - tol <= (r[0] + r[2]) / 2 <= fx1 + tol and
                  fy0 - tol <= (r[1] + r[3]) / 2 <= fy1 + tol]
        if not inside:
            faults.append(f"page {page}: no picture in frame {n} {[round(v, 1) for v in entry['frame']]}")
            continue
        r = min(inside, key=lambda r: abs((r[0] + r[2]) / 2 - fcx) + abs((r[1] + r[3]) / 2 - fcy))
        left.remove(r)
        w, h = r[2] - r[0], r[3] - r[1]
        centre = max(abs((r[0] + r[2]) / 2 - fcx), abs((r[1] + r[3]) / 2 - fcy))
        fill = min(abs(w - (fx1 - fx0)), abs(h - (fy1 - fy0)))
        over = max(fx0 - r[0], fy0 - r[1], r[2] - fx1, r[3] - fy1, 0.0)
        aspect = (w / h) / entry["aspect"] - 1 if h > 0 else float("inf")
        worst = max(worst, centre, fill, over)
        where = f"page {page}: picture in frame {n} at {[round(v, 2) for v in r]} " \
                f"(frame {[round(v, 2) for v in entry['frame']]})"
        if abs(aspect) > ASPECT_TOLERANCE:
            faults.append(f"{where}: aspect {w / h:.4f} instead of {entry['aspect']:.4f}")
        if centre > tol:
            faults.append(f"{where}: {centre / MM:.2f} mm off the frame's centre")
        if fill > tol:
            faults.append(f"{where}: fills neither the width nor the height "
                          f"({fill / MM:.2f} mm short)")
        if over > tol:
            faults.append(f"{where}: {over / MM:.2f} mm over the frame's edge")
    return worst


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mine")
    parser.add_argument("reference")
    parser.add_argument("--tolerance-mm", type=float, default=2.0)
    parser.add_argument("--ignore-picture", action="append", default=[],
                        help="PAGE:INDEX (1-based page, 0-based picture) to leave out")
    parser.add_argument("--frames")
    parser.add_argument("--frame-tolerance-mm", type=float, default=0.5)
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    frames = None
    if args.frames:
        with open(args.frames, encoding="utf-8") as f:
            frames = json.load(f)
    tol = args.tolerance_mm * MM
    faults = []

    mine_reader, ref_reader = PdfReader(args.mine), PdfReader(args.reference)
    if len(mine_reader.pages) != len(ref_reader.pages):
        faults.append(f"pages: {len(mine_reader.pages)} instead of {len(ref_reader.pages)}")
    for i, (a, b) in enumerate(zip(mine_reader.pages, ref_reader.pages), 1):
        if abs(float(a.mediabox.width) - float(b.mediabox.width)) > tol or \
                abs(float(a.mediabox.height) - float(b.mediabox.height)) > tol:
            faults.append(f"page {i}: size {a.mediabox} instead of {b.mediabox}")

    worst_word = 0.0
    for i, (mine, ref) in enumerate(zip(words(args.mine), words(args.reference)), 1):
        mine, ref = reading_order(mine), reading_order(ref)
        mine_text = [w[0] for w in mine]
        ref_text = [w[0] for w in ref]
        if frames is not None:
            # The reference wraps and fits its texts in its own column widths: the page
            # holds the same characters, and the words that occur once on both pages come
            # in the same order.
            if Counter("".join(mine_text)) != Counter("".join(ref_text)):
                faults.append(f"page {i}: texts {mine_text} instead of {ref_text}")
            once = [w for w in mine_text if mine_text.count(w) == 1 and ref_text.count(w) == 1]
            ref_once = [w for w in ref_text if w in once]
            if once != ref_once:
                faults.append(f"page {i}: words in the order {once} instead of {ref_once}")
            continue
        if "".join(mine_text) != "".join(ref_text):
            faults.append(f"page {i}: texts {mine_text} instead of {ref_text}")
            continue
        # Words may be split differently; compare the places of their characters' runs by
        # matching words of equal text in order.
        j = 0
        for w in ref:
            k = next((n for n in range(j, len(mine)) if mine[n][0] == w[0]), None)
            if k is None:
                continue
            m = mine[k]
            j = k + 1
            # The bottom of a word's box comes from the font's descent as the PDF's font
            # descriptor states it, which differs between writers for the same font: the
            # left, top and right edges are compared.
            dist = max(abs(m[1] - w[1]), abs(m[2] - w[2]), abs(m[3] - w[3]))
            worst_word = max(worst_word, dist)
            if args.verbose and dist > 0.5 * MM:
                print(f"page {i}: word {w[0]!r} at {[round(v, 1) for v in m[1:]]} vs "
                      f"{[round(v, 1) for v in w[1:]]} ({dist / MM:.2f} mm)")
            if dist > tol:
                faults.append(f"page {i}: word {w[0]!r} at {m[1]:.1f},{m[2]:.1f} instead of "
                              f"{w[1]:.1f},{w[2]:.1f} ({dist / MM:.2f} mm)")

    ignored = set(args.ignore_picture)
    (mine_pics, mine_objects), (ref_pics, _) = pictures(args.mine), pictures(args.reference)
    worst_picture = 0.0
    for i, (mine, ref) in enumerate(zip(mine_pics, ref_pics), 1):
        if len(mine) != len(ref):
            faults.append(f"page {i}: {len(mine)} pictures instead of {len(ref)}")
            continue
        if frames is not None:
            page_frames = frames[i - 1] if i - 1 < len(frames) else []
            worst_picture = max(worst_picture,
                                hold_against_frames(i, mine, page_frames,
                                                    args.frame_tolerance_mm * MM, faults))
            continue
        mine = sorted(mine, key=lambda r: (round(r[1] / (5 * MM)), r[0]))
        ref = sorted(ref, key=lambda r: (round(r[1] / (5 * MM)), r[0]))
        for n, (m, r) in enumerate(zip(mine, ref)):
            if f"{i}:{n}" in ignored:
                continue
            dist = max(abs(a - b) for a, b in zip(m, r))
            worst_picture = max(worst_picture, dist)
            if dist > tol:
                faults.append(f"page {i}: picture {n} at {[round(v, 1) for v in m]} instead of "
                              f"{[round(v, 1) for v in r]} ({dist / MM:.2f} mm)")
    words_told = "words not placed" if frames is not None else f"worst word {worst_word / MM:.2f} mm"
    against = "frame" if frames is not None else "picture"
    print(f"pages {len(mine_reader.pages)}, {words_told}, "
          f"worst {against} {worst_picture / MM:.3f} mm, picture objects {mine_objects}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
