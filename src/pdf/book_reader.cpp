/*
 * Reads a spreadsheet package (a zip of XML parts) into the models the PDF side draws from. The
 * constructor follows the root relationships to the workbook, then loads the theme colours, styles
 * and shared strings, and lists the visible worksheets with their print areas. These are kept in
 * theme_colors_, styles_, strings_ and sheets_. The theme must be read before the styles, because
 * colours in the styles refer to theme slots. read_sheet later parses one listed sheet on demand
 * into a SheetModel, looking up strings_ and adding the pictures from read_drawing. Style indexes
 * stay raw in the models and are resolved through StyleSheet::format and font_of.
 */
#include "pdf/book_reader.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cmath>

#include "base/error.h"
#include "core/ooxml/relationships.h"
#include "core/ooxml/shared_strings.h"
#include "core/ooxml/xml_util.h"

namespace pdf {

namespace {

namespace xml = ooxml::xml;
namespace rels = ooxml::rels;
using base::Error;

// The spreadsheet's first 64 indexed colours; 64 and above mean "automatic".
constexpr unsigned INDEXED_COLORS[] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Office's default theme, for packages without a theme part.
const std::vector<QColor>& default_theme() {
    // Listed in colour-index order (light 1 first), the same order as the theme loop below, which
    // writes slots 0 to 11 over these.
    static const std::vector<QColor> colors = {
        QColor(QRgb(0xFFFFFF)), QColor(QRgb(0x000000)), QColor(QRgb(0xE7E6E6)),
        QColor(QRgb(0x44546A)), QColor(QRgb(0x4472C4)), QColor(QRgb(0xED7D31)),
        QColor(QRgb(0xA5A5A5)), QColor(QRgb(0xFFC000)), QColor(QRgb(0x5B9BD5)),
        QColor(QRgb(0x70AD47)), QColor(QRgb(0x0563C1)), QColor(QRgb(0x954F72))};
    return colors;
}

// A negative tint scales lightness down, and a positive one moves it toward white. For l = 0.5,
// tint 0.4 gives 0.5 × 0.6 + 0.4 = 0.7, and tint −0.25 gives 0.375. An invalid (automatic) colour
// passes through unchanged.
QColor tinted(QColor color, double tint) {
    if (tint == 0.0 || !color.isValid()) {
        return color;
    }
    float h = 0, s = 0, l = 0, a = 0;
    color.getHslF(&h, &s, &l, &a);
    l = tint < 0 ? l * float(1.0 + tint) : l * float(1.0 - tint) + float(tint);
    color.setHslF(h, s, std::clamp(l, 0.0f, 1.0f), a);
    return color;
}

std::string part_name(const std::string& source, const std::string& target) {
    return rels::resolve(source, target);
}

double attr_double(const pugi::xml_node& node, const char* name, double fallback) {
    const pugi::xml_attribute a = node.attribute(name);
    // A missing attribute and an unparsable one both give the fallback.
    return a ? a.as_double(fallback) : fallback;
}

bool attr_bool(const pugi::xml_node& node, const char* name, bool fallback = false) {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) {
        return fallback;
    }
    const std::string v = a.value();
    // Any value other than these three, such as "0" or "false", reads as false.
    return v == "1" || v == "true" || v == "on";
}

// A font element's value child: <b/> is on, <b val="0"/> off.
bool flag(const pugi::xml_node& font, std::string_view name) {
    const pugi::xml_node n = xml::child(font, name);
    // No child at all reads as off.
    return n && attr_bool(n, "val", true);
}

// A cell value as the general number format shows it: up to eleven significant digits.
QString general_number(double value) {
    // Whole numbers below 1e11 print as plain digits. Anything else goes through 'g' with ten
    // significant digits, so 0.30000000000000004 shows as "0.3" and large values switch to
    // upper-case exponent form.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e11) {
        return QString::number(static_cast<long long>(value));
    }
    QString text = QString::number(value, 'g', 10);
    return text.contains(u'e') ? text.toUpper() : text;
}

