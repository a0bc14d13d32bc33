#!/usr/bin/env python3
"""Strict check of an .xlsx package.

LibreOffice and openpyxl open almost anything; a strict spreadsheet application refuses a
workbook over an element out of schema order, a sheet name that differs from another only
in letter case, or an index that points nowhere, and offers to "repair" it. This checker
looks for those faults, reading the package with nothing but the standard library, so it
stays independent of the program's own package code.

Usage: xlsx_strict_check.py FILE.xlsx
Prints one line per fault and exits 1, or prints "OK" and exits 0.
"""

import posixpath
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS_MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_PKG_RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
NS_CT = "http://schemas.openxmlformats.org/package/2006/content-types"
NS_XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
NS_A = "http://schemas.openxmlformats.org/drawingml/2006/main"

REL_OFFICE_DOC = NS_R + "/officeDocument"
REL_WORKSHEET = NS_R + "/worksheet"
REL_CHARTSHEET = NS_R + "/chartsheet"
REL_DRAWING = NS_R + "/drawing"
REL_IMAGE = NS_R + "/image"
REL_STYLES = NS_R + "/styles"
REL_SST = NS_R + "/sharedStrings"

MAX_ROWS = 1048576
MAX_COLS = 16384

WORKBOOK_ORDER = [
    "fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews",
    "sheets", "functionGroups", "externalReferences", "definedNames", "calcPr",
    "oleSize", "customWorkbookViews", "pivotCaches", "smartTagPr", "smartTagTypes",
    "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst",
]
WORKSHEET_ORDER = [
    "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData",
    "sheetCalcPr", "sheetProtection", "protectedRanges", "scenarios", "autoFilter",
    "sortState", "dataConsolidate", "customSheetViews", "mergeCells", "phoneticPr",
    "conditionalFormatting", "dataValidations", "hyperlinks", "printOptions",
    "pageMargins", "pageSetup", "headerFooter", "rowBreaks", "colBreaks",
    "customProperties", "cellWatches", "ignoredErrors", "smartTags", "drawing",
    "legacyDrawing", "legacyDrawingHF", "drawingHF", "picture", "oleObjects",
    "controls", "webPublishItems", "tableParts", "extLst",
]
WORKSHEET_REPEATABLE = {"conditionalFormatting"}
STYLES_ORDER = [
    "numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs", "cellStyles",
    "dxfs", "tableStyles", "colors", "extLst",
]
ANCHOR_OBJECTS = {"sp", "grpSp", "graphicFrame", "cxnSp", "pic", "contentPart"}
CELL_TYPES = {"b", "d", "e", "inlineStr", "n", "s", "str"}

# Characters XML 1.0 cannot hold, raw or as a character reference.
XML_BAD_CHAR = re.compile("[^\t\n\r\u0020-\ud7ff\ue000-\ufffd\U00010000-\U0010ffff]")
CHAR_REF = re.compile(r"&#(x[0-9a-fA-F]+|[0-9]+);")
CELL_REF = re.compile(r"^\$?([A-Z]{1,3})\$?([0-9]{1,7})$")
SHEET_NAME_BAD = re.compile(r"[\[\]:*?/\\]")
DEFINED_NAME = re.compile(r"^[A-Za-z_\\\u0080-\uffff][A-Za-z0-9_.\\?\u0080-\uffff]*$")


