#include "core/drawing_injection.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>

#include "core/error.h"
#include "core/package_folder.h"
#include "core/xml_text_edit.h"

namespace photobook_core {

namespace {

const QString XML_DECLARATION =
    QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
const QString NS_XDR =
    QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing");
const QString NS_A = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString NS_R =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString NS_PACKAGE_RELS =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString REL_IMAGE = NS_R + QStringLiteral("/image");
const QString REL_DRAWING = NS_R + QStringLiteral("/drawing");
const QString DRAWING_CONTENT_TYPE =
    QStringLiteral("application/vnd.openxmlformats-officedocument.drawing+xml");

// Worksheet children that the schema places after <drawing>.
const QList<QByteArray> AFTER_DRAWING = {"legacyDrawing",   "legacyDrawingHF", "drawingHF",
                                         "picture",         "oleObjects",      "controls",
                                         "webPublishItems", "tableParts",      "extLst"};

// "x:" of "x:worksheet"; empty for an unprefixed name.
QByteArray name_prefix(const QByteArray& name) {
    const qsizetype colon = name.indexOf(':');
    return colon < 0 ? QByteArray() : name.left(colon + 1);
}

QByteArray local_name(const QByteArray& name) {
    return name.mid(name_prefix(name).size());
}

QString num(long long value) {
    return QString::number(value);
}

QString marker_xml(const char* tag, int col, long long coloff, int row, long long rowoff) {
    return QStringLiteral(
               "<xdr:%1><xdr:col>%2</xdr:col><xdr:colOff>%3</xdr:colOff>"
               "<xdr:row>%4</xdr:row><xdr:rowOff>%5</xdr:rowOff></xdr:%1>")
        .arg(QLatin1String(tag), num(col), num(coloff), num(row), num(rowoff));
}

QString anchor_xml(const PictureAnchor& item, int k) {
    return QStringLiteral("<xdr:twoCellAnchor editAs=\"twoCell\">") +
           marker_xml("from", item.from_col, item.from_coloff, item.from_row, item.from_rowoff) +
           marker_xml("to", item.to_col, item.to_coloff, item.to_row, item.to_rowoff) +
           QStringLiteral(
               "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"%1\" name=\"Picture %2\"/>"
               "<xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr>"
               "</xdr:nvPicPr><xdr:blipFill><a:blip r:link=\"rId%2\"/>"
               "<a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr>"
               "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"%3\" cy=\"%4\"/></a:xfrm>"
               "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>"
               "<xdr:clientData/></xdr:twoCellAnchor>")
               .arg(num(k + 1), num(k), num(item.cx), num(item.cy));
}

QString relationship_xml(const QString& id, const QString& type, const QString& target,
                         bool external) {
    return QStringLiteral("<Relationship Id=\"%1\" Type=\"%2\" Target=\"%3\"%4/>")
        .arg(xml_escaped(id), xml_escaped(type), xml_escaped(target),
             external ? QStringLiteral(" TargetMode=\"External\"") : QString());
}

QString relationships_part(const QString& relationships) {
    const QString open = QStringLiteral("<Relationships xmlns=\"%1\"").arg(NS_PACKAGE_RELS);
    if (relationships.isEmpty()) {
        return XML_DECLARATION + open + QStringLiteral("/>");
    }
    return XML_DECLARATION + open + QLatin1Char('>') + relationships +
           QStringLiteral("</Relationships>");
}

// All digits of a part's file name read as one number, 0 when it has none.
unsigned long long part_number(const QString& file_name) {
    unsigned long long number = 0;
    for (const QChar c : file_name) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            number = std::min(number * 10 + (c.unicode() - '0'), 1ULL << 60);
        }
    }
    return number;
}

bool is_plain_file_name(const QString& name) {
    return !name.isEmpty() && is_safe_entry_name(name) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && name != QLatin1String(".");
}