// Each comma-separated area loses its sheet prefix (everything up to the last '!'). It is then
// read as a cell range, a whole-row span or a whole-column span. Areas matching none of these are
// dropped, so the result may be empty.
std::vector<ooxml::CellRange> parse_areas(const QString& reference) {
    std::vector<ooxml::CellRange> areas;
    // "'3枚帳票'!$A$1:$I$56,'3枚帳票'!$K$1:$L$2": the sheet name may hold commas only
    // inside quotes.
    QString current;
    bool quoted = false;
    QStringList parts;
    for (const QChar c : reference) {
        if (c == u'\'') {
            // A quote toggles the state, so a doubled quote inside a sheet name toggles twice and
            // leaves it unchanged.
            quoted = !quoted;
        }
        if (c == u',' && !quoted) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    parts << current;
    for (const QString& part : parts) {
        const QString ref = part.mid(part.lastIndexOf(u'!') + 1).trimmed();
        if (const auto range = ooxml::parse_range_ref(ref)) {
            areas.push_back(*range);
        } else if (ref.contains(u':')) {
            // Whole columns ($A:$D) or whole rows ($1:$5).
            const QStringList ends = ref.split(u':');
            // For "$1:$5" both ends are numbers, giving rows 1 to 5 across every column. For
            // "$A:$D" they are letters, giving columns 1 to 4 down every row.
            const QString a = QString(ends[0]).remove(u'$');
            const QString b = QString(ends[1]).remove(u'$');
            bool ra = false, rb = false;
            const int row_a = a.toInt(&ra), row_b = b.toInt(&rb);
            if (ra && rb) {
                areas.push_back({row_a, 1, row_b, ooxml::MAX_COL});
            } else if (ooxml::column_number(a) > 0 && ooxml::column_number(b) > 0) {
                areas.push_back(
                    {1, ooxml::column_number(a), ooxml::MAX_ROW, ooxml::column_number(b)});
            }
        }
    }
    return areas;
}

}  // namespace

const CellFormat& StyleSheet::format(int index) const {
    static const CellFormat none;
    // An out-of-range index, including −1, gets one shared default-constructed format instead of
    // an error.
    return index >= 0 && index < static_cast<int>(formats.size()) ? formats[index] : none;
}

const FontSpec& StyleSheet::font_of(const CellFormat& format) const {
    // The font id is checked here rather than when styles are read, because read_format stores it
    // unchecked.
    return format.font >= 0 && format.font < static_cast<int>(fonts.size()) ? fonts[format.font]
                                                                            : default_font;
}

QString linked_file_path(const QString& target, const QString& book_folder) {
    QString path = target;
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        path = path.mid(5);
        while (path.startsWith(QLatin1String("//"))) {
            path = path.mid(1);
        }
        path = QUrl::fromPercentEncoding(path.toUtf8());
        // "/D:\写真\a.jpg": a Windows path behind the URL's slash.
        if (path.size() > 2 && path[0] == u'/' && path[2] == u':' && path[1].isLetter()) {
            path = path.mid(1);
        }
        return path;
    }
    path = QUrl::fromPercentEncoding(path.toUtf8());
    // A relative target is taken from the folder holding the book.
    return QFileInfo(path).isAbsolute() ? path : QDir(book_folder).filePath(path);
}

