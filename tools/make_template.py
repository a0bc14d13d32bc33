#!/usr/bin/python3
"""Writes the form template workbook resources/写真帳テンプレート.xlsx.

Run with Debian's python3-openpyxl:  /usr/bin/python3 tools/make_template.py [OUTPUT]

Each form sheet "N枚帳票" is one A4 portrait page of a construction photo book: N photo frames
(merged ranges) stacked on the left, a bordered table of text boxes to the right of each frame,
AA1 holding the photos per page and a print area enclosing exactly that page. The table sits
where the engine writes its texts when a form has no marker words: the title in the frame's
first row, the subtitle one row lower, a spare box, the photo name three rows lower and the
date in the frame's second-to-last row, all in the column two to the right of the frame.
The column between frame and texts carries the small labels of the boxes.
"""
import datetime
import sys
from pathlib import Path

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.utils.indexed_list import IndexedList
from openpyxl.worksheet.properties import PageSetupProperties

FONT_NAME = "ＭＳ Ｐゴシック"
LINE = Side(style="thin", color="FF404040")
LABEL_FILL = PatternFill("solid", fgColor="FFF2F2F2")
LABEL_FONT = Font(name=FONT_NAME, size=9, family=3, charset=128, color="FF404040")
VALUE_FONT = Font(name=FONT_NAME, size=10.5, family=3, charset=128)
PLACEHOLDER_FONT = Font(name=FONT_NAME, size=10, family=3, charset=128, color="FFA6A6A6")
CENTER = Alignment(horizontal="center", vertical="center")
VALUE_ALIGN = Alignment(horizontal="left", vertical="center", wrap_text=True, indent=1)
# One-line boxes shrink a long text (a date with era and time) instead of wrapping it
# into a second line that the box cannot show.
LINE_ALIGN = Alignment(horizontal="left", vertical="center", shrink_to_fit=True, indent=1)
NOTE_ALIGN = Alignment(horizontal="left", vertical="top", wrap_text=True, indent=1)

# The rows of one frame, top to bottom: (label, height in points). The engine's default text
# positions fix the meaning of rows 0-3 and of the second-to-last row; the rows marked None
# are the notes box, one merged box across all of them.
FRAME_ROWS = [
    ("工　種", 1.0),  # title
    ("種　別", 1.0),  # subtitle
    ("測　点", 1.0),  # spare: left for writing by hand
    ("写真名", 1.5),  # photo name, may wrap to two lines
    (None, 0.0),  # notes
    (None, 0.0),
    (None, 0.0),
    ("撮影日", 1.0),  # capture date
    ("撮影者", 1.0),
]
NOTE_LABEL = "備　考"
DEFAULT_ROW_HEIGHT = 13.5

# Per form: column widths of A (frame), B (frame), C (labels), D (texts) in characters, the
# heights in points of a text row and of a notes row, and of the spacer rows above the first
# frame, between frames and below the last one. Heights are whole pixels (0.75 pt steps).
# The widths leave room on A4 also where the standard font is replaced by one with wider
# digits (LibreOffice without the Japanese font draws columns about 16 % wider).
FORMS = {
    2: dict(widths=(26.5, 26.5, 5.5, 16.5), text_row=24.0, note_row=42.0, top=36.0, gap=60.0,
            bottom=36.0),
    3: dict(widths=(24.5, 24.5, 6.5, 19), text_row=21.0, note_row=27.75, top=24.0, gap=18.0,
            bottom=18.0),
}


def outline(ws, first_row, last_row, first_col, last_col):
    """A thin line around a block of cells (merged or not)."""
    for r in range(first_row, last_row + 1):
        for c in range(first_col, last_col + 1):
            ws.cell(r, c).border = Border(
                left=LINE if c == first_col else Side(),
                right=LINE if c == last_col else Side(),
                top=LINE if r == first_row else Side(),
                bottom=LINE if r == last_row else Side(),
            )


def frame_row_heights(spec):
    return [f * spec["text_row"] if label else spec["note_row"] for label, f in FRAME_ROWS]