// The next free relationship id number of a relationships part.
long long next_relationship_number(const QByteArray& rels) {
    static const QRegularExpression id_pattern(
        QStringLiteral(R"((?<![\w:])Id\s*=\s*(["'])rId(\d+)\1)"));
    long long largest = 0;
    auto matches = id_pattern.globalMatch(QString::fromUtf8(rels));
    while (matches.hasNext()) {
        bool ok = false;
        const long long n = matches.next().captured(2).toLongLong(&ok);
        if (ok) {
            largest = std::max(largest, n);
        }
    }
    return largest + 1;
}

QByteArray inserted(const QByteArray& text, qsizetype at, const QString& what) {
    QByteArray result = text;
    result.insert(at, what.toUtf8());
    return result;
}

// Adds the drawing relationship to the sheet's relationships part and returns its id number.
long long add_sheet_relationship(const QString& rels_path, const QString& drawing_file) {
    const QString target = QStringLiteral("../drawings/") + drawing_file;
    if (!QFileInfo::exists(rels_path)) {
        write_file(rels_path, relationships_part(relationship_xml(QStringLiteral("rId1"),
                                                                  REL_DRAWING, target, false))
                                  .toUtf8());
        return 1;
    }
    const QString part_name = QFileInfo(rels_path).fileName();
    const QByteArray rels = with_root_end_tag(read_file(rels_path), part_name);
    const long long number = next_relationship_number(rels);
    const XmlOutline outline = outline_xml(rels, part_name);
    write_file(rels_path, inserted(rels, outline.root_close,
                                   relationship_xml(QStringLiteral("rId") + num(number),
                                                    REL_DRAWING, target, false)));
    return number;
}

void add_drawing_element(const QString& sheet_path, const QString& sheet_name,
                         long long rel_number) {
    const QString part_name = QFileInfo(sheet_path).fileName();
    const QByteArray sheet = with_root_end_tag(read_file(sheet_path), part_name);
    const XmlOutline outline = outline_xml(sheet, part_name);
    // Some producers write the spreadsheet namespace with a prefix (<x:worksheet>); the
    // drawing element then takes the same prefix to stay in that namespace.
    const QByteArray prefix = name_prefix(outline.root_name);
    if (local_name(outline.root_name) != "worksheet") {
        throw Error(QStringLiteral("「%1」の形式が正しくありません。").arg(part_name));
    }
    qsizetype at = outline.root_close;
    for (const XmlChild& child : outline.children) {
        if (name_prefix(child.name) != prefix) {
            continue;
        }
        if (local_name(child.name) == "drawing") {
            throw Error(QStringLiteral("シート「%1」には既に図が含まれています。").arg(sheet_name));
        }
        if (AFTER_DRAWING.contains(local_name(child.name))) {
            at = child.offset;
            break;
        }
    }
    QByteArray result = inserted(sheet, at,
                                 QStringLiteral("<%1drawing r:id=\"rId%2\"/>")
                                     .arg(QString::fromUtf8(prefix))
                                     .arg(rel_number));
    const QByteArray root_tag =
        sheet.mid(outline.root_begin, outline.root_tag_end - outline.root_begin);
    if (!root_tag.contains("xmlns:r=")) {
        result = inserted(result, outline.root_begin + 1 + outline.root_name.size(),
                          QStringLiteral(" xmlns:r=\"%1\"").arg(NS_R));
    }
    write_file(sheet_path, result);
}

void add_content_type_overrides(const QString& types_path, const QStringList& drawing_files) {
    const QString part_name = QFileInfo(types_path).fileName();
    const QByteArray types = with_root_end_tag(read_file(types_path), part_name);
    const XmlOutline outline = outline_xml(types, part_name);
    QString overrides;
    for (const QString& file : drawing_files) {
        overrides += QStringLiteral("<Override PartName=\"/xl/drawings/%1\" ContentType=\"%2\"/>")
                         .arg(xml_escaped(file), DRAWING_CONTENT_TYPE);
    }
    write_file(types_path, inserted(types, outline.root_close, overrides));
}

struct SheetDrawing {
    unsigned long long order = 0;
    QString sheet_name;
    QString part_file;
    const std::vector<PictureAnchor>* items = nullptr;
};

std::vector<SheetDrawing> sheets_with_photos(
    const std::map<QString, std::vector<PictureAnchor>>& plan,
    const std::map<QString, QString>& sheet_file_map) {
    std::vector<SheetDrawing> sheets;
    for (const auto& [sheet_name, items] : plan) {
        if (items.empty()) {
            continue;
        }
        const auto file = sheet_file_map.find(sheet_name);
        if (file == sheet_file_map.end() || !is_plain_file_name(file->second)) {
            throw Error(
                QStringLiteral("シート「%1」のワークシートが見つかりません。").arg(sheet_name));
        }
        sheets.push_back({part_number(file->second), sheet_name, file->second, &items});
    }
    std::stable_sort(
        sheets.begin(), sheets.end(),
        [](const SheetDrawing& a, const SheetDrawing& b) { return a.order < b.order; });
    return sheets;
}

}  // namespace

QString build_drawing_xml(const std::vector<PictureAnchor>& items) {
    const QString open = QStringLiteral("<xdr:wsDr xmlns:xdr=\"%1\" xmlns:a=\"%2\" xmlns:r=\"%3\"")
                             .arg(NS_XDR, NS_A, NS_R);
    if (items.empty()) {
        return XML_DECLARATION + open + QStringLiteral("/>");
    }
    QString anchors;
    for (std::size_t i = 0; i < items.size(); ++i) {
        anchors += anchor_xml(items[i], static_cast<int>(i) + 1);
    }
    return XML_DECLARATION + open + QLatin1Char('>') + anchors + QStringLiteral("</xdr:wsDr>");
}

QString build_drawing_rels_xml(const std::vector<PictureAnchor>& items) {
    QString relationships;
    for (std::size_t i = 0; i < items.size(); ++i) {
        relationships +=
            relationship_xml(QStringLiteral("rId") + num(static_cast<long long>(i) + 1), REL_IMAGE,
                             escape_link_target(items[i].target), true);
    }
    return relationships_part(relationships);
}

QString _link_target_for(const QString& path, bool windows_form) {
    if (windows_form) {
        QString target = path;
        return QStringLiteral("file:///") + target.replace(QLatin1Char(' '), QLatin1String("%20"));
    }
    // A file URL of the absolute path: characters with a meaning in URLs are encoded, other
    // characters, Japanese ones included, stay readable.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString target = QStringLiteral("file://");
    for (const QChar c : absolute) {
        switch (c.unicode()) {
            case ' ':
                target += QLatin1String("%20");
                break;
            case '%':
                target += QLatin1String("%25");
                break;
            case '#':
                target += QLatin1String("%23");
                break;
            case '?':
                target += QLatin1String("%3F");
                break;
            default:
                // Control characters are not allowed in XML, even as references.
                if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
                    target += QLatin1Char('%') +
                              QString::number(c.unicode(), 16).rightJustified(2, u'0').toUpper();
                } else {
                    target += c;
                }
        }
    }
    return target;
}