BookReader::BookReader(const QString& path) : path_(path), zip_(path) {
    pugi::xml_document root_rels;
    // A package without root relationships, or without an officeDocument relationship, is refused
    // with the same message.
    if (!zip_.has(QStringLiteral("_rels/.rels"))) {
        throw Error(QStringLiteral("Excel のブックではありません: %1").arg(path));
    }
    xml::parse(root_rels, zip_.read(QStringLiteral("_rels/.rels")), QStringLiteral("_rels/.rels"));
    const auto top = rels::list(root_rels);
    const rels::Relationship* office = rels::find_type(top, "officeDocument");
    if (!office) {
        throw Error(QStringLiteral("Excel のブックではありません: %1").arg(path));
    }
    // An empty source resolves the target from the package root.
    const std::string book_part = part_name("", office->target);
    pugi::xml_document book;
    xml::parse(book, zip_.read(QString::fromStdString(book_part)),
               QString::fromStdString(book_part));
    std::vector<rels::Relationship> book_rels;
    const std::string book_rels_part = rels::rels_part_of(book_part);
    if (zip_.has(QString::fromStdString(book_rels_part))) {
        pugi::xml_document doc;
        xml::parse(doc, zip_.read(QString::fromStdString(book_rels_part)),
                   QString::fromStdString(book_rels_part));
        book_rels = rels::list(doc);
    }

    // The defaults are set first, so a missing theme part or a malformed entry keeps Office's
    // colour for that slot.
    theme_colors_ = default_theme();
    if (const auto* theme = rels::find_type(book_rels, "theme")) {
        const std::string part = part_name(book_part, theme->target);
        if (zip_.has(QString::fromStdString(part))) {
            pugi::xml_document doc;
            xml::parse(doc, zip_.read(QString::fromStdString(part)), QString::fromStdString(part));
            const pugi::xml_node scheme =
                xml::child(xml::child(xml::root(doc), "themeElements"), "clrScheme");
            // The theme's order is dk1 lt1 dk2 lt2; colour indexes swap each pair.
            const char* order[] = {"lt1",     "dk1",     "lt2",     "dk2",
                                   "accent1", "accent2", "accent3", "accent4",
                                   "accent5", "accent6", "hlink",   "folHlink"};
            for (int i = 0; i < 12; ++i) {
                const pugi::xml_node entry = xml::child(scheme, order[i]);
                const pugi::xml_node srgb = xml::child(entry, "srgbClr");
                const pugi::xml_node sys = xml::child(entry, "sysClr");
                // A system colour contributes its last computed value. An entry that yields no
                // six-digit hex keeps its default.
                QString hex = srgb ? xml::attr(srgb, "val") : xml::attr(sys, "lastClr");
                if (hex.size() == 6) {
                    theme_colors_[i] = QColor(QStringLiteral("#") + hex);
                }
            }
        }
    }
    // Styles are read only after theme_colors_ is final, because their color_of looks it up.
    if (const auto* styles = rels::find_type(book_rels, "styles")) {
        read_styles(part_name(book_part, styles->target));
    }
    // Ensures at least one font and one format exist even when the book has no styles part.
    if (styles_.fonts.empty()) {
        styles_.fonts.push_back(FontSpec{});
    }
    if (styles_.formats.empty()) {
        styles_.formats.push_back(CellFormat{});
    }
    if (const auto* strings = rels::find_type(book_rels, "sharedStrings")) {
        read_strings(part_name(book_part, strings->target));
    }

    const pugi::xml_node book_root = xml::root(book);
    // Print areas keyed by localSheetId, which counts positions in <sheets>. If one id appears
    // twice, the later entry wins in the loop below.
    std::vector<std::pair<int, std::vector<ooxml::CellRange>>> areas;
    for (pugi::xml_node name :
         xml::children(xml::child(book_root, "definedNames"), "definedName")) {
        if (xml::attr(name, "name") == QLatin1String("_xlnm.Print_Area") &&
            name.attribute("localSheetId")) {
            areas.emplace_back(name.attribute("localSheetId").as_int(),
                               parse_areas(xml::text(name)));
        }
    }
    int position = 0;
    for (pugi::xml_node sheet : xml::children(xml::child(book_root, "sheets"), "sheet")) {
        // The position advances before hidden sheets are skipped, so indexes keep matching
        // localSheetId.
        const int index = position++;
        const QString state = xml::attr(sheet, "state");
        const auto* rel = rels::find_id(book_rels, xml::rel_attribute(sheet).value());
        // Chart sheets, dangling relationships and hidden or very hidden sheets are left out of
        // sheets_. read_sheet's index therefore counts visible worksheets only.
        if (!rel || !rels::type_is(rel->type, "worksheet") || state == QLatin1String("hidden") ||
            state == QLatin1String("veryHidden")) {
            continue;
        }
        SheetEntry entry{xml::attr(sheet, "name"), part_name(book_part, rel->target), {}};
        for (const auto& [id, ranges] : areas) {
            if (id == index) {
                entry.print_areas = ranges;
            }
        }
        sheets_.push_back(std::move(entry));
    }
}