def add_frame(ws, first_row, spec):
    heights = frame_row_heights(spec)
    last_row = first_row + len(FRAME_ROWS) - 1
    for i, h in enumerate(heights):
        ws.row_dimensions[first_row + i].height = h

    # The photo frame: columns A:B, with a placeholder the build removes with the lines.
    ws.merge_cells(start_row=first_row, start_column=1, end_row=last_row, end_column=2)
    outline(ws, first_row, last_row, 1, 2)
    placeholder = ws.cell(first_row, 1, "写　真")
    placeholder.font = PLACEHOLDER_FONT
    placeholder.alignment = CENTER

    note_first = first_row + next(i for i, (label, _) in enumerate(FRAME_ROWS) if label is None)
    note_last = first_row + max(i for i, (label, _) in enumerate(FRAME_ROWS) if label is None)
    for i, (label, f) in enumerate(FRAME_ROWS):
        row = first_row + i
        if label is None:
            continue
        ws.cell(row, 3, label)
        ws.cell(row, 4).alignment = VALUE_ALIGN if f > 1.0 else LINE_ALIGN
        ws.cell(row, 4).font = VALUE_FONT
        outline(ws, row, row, 3, 3)
        outline(ws, row, row, 4, 4)
    # Merged in one column only, so that they never look like photo frames.
    ws.merge_cells(start_row=note_first, start_column=3, end_row=note_last, end_column=3)
    ws.merge_cells(start_row=note_first, start_column=4, end_row=note_last, end_column=4)
    ws.cell(note_first, 3, NOTE_LABEL)
    ws.cell(note_first, 4).alignment = NOTE_ALIGN
    ws.cell(note_first, 4).font = VALUE_FONT
    outline(ws, note_first, note_last, 3, 3)
    outline(ws, note_first, note_last, 4, 4)
    for row in range(first_row, last_row + 1):
        label = ws.cell(row, 3)
        label.font = LABEL_FONT
        label.fill = LABEL_FILL
        label.alignment = CENTER
    return last_row


def add_form(wb, kind, spec):
    ws = wb.create_sheet(f"{kind}枚帳票")
    for letter, width in zip("ABCD", spec["widths"]):
        ws.column_dimensions[letter].width = width
    ws.column_dimensions["AA"].hidden = True

    row = 1
    ws.row_dimensions[row].height = spec["top"]
    for n in range(kind):
        last = add_frame(ws, row + 1, spec)
        row = last + 1
        ws.row_dimensions[row].height = spec["gap"] if n < kind - 1 else spec["bottom"]
    page_rows = row

    ws["AA1"] = kind
    ws.print_area = f"A1:D{page_rows}"

    ws.page_setup.paperSize = ws.PAPERSIZE_A4
    ws.page_setup.orientation = ws.ORIENTATION_PORTRAIT
    ws.page_setup.scale = 100
    ws.sheet_properties.pageSetUpPr = PageSetupProperties(fitToPage=False)
    ws.page_margins.left = 0.6
    ws.page_margins.right = 0.35
    ws.page_margins.top = 0.45
    ws.page_margins.bottom = 0.55
    ws.page_margins.header = 0.2
    ws.page_margins.footer = 0.25
    ws.print_options.horizontalCentered = True
    ws.oddFooter.center.text = "- &P -"
    ws.oddFooter.center.size = 9
    ws.sheet_view.showGridLines = False
    ws.sheet_format.defaultRowHeight = DEFAULT_ROW_HEIGHT
    ws.sheet_format.customHeight = False
    return ws


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else (
        Path(__file__).resolve().parent.parent / "resources" / "写真帳テンプレート.xlsx")
    wb = Workbook()
    # The workbook's standard font decides the unit of column widths; the engine measures
    # with the 8-pixel digit of the Japanese standard font.
    standard = Font(name=FONT_NAME, size=11, family=3, charset=128)
    wb._fonts = IndexedList([standard])
    wb._named_styles["Normal"].font = standard
    wb.remove(wb.active)
    for kind, spec in FORMS.items():
        add_form(wb, kind, spec)
    # The three-photo form opens first; only that sheet is selected.
    wb.active = len(wb.sheetnames) - 1
    for ws in wb.worksheets:
        ws.sheet_view.tabSelected = ws is wb.active
    stamp = datetime.datetime(2024, 4, 1, 9, 0, 0)
    wb.properties.creator = "カナミル"
    wb.properties.title = "写真帳テンプレート"
    wb.properties.created = stamp
    wb.properties.modified = stamp
    wb.properties.lastModifiedBy = "カナミル"
    out.parent.mkdir(parents=True, exist_ok=True)
    wb.save(out)
    print(out)


if __name__ == "__main__":
    main()