QString escape_link_target(const QString& path) {
#ifdef _WIN32
    return _link_target_for(path, true);
#else
    return _link_target_for(path, false);
#endif
}

void inject_drawings(const QString& book_path, const QString& out_path,
                     const std::map<QString, std::vector<PictureAnchor>>& plan,
                     const std::map<QString, QString>& sheet_file_map) {
    const std::vector<SheetDrawing> sheets = sheets_with_photos(plan, sheet_file_map);

    // Removed when this function is left, also by a failure.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/photobook_XXXXXX"));
    if (!work.isValid()) {
        throw Error(
            QStringLiteral("作業用の一時フォルダを作成できません: %1").arg(work.errorString()));
    }
    const QDir root(work.path());
    const QStringList entry_order = extract_package(book_path, work.path());
    for (const char* folder : {"xl/drawings/_rels", "xl/worksheets/_rels"}) {
        if (!root.mkpath(QLatin1String(folder))) {
            throw Error(QStringLiteral("フォルダ「%1」を作成できません。")
                            .arg(QDir::toNativeSeparators(root.filePath(QLatin1String(folder)))));
        }
    }

    QStringList drawing_files;
    int number = 0;
    for (const SheetDrawing& sheet : sheets) {
        // Never overwrite a drawing the package already holds.
        QString drawing_file;
        do {
            drawing_file = QStringLiteral("drawing%1.xml").arg(++number);
        } while (QFileInfo::exists(root.filePath(QStringLiteral("xl/drawings/") + drawing_file)));

        write_file(root.filePath(QStringLiteral("xl/drawings/") + drawing_file),
                   build_drawing_xml(*sheet.items).toUtf8());
        write_file(root.filePath(QStringLiteral("xl/drawings/_rels/") + drawing_file +
                                 QStringLiteral(".rels")),
                   build_drawing_rels_xml(*sheet.items).toUtf8());
        const long long rel_number =
            add_sheet_relationship(root.filePath(QStringLiteral("xl/worksheets/_rels/") +
                                                 sheet.part_file + QStringLiteral(".rels")),
                                   drawing_file);
        add_drawing_element(root.filePath(QStringLiteral("xl/worksheets/") + sheet.part_file),
                            sheet.sheet_name, rel_number);
        drawing_files.append(drawing_file);
    }
    if (!drawing_files.isEmpty()) {
        add_content_type_overrides(root.filePath(QStringLiteral("[Content_Types].xml")),
                                   drawing_files);
    }

    const QString tmp_path = out_path + QStringLiteral(".tmp");
    archive_folder(work.path(), tmp_path, entry_order);
    replace_file(tmp_path, out_path);
}

}  // namespace photobook_core