QByteArray BookReader::read_part(const QString& part) {
    return zip_.read(part);
}

void BookReader::read_styles(const std::string& part) {
    if (!zip_.has(QString::fromStdString(part))) {
        return;
    }
    pugi::xml_document doc;
    xml::parse(doc, zip_.read(QString::fromStdString(part)), QString::fromStdString(part));
    const pugi::xml_node root = xml::root(doc);

    // A workbook may replace the indexed colours with its own palette.
    std::vector<QColor> indexed;
    // Starts from the built-in palette, then lets <indexedColors> overwrite slots in order.
    // Entries beyond 64 are counted but ignored.
    for (const unsigned rgb : INDEXED_COLORS) {
        indexed.push_back(QColor(QRgb(rgb)));
    }
    int slot = 0;
    for (pugi::xml_node c :
         xml::children(xml::child(xml::child(root, "colors"), "indexedColors"), "rgbColor")) {
        const QString rgb = xml::attr(c, "rgb");
        if (slot < 64 && rgb.size() == 8) {
            // An ARGB value such as "FF4472C4" loses its alpha byte and becomes "#4472C4".
            indexed[slot] = QColor(QStringLiteral("#") + rgb.mid(2));
        }
        ++slot;
    }
    // Precedence is an explicit rgb value (ARGB or plain RGB), then a theme slot, then an indexed
    // slot, and the tint is applied last. A missing node, an auto colour, or an index out of range
    // (indexed 64 and above) gives an invalid colour, which callers read as automatic.
    const auto color_of = [this, &indexed](const pugi::xml_node& node) -> QColor {
        if (!node) {
            return {};
        }
        QColor color;
        const QString rgb = xml::attr(node, "rgb");
        if (rgb.size() == 8) {
            color = QColor(QStringLiteral("#") + rgb.mid(2));
        } else if (rgb.size() == 6) {
            color = QColor(QStringLiteral("#") + rgb);
        } else if (node.attribute("theme")) {
            const int i = node.attribute("theme").as_int();
            if (i >= 0 && i < static_cast<int>(theme_colors_.size())) {
                color = theme_colors_[i];
            }
        } else if (node.attribute("indexed")) {
            const int i = node.attribute("indexed").as_int();
            if (i >= 0 && i < 64) {
                color = indexed[i];
            }
        }
        return tinted(color, attr_double(node, "tint", 0.0));
    };

    // Fonts are appended in file order, so a format's fontId indexes styles_.fonts directly. The
    // name and size fall back to Calibri and 11 when absent.
    for (pugi::xml_node font : xml::children(xml::child(root, "fonts"), "font")) {
        FontSpec spec;
        spec.name = xml::attr(xml::child(font, "name"), "val");
        if (spec.name.isEmpty()) {
            spec.name = QStringLiteral("Calibri");
        }
        spec.size = attr_double(xml::child(font, "sz"), "val", 11.0);
        spec.bold = flag(font, "b");
        spec.italic = flag(font, "i");
        const pugi::xml_node u = xml::child(font, "u");
        // <u/> with no val counts as underlined; only val="none" turns it off.
        spec.underline = u && xml::attr(u, "val") != QLatin1String("none");
        spec.strike = flag(font, "strike");
        spec.color = color_of(xml::child(font, "color"));
        styles_.fonts.push_back(spec);
    }
    std::vector<QColor> fills;
    for (pugi::xml_node fill : xml::children(xml::child(root, "fills"), "fill")) {
        const pugi::xml_node pattern = xml::child(fill, "patternFill");
        const QString type = xml::attr(pattern, "patternType");
        QColor color;
        if (type == QLatin1String("solid")) {
            color = color_of(xml::child(pattern, "fgColor"));
            // A solid fill with no usable foreground colour is treated as black.
            if (!color.isValid()) {
                color = Qt::black;
            }
        } else if (!type.isEmpty() && type != QLatin1String("none")) {
            // Patterns print as their foreground colour mixed with white; the few that forms
            // use (grey shades) read the same.
            color = color_of(xml::child(pattern, "fgColor"));
        } else if (const pugi::xml_node gradient = xml::child(fill, "gradientFill")) {
            color = color_of(xml::child(xml::child(gradient, "stop"), "color"));
        }
        // One entry per <fill>, including empty ones, so fillId stays a direct index.
        fills.push_back(color);
    }
    std::vector<std::array<LineSpec, 4>> borders;
    for (pugi::xml_node border : xml::children(xml::child(root, "borders"), "border")) {
        std::array<LineSpec, 4> sides;
        const char* names[] = {"left", "right", "top", "bottom"};
        // Names used in place of left and right when those are absent.
        const char* alt[] = {"start", "end", "top", "bottom"};
        for (int i = 0; i < 4; ++i) {
            pugi::xml_node side = xml::child(border, names[i]);
            if (!side) {
                side = xml::child(border, alt[i]);
            }
            const QString style = xml::attr(side, "style");
            if (!style.isEmpty() && style != QLatin1String("none")) {
                // Sides with no style, or with style "none", keep a default LineSpec.
                sides[i] = {style, color_of(xml::child(side, "color"))};
            }
        }
        borders.push_back(sides);
    }
    // fillId and borderId outside the lists leave the defaults. fontId is stored as given and
    // checked later by font_of.
    const auto read_format = [&](const pugi::xml_node& xf) {
        CellFormat format;
        format.font = xf.attribute("fontId").as_int(0);
        const int fill = xf.attribute("fillId").as_int(0);
        if (fill >= 0 && fill < static_cast<int>(fills.size())) {
            format.fill = fills[fill];
        }
        const int border = xf.attribute("borderId").as_int(0);
        if (border >= 0 && border < static_cast<int>(borders.size())) {
            format.left = borders[border][0];
            format.right = borders[border][1];
            format.top = borders[border][2];
            format.bottom = borders[border][3];
        }
        format.num_fmt = xf.attribute("numFmtId").as_int(0);
        if (const pugi::xml_node align = xml::child(xf, "alignment")) {
            format.horizontal = xml::attr(align, "horizontal");
            format.vertical = xml::attr(align, "vertical");
            format.wrap = attr_bool(align, "wrapText");
            format.shrink = attr_bool(align, "shrinkToFit");
            format.indent = align.attribute("indent").as_int(0);
        }
        return format;
    };
    // Appended in <cellXfs> order, which is the order a cell's s attribute indexes.
    for (pugi::xml_node xf : xml::children(xml::child(root, "cellXfs"), "xf")) {
        styles_.formats.push_back(read_format(xf));
    }
    // The Normal style is the first cell style format; its font sets the character width.
    const pugi::xml_node normal = xml::child(xml::child(root, "cellStyleXfs"), "xf");
    // When the Normal style's font is out of range, the first font is used instead.
    const int normal_font = normal ? normal.attribute("fontId").as_int(0) : 0;
    if (normal_font >= 0 && normal_font < static_cast<int>(styles_.fonts.size())) {
        styles_.default_font = styles_.fonts[normal_font];
    } else if (!styles_.fonts.empty()) {
        styles_.default_font = styles_.fonts.front();
    }
}