class Checker:
    def __init__(self, path):
        self.path = path
        self.faults = []
        self.parts = {}
        self.content_types = {}

    def fault(self, part, message):
        self.faults.append("%s: %s" % (part, message))

    # --- package -----------------------------------------------------------------

    def read_package(self):
        try:
            archive = zipfile.ZipFile(self.path)
        except (zipfile.BadZipFile, OSError) as e:
            self.fault("(package)", "not a ZIP archive: %s" % e)
            return False
        names = archive.namelist()
        seen = set()
        for name in names:
            if name.endswith("/"):
                continue
            key = name.lower()
            if key in seen:
                self.fault(name, "entry name occurs twice (names ignore letter case)")
            seen.add(key)
            if name.startswith("/") or ".." in name.split("/") or "\\" in name:
                self.fault(name, "unsafe entry name")
            try:
                self.parts[name] = archive.read(name)
            except Exception as e:  # a damaged entry
                self.fault(name, "entry cannot be read: %s" % e)
        return True

    def xml(self, name):
        data = self.parts.get(name)
        if data is None:
            return None
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError:
            self.fault(name, "XML part is not UTF-8")
            return None
        bad = XML_BAD_CHAR.search(text.lstrip("\ufeff"))
        if bad:
            self.fault(name, "character U+%04X cannot appear in XML" % ord(bad.group()))
            return None
        for ref in CHAR_REF.finditer(text):
            value = ref.group(1)
            code = int(value[1:], 16) if value.startswith("x") else int(value)
            if code > 0x10FFFF or XML_BAD_CHAR.match(chr(code)):
                self.fault(name, "character reference &#%s; is not allowed in XML" % value)
                return None
        try:
            return ET.fromstring(data)
        except ET.ParseError as e:
            self.fault(name, "not well-formed XML: %s" % e)
            return None

    def check_content_types(self):
        root = self.xml("[Content_Types].xml")
        if root is None:
            if "[Content_Types].xml" not in self.parts:
                self.fault("[Content_Types].xml", "missing")
            return
        if root.tag != "{%s}Types" % NS_CT:
            self.fault("[Content_Types].xml", "root element is not Types of the content-types namespace")
        defaults = {}
        overrides = {}
        for child in root:
            tag = child.tag
            if tag == "{%s}Default" % NS_CT:
                ext = child.get("Extension", "").lower()
                if ext in defaults:
                    self.fault("[Content_Types].xml", "Default for .%s given twice" % ext)
                defaults[ext] = child.get("ContentType", "")
            elif tag == "{%s}Override" % NS_CT:
                part = child.get("PartName", "")
                if not part.startswith("/"):
                    self.fault("[Content_Types].xml", "Override part name %r is not absolute" % part)
                    continue
                if part.lower() in overrides:
                    self.fault("[Content_Types].xml", "Override for %s given twice" % part)
                overrides[part.lower()] = child.get("ContentType", "")
                if part[1:] not in self.parts:
                    self.fault("[Content_Types].xml", "Override names a missing part %s" % part)
            else:
                self.fault("[Content_Types].xml", "unexpected element %s" % tag)
        for name in self.parts:
            if name == "[Content_Types].xml":
                continue
            ctype = overrides.get("/" + name.lower())
            if ctype is None:
                # The extension is what follows the last dot, also in a name like ".rels".
                base = posixpath.basename(name)
                ext = base.rsplit(".", 1)[1].lower() if "." in base else ""
                ctype = defaults.get(ext)
            if not ctype:
                self.fault(name, "part has no content type")
            self.content_types[name] = ctype or ""

    # --- relationships -----------------------------------------------------------

    @staticmethod
    def rels_name(part):
        folder, base = posixpath.split(part)
        return posixpath.join(folder, "_rels", base + ".rels")

    def relationships(self, part):
        """Relationship id -> (type, resolved target or None for external, mode)."""
        name = self.rels_name(part) if part else "_rels/.rels"
        if name not in self.parts:
            return {}
        root = self.xml(name)
        if root is None:
            return {}
        rels = {}
        base = posixpath.dirname(part) if part else ""
        for rel in root:
            if rel.tag != "{%s}Relationship" % NS_PKG_RELS:
                self.fault(name, "unexpected element %s" % rel.tag)
                continue
            rid = rel.get("Id")
            target = rel.get("Target")
            rtype = rel.get("Type")
            if not rid or target is None or not rtype:
                self.fault(name, "relationship lacks Id, Type or Target")
                continue
            if rid in rels:
                self.fault(name, "relationship id %s used twice" % rid)
            if rel.get("TargetMode") == "External":
                rels[rid] = (rtype, None, "External")
                continue
            resolved = target[1:] if target.startswith("/") else posixpath.normpath(
                posixpath.join(base, target))
            if resolved not in self.parts:
                self.fault(name, "relationship %s points at a missing part %s" % (rid, target))
                resolved = None
            rels[rid] = (rtype, resolved, "Internal")
        return rels

    def check_all_relationship_parts(self):
        for name in list(self.parts):
            if not name.endswith(".rels"):
                continue
            folder, base = posixpath.split(name)
            if posixpath.basename(folder) != "_rels":
                self.fault(name, "relationships part outside a _rels folder")
                continue
            source = posixpath.join(posixpath.dirname(folder), base[: -len(".rels")])
            if source and source not in self.parts:
                self.fault(name, "relationships of a missing part %s" % source)
            self.relationships(source)

    # --- workbook ----------------------------------------------------------------

    def check_order(self, part, root, order, repeatable=()):
        position = {name: i for i, name in enumerate(order)}
        last = -1
        seen = set()
        for child in root:
            ns, local = split_tag(child.tag)
            if ns != NS_MAIN:
                if ns is None or local not in ("AlternateContent",):
                    self.fault(part, "element %s is not in the spreadsheet namespace" % child.tag)
                continue
            if local not in position:
                self.fault(part, "unknown element <%s>" % local)
                continue
            if local in seen and local not in repeatable:
                self.fault(part, "<%s> occurs twice" % local)
            seen.add(local)
            if position[local] < last:
                self.fault(part, "<%s> is out of schema order" % local)
            last = max(last, position[local])
        return seen

    def check_workbook(self):
        package_rels = self.relationships("")
        workbook = None
        for rtype, target, _ in package_rels.values():
            if rtype == REL_OFFICE_DOC:
                workbook = target
        if not workbook:
            self.fault("_rels/.rels", "no workbook (officeDocument relationship)")
            return
        root = self.xml(workbook)
        if root is None:
            return
        if root.tag != "{%s}workbook" % NS_MAIN:
            self.fault(workbook, "root element is not workbook of the spreadsheet namespace")
            return
        self.check_order(workbook, root, WORKBOOK_ORDER)
        rels = self.relationships(workbook)

        sheets = root.find("{%s}sheets" % NS_MAIN)
        sheet_list = [] if sheets is None else list(sheets.iter("{%s}sheet" % NS_MAIN))
        if not sheet_list:
            self.fault(workbook, "the workbook has no sheet")
        names = set()
        ids = set()
        visible = []
        self.sheet_parts = []
        for index, sheet in enumerate(sheet_list):
            name = sheet.get("name", "")
            if not name or len(name) > 31 or SHEET_NAME_BAD.search(name) \
                    or name.startswith("'") or name.endswith("'") or XML_BAD_CHAR.search(name):
                self.fault(workbook, "invalid sheet name %r" % name)
            if name.lower() in names:
                self.fault(workbook, "sheet name %r occurs twice (names ignore letter case)" % name)
            names.add(name.lower())
            sheet_id = sheet.get("sheetId")
            if not sheet_id or not sheet_id.isdigit() or sheet_id in ids:
                self.fault(workbook, "sheet %r has a missing or repeated sheetId" % name)
            ids.add(sheet_id)
            state = sheet.get("state", "visible")
            if state not in ("visible", "hidden", "veryHidden"):
                self.fault(workbook, "sheet %r has an invalid state %r" % (name, state))
            if state == "visible":
                visible.append(index)
            rid = sheet.get("{%s}id" % NS_R)
            rel = rels.get(rid)
            if rel is None:
                self.fault(workbook, "sheet %r has no relationship %s" % (name, rid))
                self.sheet_parts.append(None)
                continue
            if rel[0] not in (REL_WORKSHEET, REL_CHARTSHEET):
                self.fault(workbook, "sheet %r points at a %s part" % (name, rel[0].rsplit("/", 1)[-1]))
            self.sheet_parts.append(rel[1] if rel[0] == REL_WORKSHEET else None)
        if sheet_list and not visible:
            self.fault(workbook, "no sheet is visible")

        active = 0
        views = root.find("{%s}bookViews" % NS_MAIN)
        if views is not None:
            for view in views.findall("{%s}workbookView" % NS_MAIN):
                for attr in ("activeTab", "firstSheet"):
                    value = view.get(attr)
                    if value is None:
                        continue
                    if not value.isdigit() or int(value) >= len(sheet_list):
                        self.fault(workbook, "%s=%s is beyond the %d sheets" % (attr, value, len(sheet_list)))
                    elif attr == "activeTab":
                        active = int(value)
        if sheet_list and active < len(sheet_list) and active not in visible:
            self.fault(workbook, "the active sheet is hidden")
        self.active_sheet = active

        defined = root.find("{%s}definedNames" % NS_MAIN)
        if defined is not None:
            scopes = set()
            for item in defined.findall("{%s}definedName" % NS_MAIN):
                name = item.get("name", "")
                scope = item.get("localSheetId")
                if scope is not None and (not scope.isdigit() or int(scope) >= len(sheet_list)):
                    self.fault(workbook, "defined name %r has localSheetId %s beyond the sheets" % (name, scope))
                if not DEFINED_NAME.match(name) or re.match(r"^[A-Za-z]{1,3}[0-9]+$", name) \
                        or name.upper() in ("R", "C"):
                    self.fault(workbook, "invalid defined name %r" % name)
                if name.startswith("_xlnm.") and name in ("_xlnm.Print_Area", "_xlnm.Print_Titles") \
                        and scope is None:
                    self.fault(workbook, "%s without a sheet (localSheetId)" % name)
                key = (name.lower(), scope)
                if key in scopes:
                    self.fault(workbook, "defined name %r given twice for one scope" % name)
                scopes.add(key)
                if not (item.text or "").strip():
                    self.fault(workbook, "defined name %r has no value" % name)

        self.shared_string_count = None
        self.style_count = None
        for rtype, target, _ in rels.values():
            if rtype == REL_SST and target:
                self.check_shared_strings(target)
            elif rtype == REL_STYLES and target:
                self.check_styles(target)

        selected = []
        for index, part in enumerate(self.sheet_parts):
            if part:
                if self.check_worksheet(part, sheet_list[index].get("name", "")):
                    selected.append(index)
        if len(selected) > 1:
            self.fault(workbook, "%d sheets carry tabSelected; they would open grouped" % len(selected))
        elif selected and selected[0] != active:
            self.fault(workbook, "tabSelected is on sheet %d but the active sheet is %d" % (selected[0], active))

    def check_shared_strings(self, part):
        root = self.xml(part)
        if root is None:
            return
        items = root.findall("{%s}si" % NS_MAIN)
        self.shared_string_count = len(items)
        unique = root.get("uniqueCount")
        if unique is not None and unique.isdigit() and int(unique) != len(items):
            self.fault(part, "uniqueCount %s but %d strings" % (unique, len(items)))

    def check_styles(self, part):
        root = self.xml(part)
        if root is None:
            return
        self.check_order(part, root, STYLES_ORDER)

        def count(tag, child):
            element = root.find("{%s}%s" % (NS_MAIN, tag))
            if element is None:
                return 0, []
            items = element.findall("{%s}%s" % (NS_MAIN, child))
            declared = element.get("count")
            if declared is not None and declared.isdigit() and int(declared) != len(items):
                self.fault(part, "<%s count=%s> holds %d entries" % (tag, declared, len(items)))
            return len(items), items

        fonts, _ = count("fonts", "font")
        fills, _ = count("fills", "fill")
        borders, _ = count("borders", "border")
        style_xfs, _ = count("cellStyleXfs", "xf")
        cell_xfs, xfs = count("cellXfs", "xf")
        num_fmts = set()
        formats = root.find("{%s}numFmts" % NS_MAIN)
        if formats is not None:
            num_fmts = {f.get("numFmtId") for f in formats.findall("{%s}numFmt" % NS_MAIN)}
        for i, xf in enumerate(xfs):
            for attr, limit in (("fontId", fonts), ("fillId", fills), ("borderId", borders),
                                ("xfId", style_xfs)):
                value = xf.get(attr)
                if value is not None and (not value.isdigit() or int(value) >= limit):
                    self.fault(part, "cellXfs entry %d has %s=%s beyond %d" % (i, attr, value, limit))
            fmt = xf.get("numFmtId")
            if fmt is not None and fmt.isdigit() and int(fmt) >= 164 and fmt not in num_fmts:
                self.fault(part, "cellXfs entry %d uses an undefined number format %s" % (i, fmt))
        self.style_count = cell_xfs

    # --- worksheets --------------------------------------------------------------

    def check_worksheet(self, part, sheet_name):
        """Checks one worksheet; returns whether it carries tabSelected."""
        root = self.xml(part)
        if root is None:
            return False
        if root.tag != "{%s}worksheet" % NS_MAIN:
            self.fault(part, "root element is not worksheet of the spreadsheet namespace")
            return False
        where = "%s (%s)" % (part, sheet_name)
        seen = self.check_order(where, root, WORKSHEET_ORDER, WORKSHEET_REPEATABLE)
        if "sheetData" not in seen:
            self.fault(where, "no <sheetData>")
        rels = self.relationships(part)
        m = lambda tag: "{%s}%s" % (NS_MAIN, tag)

        selected = False
        views = root.find(m("sheetViews"))
        if views is not None:
            for view in views.findall(m("sheetView")):
                if view.get("tabSelected") in ("1", "true"):
                    selected = True

        cols = root.find(m("cols"))
        if cols is not None:
            last_max = 0
            for col in cols.findall(m("col")):
                lo, hi = to_int(col.get("min")), to_int(col.get("max"))
                if lo is None or hi is None or not 1 <= lo <= hi <= MAX_COLS:
                    self.fault(where, "column range min=%s max=%s is invalid" % (col.get("min"), col.get("max")))
                    continue
                if lo <= last_max:
                    self.fault(where, "column ranges overlap or are out of order at %d" % lo)
                last_max = hi

        data = root.find(m("sheetData"))
        last_row = 0
        if data is not None:
            for row in data:
                if row.tag != m("row"):
                    self.fault(where, "unexpected element in sheetData")
                    continue
                r = to_int(row.get("r"))
                if r is None or not 1 <= r <= MAX_ROWS:
                    self.fault(where, "row number %s is outside 1..%d" % (row.get("r"), MAX_ROWS))
                    continue
                if r <= last_row:
                    self.fault(where, "row %d is out of order" % r)
                last_row = r
                last_col = 0
                for cell in row:
                    if cell.tag != m("c"):
                        continue
                    ref = cell.get("r")
                    if ref is not None:
                        parsed = parse_ref(ref)
                        if parsed is None:
                            self.fault(where, "invalid cell reference %r" % ref)
                            continue
                        col, cell_row = parsed
                        if cell_row != r:
                            self.fault(where, "cell %s is in row %d" % (ref, r))
                        if col <= last_col:
                            self.fault(where, "cell %s is out of order" % ref)
                        last_col = col
                    self.check_cell(where, cell)

        merges = root.find(m("mergeCells"))
        if merges is not None:
            ranges = []
            items = merges.findall(m("mergeCell"))
            declared = merges.get("count")
            if declared is not None and (not declared.isdigit() or int(declared) != len(items)):
                self.fault(where, "mergeCells count=%s but %d ranges" % (declared, len(items)))
            for item in items:
                box = parse_range(item.get("ref", ""))
                if box is None:
                    self.fault(where, "invalid merged range %r" % item.get("ref"))
                    continue
                if box[0] == box[2] and box[1] == box[3]:
                    self.fault(where, "merged range %s is a single cell" % item.get("ref"))
                for other in ranges:
                    if overlaps(box, other[0]):
                        self.fault(where, "merged ranges %s and %s overlap" % (other[1], item.get("ref")))
                ranges.append((box, item.get("ref")))

        for tag, limit in (("rowBreaks", MAX_ROWS), ("colBreaks", MAX_COLS)):
            breaks = root.find(m(tag))
            if breaks is None:
                continue
            items = breaks.findall(m("brk"))
            declared = breaks.get("count")
            if declared is not None and (not declared.isdigit() or int(declared) != len(items)):
                self.fault(where, "%s count=%s but %d breaks" % (tag, declared, len(items)))
            for brk in items:
                value = to_int(brk.get("id"))
                if value is None or not 0 <= value <= limit:
                    self.fault(where, "%s break id %s is out of range" % (tag, brk.get("id")))

        for tag in ("drawing", "legacyDrawing", "legacyDrawingHF", "picture"):
            element = root.find(m(tag))
            if element is None:
                continue
            rid = element.get("{%s}id" % NS_R)
            rel = rels.get(rid)
            if rel is None:
                self.fault(where, "<%s> names a missing relationship %s" % (tag, rid))
            elif tag == "drawing":
                if rel[0] != REL_DRAWING:
                    self.fault(where, "<drawing> relationship is not a drawing")
                elif rel[1]:
                    self.check_drawing(rel[1])
        hyperlinks = root.find(m("hyperlinks"))
        if hyperlinks is not None:
            for link in hyperlinks.findall(m("hyperlink")):
                rid = link.get("{%s}id" % NS_R)
                if rid is not None and rid not in rels:
                    self.fault(where, "hyperlink names a missing relationship %s" % rid)
        return selected

    def check_cell(self, where, cell):
        ref = cell.get("r", "?")
        ctype = cell.get("t", "n")
        if ctype not in CELL_TYPES:
            self.fault(where, "cell %s has an invalid type %r" % (ref, ctype))
        style = cell.get("s")
        if style is not None:
            value = to_int(style)
            if value is None or value < 0 or (self.style_count is not None and value >= self.style_count):
                self.fault(where, "cell %s uses style %s beyond the %s cell formats"
                           % (ref, style, self.style_count))
        if ctype == "s":
            v = cell.find("{%s}v" % NS_MAIN)
            index = to_int(v.text if v is not None else None)
            if index is None or index < 0 or self.shared_string_count is None \
                    or index >= self.shared_string_count:
                self.fault(where, "cell %s refers to shared string %s of %s"
                           % (ref, v.text if v is not None else None, self.shared_string_count))

    # --- drawings ----------------------------------------------------------------

    def check_drawing(self, part):
        root = self.xml(part)
        if root is None:
            return
        if root.tag != "{%s}wsDr" % NS_XDR:
            self.fault(part, "root element is not wsDr of the spreadsheet-drawing namespace")
            return
        rels = self.relationships(part)
        ids = set()
        for anchor in root:
            ns, local = split_tag(anchor.tag)
            if ns != NS_XDR or local not in ("twoCellAnchor", "oneCellAnchor", "absoluteAnchor"):
                self.fault(part, "unexpected element %s in the drawing" % anchor.tag)
                continue
            children = [split_tag(c.tag)[1] for c in anchor]
            expected = {"twoCellAnchor": ["from", "to"], "oneCellAnchor": ["from", "ext"],
                        "absoluteAnchor": ["pos", "ext"]}[local]
            if children[:2] != expected or len(children) != 4 or children[2] not in ANCHOR_OBJECTS \
                    or children[3] != "clientData":
                self.fault(part, "%s holds %s instead of %s, one object, clientData"
                           % (local, children, expected))
                continue
            points = {}
            for child in list(anchor)[:2]:
                name = split_tag(child.tag)[1]
                if name in ("from", "to"):
                    points[name] = self.check_marker(part, child)
            start, end = points.get("from"), points.get("to")
            if start and end and (end[0:2] < start[0:2] or end[2:4] < start[2:4]):
                self.fault(part, "anchor ends before it starts")
            obj = list(anchor)[2]
            for props in obj.iter("{%s}cNvPr" % NS_XDR):
                pid = props.get("id")
                if pid is None or not pid.isdigit():
                    self.fault(part, "shape id %r is not a number" % pid)
                elif pid in ids:
                    self.fault(part, "shape id %s used twice" % pid)
                ids.add(pid)
                if props.get("name") is None:
                    self.fault(part, "shape %s has no name" % pid)
            for blip in obj.iter("{%s}blip" % NS_A):
                embed = blip.get("{%s}embed" % NS_R)
                link = blip.get("{%s}link" % NS_R)
                if embed is None and link is None:
                    self.fault(part, "picture without r:embed or r:link")
                for rid, external in ((embed, False), (link, True)):
                    if rid is None:
                        continue
                    rel = rels.get(rid)
                    if rel is None:
                        self.fault(part, "picture names a missing relationship %s" % rid)
                    elif rel[0] != REL_IMAGE:
                        self.fault(part, "picture relationship %s is not an image" % rid)
                    elif (rel[2] == "External") != external:
                        self.fault(part, "picture relationship %s: r:%s needs an %s target"
                                   % (rid, "link" if external else "embed",
                                      "external" if external else "internal"))

    def check_marker(self, part, marker):
        names = [split_tag(c.tag)[1] for c in marker]
        if names != ["col", "colOff", "row", "rowOff"]:
            self.fault(part, "anchor point holds %s instead of col, colOff, row, rowOff" % names)
            return None
        values = [to_int(c.text) for c in marker]
        if any(v is None for v in values):
            self.fault(part, "anchor point value is not a whole number")
            return None
        col, col_off, row, row_off = values
        if not 0 <= col < MAX_COLS or not 0 <= row < MAX_ROWS or col_off < 0 or row_off < 0:
            self.fault(part, "anchor point (%d, %d) is outside the sheet" % (col, row))
        return values

    def run(self):
        if not self.read_package():
            return self.faults
        self.check_content_types()
        self.check_all_relationship_parts()
        self.check_workbook()
        return self.faults


def split_tag(tag):
    if tag.startswith("{"):
        ns, local = tag[1:].split("}", 1)
        return ns, local
    return None, tag


def to_int(text):
    if text is None:
        return None
    text = text.strip()
    if not re.match(r"^-?[0-9]+$", text):
        return None
    return int(text)


def column_number(letters):
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - 64
    return n


def parse_ref(ref):
    match = CELL_REF.match(ref)
    if not match:
        return None
    col, row = column_number(match.group(1)), int(match.group(2))
    if not 1 <= col <= MAX_COLS or not 1 <= row <= MAX_ROWS:
        return None
    return col, row


def parse_range(text):
    parts = text.split(":")
    if len(parts) != 2:
        return None
    a, b = parse_ref(parts[0]), parse_ref(parts[1])
    if a is None or b is None or b[0] < a[0] or b[1] < a[1]:
        return None
    return (a[0], a[1], b[0], b[1])


def overlaps(a, b):
    return a[0] <= b[2] and b[0] <= a[2] and a[1] <= b[3] and b[1] <= a[3]


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-2])
        return 2
    faults = Checker(argv[1]).run()
    for line in faults:
        print(line)
    if faults:
        print("%d fault(s) in %s" % (len(faults), argv[1]))
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
