"""The strict workbook check must catch each fault a strict spreadsheet application refuses,
and accept what real producers write. Each case seeds one fault into a small workbook."""

import io
import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import xlsx_strict_check  # noqa: E402


def make_base(path):
    """Two sheets, shared strings, styles, a merge, a print area and an embedded picture."""
    import openpyxl
    from openpyxl.drawing.image import Image
    from openpyxl.drawing.spreadsheet_drawing import AnchorMarker, TwoCellAnchor
    from openpyxl.styles import Font
    from PIL import Image as PilImage

    book = openpyxl.Workbook()
    first = book.active
    first.title = "表紙"
    first["A1"] = "工事名"
    first["A1"].font = Font(bold=True)
    first["B2"] = 12
    first.merge_cells("A3:B4")
    first.print_area = "A1:D10"
    second = book.create_sheet("写真")
    second["A1"] = "写真名"
    png = io.BytesIO()
    PilImage.new("RGB", (8, 6), (200, 50, 50)).save(png, format="PNG")
    png.seek(0)
    picture = Image(png)
    picture.anchor = TwoCellAnchor(_from=AnchorMarker(col=1, row=1), to=AnchorMarker(col=3, row=4))
    second.add_image(picture)
    book.save(path)


def rewrite(src, dst, edits):
    """Copies the package, passing each part through edits[name](bytes) -> bytes or None
    (None drops the part); edits may also add parts under names not in the package."""
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as zout:
        names = zin.namelist()
        for name in names:
            data = zin.read(name)
            if name in edits:
                data = edits[name](data)
                if data is None:
                    continue
            zout.writestr(name, data)
        for name, edit in edits.items():
            if name not in names:
                zout.writestr(name, edit(b""))


def sub(pattern, replacement, count=1):
    def edit(data):
        text = data.decode("utf-8")
        new = re.sub(pattern, replacement, text, count=count)
        assert new != text, "seed pattern %r did not match" % pattern
        return new.encode("utf-8")
    return edit


SHEET1 = "xl/worksheets/sheet1.xml"
SHEET2 = "xl/worksheets/sheet2.xml"
WORKBOOK = "xl/workbook.xml"
DRAWING = "xl/drawings/drawing1.xml"
TYPES = "[Content_Types].xml"

# (case, edits, a word of the expected fault message)
SEEDED = [
    ("worksheet element out of order",
     {SHEET1: sub(r"(<mergeCells.*?</mergeCells>)(.*?)(<pageMargins[^>]*/>)", r"\3\2\1")},
     "schema order"),
    ("workbook element out of order",
     {WORKBOOK: sub(r"(<bookViews>.*?</bookViews>)(<sheets>.*?</sheets>)", r"\2\1")},
     "schema order"),
    ("sheet names equal ignoring case",
     {WORKBOOK: sub(r'name="写真"', 'name="表紙"')}, "occurs twice"),
    ("sheet name with a forbidden character",
     {WORKBOOK: sub(r'name="写真"', 'name="写真/1"')}, "invalid sheet name"),
    ("localSheetId beyond the sheets",
     {WORKBOOK: sub(r'localSheetId="0"', 'localSheetId="5"')}, "localSheetId"),
    ("activeTab beyond the sheets",
     {WORKBOOK: sub(r'activeTab="0"', 'activeTab="2"')},
     "activeTab"),
    ("two sheets selected",
     {SHEET2: sub(r"<sheetView ", '<sheetView tabSelected="1" ')}, "tabSelected"),
    ("relationship target missing",
     {"xl/_rels/workbook.xml.rels": sub(r'Target="styles.xml"', 'Target="styles9.xml"')},
     "missing part"),
    ("part without a content type",
     {"xl/media/extra.bin": lambda _: b"junk"}, "no content type"),
    ("anchor point not a number",
     {DRAWING: sub(r"<col>1</col>", "<col>B</col>")}, "whole number"),
    ("anchor without its end point",
     {DRAWING: sub(r"<to>.*?</to>", "")}, "instead of"),
    ("picture pointing at no relationship",
     {DRAWING: sub(r'r:embed="rId1"', 'r:embed="rId7"')}, "missing relationship"),
    ("shared string index beyond the table",
     {SHEET1: sub(r'<c r="B2" t="n"><v>12</v>', '<c r="B2" t="s"><v>99</v>')}, "shared string"),
    ("style index beyond the cell formats",
     {SHEET1: sub(r'<c r="A1" s="1"', '<c r="A1" s="40"')}, "style"),
    ("defined name that looks like a cell",
     {WORKBOOK: sub(r'name="_xlnm.Print_Area"', 'name="AB12"')}, "invalid defined name"),
    ("character XML cannot hold",
     {SHEET2: lambda d: d.replace(b"</worksheet>", b"<!-- \xef\xbf\xbe --></worksheet>")},
     "cannot appear"),
    ("row beyond the sheet",
     {SHEET2: sub(r'<row r="1"', '<row r="1048577"')}, "outside"),
    ("content types with a prefix and overrides outside its namespace",
     {TYPES: lambda d: d.replace(b"<Types xmlns=", b"<ct:Types xmlns:ct=")
      .replace(b"</Types>", b"</ct:Types>").replace(b"<Default ", b"<ct:Default ")},
     "unexpected element"),
    ("overlapping merged ranges",
     {SHEET1: sub(r'<mergeCell ref="A3:B4"/>', '<mergeCell ref="A3:B4"/><mergeCell ref="B4:C5"/>')},
     "overlap"),
]


class StrictCheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.base = os.path.join(cls.tmp.name, "base.xlsx")
        make_base(cls.base)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def faults(self, path):
        return xlsx_strict_check.Checker(path).run()

    def test_accepts_workbooks_of_three_producers(self):
        books = [
            self.base,  # openpyxl
            os.path.join(SOURCE, "tests/core/ooxml/fixtures/libreoffice_book.xlsx"),
            os.path.join(SOURCE, "tests/core/fixtures/template_layout/template_libreoffice.xlsx"),
            os.path.join(SOURCE, "resources/写真帳テンプレート.xlsx"),
        ]
        for book in books:
            with self.subTest(book=os.path.basename(book)):
                self.assertEqual(self.faults(book), [])

    def test_catches_each_seeded_fault(self):
        for name, edits, expected in SEEDED:
            with self.subTest(case=name):
                path = os.path.join(self.tmp.name, "seeded.xlsx")
                rewrite(self.base, path, edits)
                faults = self.faults(path)
                self.assertTrue(any(expected in f for f in faults),
                                "%s: expected %r among %s" % (name, expected, faults))

    def test_command_line_exit_codes(self):
        script = os.path.join(HERE, "xlsx_strict_check.py")
        good = subprocess.run([sys.executable, script, self.base], capture_output=True, text=True)
        self.assertEqual(good.returncode, 0, good.stdout)
        bad_path = os.path.join(self.tmp.name, "bad.xlsx")
        rewrite(self.base, bad_path, SEEDED[0][1])
        bad = subprocess.run([sys.executable, script, bad_path], capture_output=True, text=True)
        self.assertEqual(bad.returncode, 1)
        self.assertIn("schema order", bad.stdout)
        not_zip = os.path.join(self.tmp.name, "not.xlsx")
        with open(not_zip, "wb") as f:
            f.write(b"plain text")
        self.assertEqual(subprocess.run([sys.executable, script, not_zip],
                                        capture_output=True).returncode, 1)


if __name__ == "__main__":
    unittest.main()