void BookReader::read_strings(const std::string& part) {
    if (!zip_.has(QString::fromStdString(part))) {
        return;
    }
    pugi::xml_document doc;
    xml::parse(doc, zip_.read(QString::fromStdString(part)), QString::fromStdString(part));
    // Kept in file order, which is the index a t="s" cell holds.
    for (pugi::xml_node si : xml::children(xml::root(doc), "si")) {
        strings_.push_back(ooxml::rich_text(si));
    }
}

SheetModel BookReader::read_sheet(int index) {
    // at() throws std::out_of_range for an index outside the visible sheets.
    const SheetEntry& entry = sheets_.at(index);
    SheetModel sheet;
    sheet.name = entry.name;
    sheet.print_areas = entry.print_areas;
    pugi::xml_document doc;
    xml::parse(doc, zip_.read(QString::fromStdString(entry.part)),
               QString::fromStdString(entry.part));
    const pugi::xml_node root = xml::root(doc);

    const pugi::xml_node format = xml::child(root, "sheetFormatPr");
    if (format.attribute("defaultColWidth")) {
        sheet.default_col_width = format.attribute("defaultColWidth").as_double();
    }
    // Without baseColWidth, 8 is used.
    sheet.base_col_width = format.attribute("baseColWidth").as_int(8);
    if (format.attribute("defaultRowHeight")) {
        sheet.default_row_height = format.attribute("defaultRowHeight").as_double();
    }

    for (pugi::xml_node col : xml::children(xml::child(root, "cols"), "col")) {
        ColumnSpec spec;
        spec.min = col.attribute("min").as_int(0);
        // max is capped at MAX_COL, and entries with a missing or reversed min/max are dropped.
        spec.max = std::min(col.attribute("max").as_int(0), ooxml::MAX_COL);
        if (col.attribute("width")) {
            spec.width = col.attribute("width").as_double();
        }
        spec.hidden = attr_bool(col, "hidden");
        spec.style = col.attribute("style").as_int(0);
        if (spec.min > 0 && spec.max >= spec.min) {
            sheet.columns.push_back(spec);
        }
    }

    ooxml::CellRange used;
    int next_row = 1;
    for (pugi::xml_node row : xml::children(xml::child(root, "sheetData"), "row")) {
        // A row without r follows the previous row. Cells below likewise follow the previous cell,
        // restarting at column 1 on each row.
        const int r = row.attribute("r").as_int(next_row);
        next_row = r + 1;
        RowSpec spec;
        if (row.attribute("ht")) {
            spec.height = row.attribute("ht").as_double();
        }
        spec.hidden = attr_bool(row, "hidden");
        sheet.rows[r] = spec;
        // A row's style counts only with customFormat set. −1 marks no row style and becomes 0 for
        // the cells.
        const int row_style = attr_bool(row, "customFormat") ? row.attribute("s").as_int(0) : -1;
        int next_col = 1;
        for (pugi::xml_node c : xml::children(row, "c")) {
            int col = next_col;
            if (c.attribute("r")) {
                if (const auto ref = ooxml::parse_cell_ref(xml::attr(c, "r"))) {
                    col = ref->col;
                }
            }
            next_col = col + 1;
            CellText cell;
            cell.style = c.attribute("s") ? c.attribute("s").as_int(0) : std::max(row_style, 0);
            const std::string type = c.attribute("t").value();
            const pugi::xml_node v = xml::child(c, "v");
            if (type == "s") {
                // A shared-string index outside strings_ gives empty text.
                const int i = QString::fromUtf8(v.child_value()).trimmed().toInt();
                cell.text =
                    i >= 0 && i < static_cast<int>(strings_.size()) ? strings_[i] : QString();
            } else if (type == "inlineStr") {
                cell.text = ooxml::rich_text(xml::child(c, "is"));
            } else if (type == "str" || type == "e") {
                cell.text = xml::decode_escapes(xml::text(v));
            } else if (type == "b") {
                if (v) {
                    cell.text = QString::fromUtf8(v.child_value()).trimmed() == QLatin1String("1")
                                    ? QStringLiteral("TRUE")
                                    : QStringLiteral("FALSE");
                }
            } else if (v && *v.child_value()) {
                bool ok = false;
                const double value = QString::fromUtf8(v.child_value()).trimmed().toDouble(&ok);
                if (ok) {
                    cell.text = general_number(value);
                    cell.number = true;
                }
            }
            // A cell with neither text nor a non-zero style is not kept. The used range therefore
            // covers only cells with content or formatting.
            if (cell.text.isEmpty() && cell.style == 0) {
                continue;
            }
            sheet.cells[{r, col}] = cell;
            // A first_row of 0 marks that no cell has been seen yet. After that, the range grows
            // to include each kept cell.
            used =
                used.first_row == 0
                    ? ooxml::CellRange{r, col, r, col}
                    : ooxml::CellRange{std::min(used.first_row, r), std::min(used.first_col, col),
                                       std::max(used.last_row, r), std::max(used.last_col, col)};
        }
    }
    sheet.used = used;

    for (pugi::xml_node merge : xml::children(xml::child(root, "mergeCells"), "mergeCell")) {
        if (const auto range = ooxml::parse_range_ref(xml::attr(merge, "ref"))) {
            sheet.merges.push_back(*range);
        }
    }
    for (pugi::xml_node brk : xml::children(xml::child(root, "rowBreaks"), "brk")) {
        sheet.row_breaks.push_back(brk.attribute("id").as_int());
    }
    for (pugi::xml_node brk : xml::children(xml::child(root, "colBreaks"), "brk")) {
        sheet.col_breaks.push_back(brk.attribute("id").as_int());
    }
    // Break ids are sorted because their order in the file is not relied on.
    std::sort(sheet.row_breaks.begin(), sheet.row_breaks.end());
    std::sort(sheet.col_breaks.begin(), sheet.col_breaks.end());

    PageSetup& page = sheet.page;
    const pugi::xml_node fit = xml::child(xml::child(root, "sheetPr"), "pageSetUpPr");
    page.fit_to_page = attr_bool(fit, "fitToPage");
    const pugi::xml_node options = xml::child(root, "printOptions");
    page.center_horizontally = attr_bool(options, "horizontalCentered");
    page.center_vertically = attr_bool(options, "verticalCentered");
    // Gridlines print only when gridLines is set and gridLinesSet is not explicitly off.
    page.print_gridlines =
        attr_bool(options, "gridLines") && attr_bool(options, "gridLinesSet", true);
    const pugi::xml_node margins = xml::child(root, "pageMargins");
    // Each missing margin keeps PageSetup's own default.
    page.left = attr_double(margins, "left", page.left);
    page.right = attr_double(margins, "right", page.right);
    page.top = attr_double(margins, "top", page.top);
    page.bottom = attr_double(margins, "bottom", page.bottom);
    page.header = attr_double(margins, "header", page.header);
    page.footer = attr_double(margins, "footer", page.footer);
    const pugi::xml_node setup = xml::child(root, "pageSetup");
    page.paper_size = setup.attribute("paperSize").as_int(9);
    page.landscape = xml::attr(setup, "orientation") == QLatin1String("landscape");
    // A scale outside 10 to 400 is pulled to the nearer end, so 5 becomes 10.
    page.scale = std::clamp(setup.attribute("scale").as_int(100), 10, 400);
    // Without fitToWidth or fitToHeight, each defaults to 1; they matter only when fit_to_page is
    // set.
    page.fit_width = setup.attribute("fitToWidth").as_int(1);
    page.fit_height = setup.attribute("fitToHeight").as_int(1);
    page.over_then_down = xml::attr(setup, "pageOrder") == QLatin1String("overThenDown");
    // Page numbers are printed as they count up from the first: a number that would run
    // out of range on the way is not one a sheet means.
    constexpr int MAX_FIRST_PAGE = 1000000;
    // firstPageNumber applies only with useFirstPageNumber. Clamping keeps counting up from it
    // within int range: 2000000000 becomes 1000000.
    if (attr_bool(setup, "useFirstPageNumber") && setup.attribute("firstPageNumber")) {
        page.first_page_number = std::clamp(setup.attribute("firstPageNumber").as_int(),
                                            -MAX_FIRST_PAGE, MAX_FIRST_PAGE);
    }
    const pugi::xml_node hf = xml::child(root, "headerFooter");
    // Only the odd-page header and footer are read.
    page.header_text = xml::text(xml::child(hf, "oddHeader"));
    page.footer_text = xml::text(xml::child(hf, "oddFooter"));

    const std::string rels_part = rels::rels_part_of(entry.part);
    // Drawings are looked up through the sheet's relationships. A sheet without them, or a drawing
    // whose relationship is external, gets no pictures.
    if (zip_.has(QString::fromStdString(rels_part))) {
        pugi::xml_document rels_doc;
        xml::parse(rels_doc, zip_.read(QString::fromStdString(rels_part)),
                   QString::fromStdString(rels_part));
        const auto all = rels::list(rels_doc);
        for (pugi::xml_node drawing : xml::children(root, "drawing")) {
            const auto* rel = rels::find_id(all, xml::rel_attribute(drawing).value());
            if (rel && !rel->external) {
                read_drawing(part_name(entry.part, rel->target), sheet);
            }
        }
    }
    return sheet;
}

// Collects only pictures (a pic element with a blip) from each anchor. Shapes, charts and anchors
// whose picture resolves to no relationship are skipped.
void BookReader::read_drawing(const std::string& part, SheetModel& sheet) {
    if (!zip_.has(QString::fromStdString(part))) {
        return;
    }
    pugi::xml_document doc;
    xml::parse(doc, zip_.read(QString::fromStdString(part)), QString::fromStdString(part));
    std::vector<rels::Relationship> links;
    const std::string rels_part = rels::rels_part_of(part);
    if (zip_.has(QString::fromStdString(rels_part))) {
        pugi::xml_document rels_doc;
        xml::parse(rels_doc, zip_.read(QString::fromStdString(rels_part)),
                   QString::fromStdString(rels_part));
        links = rels::list(rels_doc);
    }
    const QString book_folder = QFileInfo(path_).absolutePath();
    // A missing child has an empty value and reads as 0.
    const auto marker = [](const pugi::xml_node& node, int& cell, long long& offset,
                           const char* cell_name, const char* offset_name) {
        cell = QString::fromUtf8(xml::child(node, cell_name).child_value()).trimmed().toInt();
        offset =
            QString::fromUtf8(xml::child(node, offset_name).child_value()).trimmed().toLongLong();
    };
    for (pugi::xml_node anchor : xml::root(doc).children()) {
        const std::string_view kind = xml::local_name(anchor.name());
        if (kind != "twoCellAnchor" && kind != "oneCellAnchor" && kind != "absoluteAnchor") {
            continue;
        }
        const pugi::xml_node pic = xml::child(anchor, "pic");
        const pugi::xml_node blip = xml::child(xml::child(pic, "blipFill"), "blip");
        if (!blip) {
            continue;
        }
        PictureSpec spec;
        const pugi::xml_attribute embed = xml::rel_attribute(blip, "embed");
        const pugi::xml_attribute link = xml::rel_attribute(blip, "link");
        // An embedded image is preferred over a linked file when both are given.
        if (const auto* rel = rels::find_id(links, embed ? embed.value() : "")) {
            spec.source.part = QString::fromStdString(part_name(part, rel->target));
        } else if (const auto* rel = rels::find_id(links, link ? link.value() : "")) {
            spec.source.file = linked_file_path(QString::fromStdString(rel->target), book_folder);
        } else {
            continue;
        }
        // A one-cell or absolute anchor carries the size; a two-cell anchor's picture has it
        // in its shape properties.
        pugi::xml_node ext = xml::child(anchor, "ext");
        if (!ext) {
            ext = xml::child(xml::child(xml::child(pic, "spPr"), "xfrm"), "ext");
        }
        spec.cx = ext.attribute("cx").as_llong();
        spec.cy = ext.attribute("cy").as_llong();
        if (kind == "absoluteAnchor") {
            const pugi::xml_node pos = xml::child(anchor, "pos");
            // Absolute pictures keep only x and y, and leave the cell markers unset.
            spec.absolute = true;
            spec.x = pos.attribute("x").as_llong();
            spec.y = pos.attribute("y").as_llong();
        } else {
            marker(xml::child(anchor, "from"), spec.from_col, spec.from_coloff, "col", "colOff");
            // The row is read through a local int and then stored in the spec, for the from marker
            // and the to marker alike.
            int row = 0;
            marker(xml::child(anchor, "from"), row, spec.from_rowoff, "row", "rowOff");
            spec.from_row = row;
            if (kind == "twoCellAnchor") {
                marker(xml::child(anchor, "to"), spec.to_col, spec.to_coloff, "col", "colOff");
                marker(xml::child(anchor, "to"), row, spec.to_rowoff, "row", "rowOff");
                spec.to_row = row;
            } else {
                // A one-cell picture has no to marker; its extent comes from cx and cy.
                spec.one_cell = true;
            }
        }
        sheet.pictures.push_back(spec);
    }
}

}  // namespace pdf
