/*
 * Opens a package as a workbook, keeps one WorksheetData per sheet element in a shared
 * WorkbookData, lets sheets be copied, renamed, removed and activated, and writes the result back
 * as a zip. open checks the package step by step, from the content types through the main
 * relationship to each sheet, the shared strings and the styles, and records which parts are
 * reachable. Sheet operations change the workbook XML, relationship parts and content types
 * together, and set sheet_list_changed. save runs fixed passes over WorkbookData before write_zip:
 * merges, dimensions, macros, pictures, titles, selection, recalculation, part renumbering, and
 * cleanup of parts and content types.
 */
#include "core/ooxml/workbook.h"

#include <QRegularExpression>
#include <algorithm>
#include <deque>
#include <map>

#include "base/error.h"
#include "core/ooxml/app_properties.h"
#include "core/ooxml/content_types.h"
#include "core/ooxml/drawing.h"
#include "core/ooxml/relationships.h"
#include "core/ooxml/workbook_data.h"
#include "core/ooxml/xml_util.h"
#include "core/ooxml/zip_archive.h"

namespace ooxml {

// Schema order of the workbook element's children, so that ensure_ordered places a new bookViews
// or calcPr after its predecessors.
const std::vector<std::string_view> WORKBOOK_ORDER = {"fileVersion",
                                                      "fileSharing",
                                                      "workbookPr",
                                                      "AlternateContent",
                                                      "revisionPtr",
                                                      "absPath",
                                                      "workbookProtection",
                                                      "bookViews",
                                                      "sheets",
                                                      "functionGroups",
                                                      "externalReferences",
                                                      "definedNames",
                                                      "calcPr",
                                                      "oleSize",
                                                      "customWorkbookViews",
                                                      "pivotCaches",
                                                      "smartTagPr",
                                                      "smartTagTypes",
                                                      "webPublishing",
                                                      "fileRecoveryPr",
                                                      "webPublishObjects",
                                                      "extLst"};

namespace {

const char* const APP_PART = "docProps/app.xml";

// The message of a base::Error without its first line, for wrapping into another message.
QString reason_of(const base::Error& error) {
    const QString message = error.message();
    const qsizetype newline = message.indexOf(u'\n');
    return newline < 0 ? message : message.mid(newline + 1);
}

// Breadth-first walk from the package's own relationships ("") along every internal relationship.
// Targets are resolved against the part that holds them and matched through find, so the set holds
// stored names. Targets with no part are skipped, seen stops cycles, and the package itself is not
// in the result.
std::set<std::string> reachable_parts(Package& package) {
    std::set<std::string> seen;
    std::deque<std::string> queue{std::string()};
    while (!queue.empty()) {
        const std::string part = queue.front();
        queue.pop_front();
        pugi::xml_document* doc = nullptr;
        try {
            doc = package.rels(part);
        } catch (const base::Error&) {
            // Unreadable relationships of a part this layer does not use are left alone.
        }
        if (!doc) {
            continue;
        }
        for (const rels::Relationship& rel : rels::list(*doc)) {
            if (rel.external) {
                continue;
            }
            const std::string target = package.find(rels::resolve(part, rel.target));
            if (!target.empty() && seen.insert(target).second) {
                queue.push_back(target);
            }
        }
    }
    return seen;
}

// Rows numbered beyond the sheet's last row cannot be shown or kept by any spreadsheet
// application; a copy of them would make the output a damaged workbook.
void drop_rows_off_the_sheet(WorksheetData& sheet) {
    // Rows are collected before any is removed, and the part is marked edited only when one goes,
    // so a sheet without such rows keeps its original bytes.
    pugi::xml_node sheet_data = xml::child(sheet.root(), "sheetData");
    std::vector<pugi::xml_node> doomed;
    for (pugi::xml_node row : xml::children(sheet_data, "row")) {
        if (row.attribute("r").as_llong() > MAX_ROW) {
            doomed.push_back(row);
        }
    }
    if (doomed.empty()) {
        return;
    }
    sheet.book->package.edit(sheet.part);
    for (pugi::xml_node row : doomed) {
        sheet_data.remove_child(row);
    }
}

// self is the sheet being renamed and is left out of the duplicate check; it is nullptr for a new
// sheet. Rules: 1 to 31 UTF-16 units, no character below 0x20 or at or above 0xFFFE, none of
// []:*?/\, no apostrophe at either end, and no other sheet with the same name in any case.
void check_sheet_name(const WorkbookData& data, const QString& name, const WorksheetData* self) {
    const QRegularExpression bad(QStringLiteral("[\\[\\]:*?/\\\\]"));
    if (name.isEmpty()) {
        throw base::Error(QStringLiteral("シート名が空です"));
    }
    if (name.size() > 31) {
        throw base::Error(QStringLiteral("シート名が長すぎます (31 文字まで): %1").arg(name));
    }
    const bool control = std::any_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() >= 0xFFFE;
    });
    if (control || name.contains(bad) || name.startsWith(u'\'') || name.endsWith(u'\'')) {
        throw base::Error(QStringLiteral("シート名に使えない文字があります: %1").arg(name));
    }
    for (const auto& sheet : data.sheets) {
        if (sheet.get() != self &&
            name.compare(xml::attr(sheet->sheet_element, "name"), Qt::CaseInsensitive) == 0) {
            throw base::Error(QStringLiteral("同じ名前のシートがあります: %1").arg(name));
        }
    }
}

// Replaces references to a sheet inside defined names: 'Old'!A1 and Old!A1.
QString rename_in_formula(const QString& formula, const QString& from, const QString& to) {
    QString out = formula;
    // The quoted form doubles apostrophes, as formulas do, and is replaced as literal,
    // case-sensitive text.
    const QString quoted_from = u'\'' + QString(from).replace(u'\'', QLatin1String("''")) + u'\'';
    out.replace(quoted_from + u'!', quoted_sheet_name(to) + u'!');
    // A plain reference counts only at the start or after an operator, comma, parenthesis or
    // space, so renaming "Old" leaves "MyOld!A1" alone.
    const QRegularExpression plain(QStringLiteral("(^|[,(=+\\-*/&^<> ])") +
                                   QRegularExpression::escape(from) + QStringLiteral("!"));
    out.replace(plain,
                QStringLiteral("\\1") +
                    quoted_sheet_name(to).replace(QLatin1String("\\"), QLatin1String("\\\\")) +
                    u'!');
    return out;
}

// Whether a defined name's formula refers to the sheet ('Name'!A1 or Name!A1; sheet names
// compare ignoring case).
bool refers_to_sheet(const QString& formula, const QString& name) {
    // Checks the same two forms as rename_in_formula but ignores case in both, so "=data!A1"
    // refers to sheet "Data".
    const QString quoted = u'\'' + QString(name).replace(u'\'', QLatin1String("''")) + u'\'';
    if (formula.contains(quoted + u'!', Qt::CaseInsensitive)) {
        return true;
    }
    const QRegularExpression plain(QStringLiteral("(^|[,(=+\\-*/&^<> ])") +
                                       QRegularExpression::escape(name) + QStringLiteral("!"),
                                   QRegularExpression::CaseInsensitiveOption);
    return plain.match(formula).hasMatch();
}

}  // namespace

QString quoted_sheet_name(const QString& name) {
    // A name stays unquoted only when it starts with a letter or underscore, holds only letters,
    // digits, "_" and ".", and cannot be read as a cell reference, an R1C1 piece or TRUE/FALSE.
    // Examples: "Sheet1" stays as it is; "AB12", "R2C3" and "My Data" are quoted; "O'Brien"
    // becomes "'O''Brien'".
    const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.]*$"));
    const QRegularExpression like_ref(
        QStringLiteral("^([A-Za-z]{1,3}[0-9]+|[Rr][0-9]*|[Cc][0-9]*|[Rr][0-9]*[Cc][0-9]*|"
                       "[Tt][Rr][Uu][Ee]|[Ff][Aa][Ll][Ss][Ee])$"));
    if (plain.match(name).hasMatch() && !like_ref.match(name).hasMatch()) {
        return name;
    }
    return u'\'' + QString(name).replace(u'\'', QLatin1String("''")) + u'\'';
}

// Also serves as a membership check: callers that ignore the result rely on the throw.
int WorkbookData::index_of(const WorksheetData* sheet) const {
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (sheets[i].get() == sheet) {
            return static_cast<int>(i);
        }
    }
    throw base::Error(QStringLiteral("このシートはブックにありません"));
}

pugi::xml_document& WorkbookData::edit_content_types() {
    return package.edit(content_types::PART);
}

pugi::xml_node WorkbookData::defined_names() const {
    return xml::child(workbook_root(), "definedNames");
}

// With no table in the workbook, an empty one is made in the workbook's folder along with its
// relationship and content type. Its counters start at 0 so that SharedStrings::add can raise
// them. In either case the part is marked edited before the table is returned.
SharedStrings& WorkbookData::strings_for_edit() {
    if (strings_part.empty()) {
        strings_part = rels::dir_of(workbook_part) + "sharedStrings.xml";
        pugi::xml_document& doc = package.create_xml(strings_part);
        pugi::xml_node sst = doc.append_child("sst");
        sst.append_attribute("xmlns") = xml::NS_MAIN;
        sst.append_attribute("count") = 0;
        sst.append_attribute("uniqueCount") = 0;
        rels::add(package.edit_rels(workbook_part), "sharedStrings",
                  rels::relative(workbook_part, strings_part));
        content_types::set_override(edit_content_types(), strings_part,
                                    content_types::SHARED_STRINGS);
        strings.load(&doc);
    }
    package.edit(strings_part);
    return strings;
}

// Works like strings_for_edit, with a minimal stylesheet from init_styles.
Styles& WorkbookData::styles_for_edit() {
    if (styles_part.empty()) {
        styles_part = rels::dir_of(workbook_part) + "styles.xml";
        pugi::xml_document& doc = package.create_xml(styles_part);
        init_styles(doc);
        rels::add(package.edit_rels(workbook_part), "styles",
                  rels::relative(workbook_part, styles_part));
        content_types::set_override(edit_content_types(), styles_part, content_types::STYLES);
        styles.load(&doc);
    }
    package.edit(styles_part);
    return styles;
}

Workbook::Workbook(std::unique_ptr<WorkbookData> data) : data_(std::move(data)) {}
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

// The content types part is parsed at once, so malformed XML there fails the open rather than a
// later save.
Workbook Workbook::open(const QString& path) {
    try {
        auto data = std::make_unique<WorkbookData>(read_zip(path));
        data->path = path;
        Package& package = data->package;
        if (package.find(content_types::PART).empty()) {
            throw base::Error(QStringLiteral("Office Open XML のファイルではありません"));
        }
        package.xml(package.find(content_types::PART));
        pugi::xml_document* root_rels = package.rels("");
        const std::vector<rels::Relationship> package_rels =
            root_rels ? rels::list(*root_rels) : std::vector<rels::Relationship>();
        // The workbook part is the target of the package's officeDocument relationship, resolved
        // from the root.
        const rels::Relationship* main = rels::find_type(package_rels, "officeDocument");
        data->workbook_part = main ? package.find(rels::resolve("", main->target)) : std::string();
        if (data->workbook_part.empty()) {
            throw base::Error(QStringLiteral("ブックの本体が見つかりません"));
        }
        data->workbook = &package.xml(data->workbook_part);
        if (!xml::is(data->workbook_root(), "workbook")) {
            throw base::Error(QStringLiteral("スプレッドシートのブックではありません"));
        }
        // When the workbook has no relationships the list is empty, so any sheet element fails
        // below.
        const std::vector<rels::Relationship> book_rels =
            package.rels(data->workbook_part) ? rels::list(*package.rels(data->workbook_part))
                                              : std::vector<rels::Relationship>();
        // Gives "" for a missing or external relationship and for a target that names no part.
        const auto part_of = [&](const rels::Relationship* rel) {
            return rel && !rel->external
                       ? package.find(rels::resolve(data->workbook_part, rel->target))
                       : std::string();
        };
        // Cells refer into these parts by number: without them the sheets cannot be read.
        for (const char* kind : {"sharedStrings", "styles"}) {
            const rels::Relationship* rel = rels::find_type(book_rels, kind);
            // A missing relationship is allowed; one that names an absent part is not.
            if (rel && !rel->external && part_of(rel).empty()) {
                throw base::Error(QStringLiteral("ブックに %1 がありません")
                                .arg(QString::fromStdString(
                                    rels::resolve(data->workbook_part, rel->target))));
            }
        }
        // Each sheet element needs a relationship id that resolves to an existing part, of any
        // relationship type.
        for (pugi::xml_node sheet :
             xml::children(xml::child(data->workbook_root(), "sheets"), "sheet")) {
            const QString name = xml::attr(sheet, "name");
            const std::string part =
                part_of(rels::find_id(book_rels, xml::rel_attribute(sheet).value()));
            if (part.empty()) {
                throw base::Error(QStringLiteral("シート「%1」の内容がありません").arg(name));
            }
            // Sheets are found by name, and spreadsheet applications refuse a workbook
            // with two sheets of one name.
            for (const auto& earlier : data->sheets) {
                if (name.compare(xml::attr(earlier->sheet_element, "name"), Qt::CaseInsensitive) ==
                    0) {
                    throw base::Error(QStringLiteral("同じ名前のシートが二つあります: %1").arg(name));
                }
            }
            auto sheet_data = std::make_unique<WorksheetData>();
            sheet_data->book = data.get();
            sheet_data->sheet_element = sheet;
            sheet_data->part = part;
            sheet_data->doc = &package.xml(part);
            drop_rows_off_the_sheet(*sheet_data);
            data->sheets.push_back(std::move(sheet_data));
        }
        data->strings_part = part_of(rels::find_type(book_rels, "sharedStrings"));
        data->strings.load(data->strings_part.empty() ? nullptr : &package.xml(data->strings_part));
        data->styles_part = part_of(rels::find_type(book_rels, "styles"));
        data->styles.load(data->styles_part.empty() ? nullptr : &package.xml(data->styles_part));
        // Kept so that save can drop parts that only removed sheets or dropped relationships led
        // to.
        data->reachable_at_open = reachable_parts(package);
        return Workbook(std::move(data));
    } catch (const base::Error& error) {
        throw base::Error(QStringLiteral("ブックを開けません: %1\n%2").arg(path, reason_of(error)));
    }
}

// Each handle points at WorksheetData owned by the book and stays valid until that sheet is
// removed.
std::vector<Worksheet> Workbook::sheets() {
    std::vector<Worksheet> out;
    out.reserve(data_->sheets.size());
    for (const auto& sheet : data_->sheets) {
        out.push_back(Worksheet(this, sheet.get()));
    }
    return out;
}

// An exact, case-sensitive match, whereas has_sheet_name and check_sheet_name ignore case.
std::optional<Worksheet> Workbook::sheet(const QString& name) {
    for (const auto& sheet : data_->sheets) {
        if (xml::attr(sheet->sheet_element, "name") == name) {
            return Worksheet(this, sheet.get());
        }
    }
    return std::nullopt;
}

bool Workbook::has_sheet_name(const QString& name) const {
    return std::any_of(data_->sheets.begin(), data_->sheets.end(), [&](const auto& sheet) {
        return name.compare(xml::attr(sheet->sheet_element, "name"), Qt::CaseInsensitive) == 0;
    });
}

namespace {

// Relationships of a worksheet that a copy may share with its source. Drawings, comments,
// tables and controls belong to one sheet only and are not copied.
bool shared_by_copy(const std::string& type) {
    // Only these three types are kept; every other relationship of the source is dropped from the
    // copy.
    return rels::type_is(type, "hyperlink") || rels::type_is(type, "printerSettings") ||
           rels::type_is(type, "image");
}

// Counts up from the given number, checking names through find, so a name that differs only in
// case counts as taken. Example: stem "xl/worksheets/sheet" from 4, with sheet4.xml present, gives
// sheet5.xml.
std::string unused_name(const Package& package, const std::string& stem, const std::string& ext,
                        int from = 1) {
    for (int n = from;; ++n) {
        const std::string name = stem + std::to_string(n) + ext;
        if (package.find(name).empty()) {
            return name;
        }
    }
}

// Elements of a copied sheet that refer to relationships it does not have.
void drop_dangling_references(pugi::xml_node node, const std::set<std::string>& dropped) {
    // next is taken before child can be removed. When removing an element leaves its parent empty,
    // the parent goes too, unless it is the root element; only that one level is pruned.
    for (pugi::xml_node child = node.first_child(); child;) {
        pugi::xml_node next = child.next_sibling();
        const pugi::xml_attribute id = xml::rel_attribute(child);
        if (id && dropped.count(id.value()) != 0) {
            pugi::xml_node parent = child.parent();
            parent.remove_child(child);
            if (parent.parent().type() == pugi::node_element && !parent.first_child()) {
                parent.parent().remove_child(parent);
            }
        } else {
            drop_dangling_references(child, dropped);
        }
        child = next;
    }
}

void select_tab(WorksheetData& sheet, bool selected) {
    // sheet.edit() runs only when a view actually changes, so unchanged sheets keep their bytes.
    pugi::xml_node views = xml::child(sheet.root(), "sheetViews");
    for (pugi::xml_node view : xml::children(views, "sheetView")) {
        const bool now = view.attribute("tabSelected").as_bool();
        if (now != selected) {
            sheet.edit();
            if (selected) {
                xml::set_attr(view, "tabSelected", "1");
            } else {
                view.remove_attribute("tabSelected");
            }
        }
    }
    // A sheet to be selected that has no view at all gets one, bound to workbook view 0.
    if (selected && !xml::child(views, "sheetView")) {
        sheet.edit();
        pugi::xml_node node = xml::ensure_ordered(sheet.root(), "sheetViews", WORKSHEET_ORDER);
        pugi::xml_node view = xml::append(node, "sheetView");
        xml::set_attr(view, "tabSelected", "1");
        xml::set_attr(view, "workbookViewId", "0");
    }
}

pugi::xml_node workbook_view(WorkbookData& data) {
    // The first workbookView is used; bookViews and the view are created when missing.
    pugi::xml_node views = xml::ensure_ordered(data.workbook_root(), "bookViews", WORKBOOK_ORDER);
    pugi::xml_node view = xml::child(views, "workbookView");
    return view ? view : xml::append(views, "workbookView");
}

}  // namespace

Worksheet Workbook::copy_sheet(const Worksheet& source, const QString& new_name) {
    WorkbookData& data = *data_;
    WorksheetData& from = *source.data_;
    // Throws when the sheet is not in this book.
    data.index_of(&from);
    // Merges still held in memory are written into the source DOM first, so the copy carries them.
    from.write_merges();
    for (const auto& [row, entry] : from.rows) {
        if (entry.finished_through != 0) {
            throw base::Error(QStringLiteral("書き出し済みの行があるシートは複製できません: %1")
                            .arg(source.name()));
        }
    }
    check_sheet_name(data, new_name, nullptr);
    Package& package = data.package;

    const std::string dir = rels::dir_of(from.part);
    // The new part goes in the source's folder, numbered from the sheet count plus one upward: a
    // fourth sheet in a three-sheet book tries sheet4.xml first.
    const std::string part =
        unused_name(package, dir + "sheet", ".xml", static_cast<int>(data.sheets.size()) + 1);
    pugi::xml_document& doc = package.create_xml(part);
    // The copy duplicates the whole source DOM.
    doc.reset(*from.doc);

    // Ids of relationships the copy does not get; elements that use them are removed below.
    std::set<std::string> dropped;
    if (pugi::xml_document* source_rels = package.rels(from.part)) {
        pugi::xml_document& copy_rels = package.edit_rels(part);
        pugi::xml_node top = xml::root(copy_rels);
        for (pugi::xml_node rel : xml::children(xml::root(*source_rels), "Relationship")) {
            const std::string type = rel.attribute("Type").value();
            if (!shared_by_copy(type)) {
                dropped.insert(rel.attribute("Id").value());
                continue;
            }
            // Kept relationships keep their ids, so references inside the copied XML still
            // resolve.
            pugi::xml_node copy = top.append_copy(rel);
            const bool external =
                std::string_view(rel.attribute("TargetMode").value()) == "External";
            if (rels::type_is(type, "printerSettings") && !external) {
                // Printer settings are the sheet's own part: the copy gets a part of its own.
                const std::string settings =
                    package.find(rels::resolve(from.part, rel.attribute("Target").value()));
                if (!settings.empty()) {
                    // The copy's printer settings take the source name without its trailing
                    // number. Example: "xl/printerSettings/printerSettings1.bin" gives base
                    // ".../printerSettings" and the first free number from 1, such as
                    // printerSettings2.bin.
                    const auto dot = settings.rfind('.');
                    const std::string stem = settings.substr(0, dot);
                    const std::string base =
                        stem.substr(0, stem.find_last_not_of("0123456789") + 1);
                    const std::string name = unused_name(package, base, settings.substr(dot));
                    package.put_bytes(name, package.bytes(settings));
                    // When a content type is found for the source settings, the new part gets it
                    // as an override.
                    const std::string type_of =
                        content_types::type_of(package.xml(content_types::PART), settings);
                    if (!type_of.empty()) {
                        content_types::set_override(data.edit_content_types(), name, type_of);
                    }
                    xml::set_attr(copy, "Target", rels::relative(part, name).c_str());
                }
            }
        }
    }
    drop_dangling_references(doc, dropped);
    // Only the active sheet is selected; a selected copy would open grouped with it.
    for (pugi::xml_node view :
         xml::children(xml::child(xml::root(doc), "sheetViews"), "sheetView")) {
        view.remove_attribute("tabSelected");
    }

    data.edit_workbook();
    // The new sheetId is one above the highest in use, so it cannot collide with an existing one;
    // gaps left by removed sheets are not reused.
    long long sheet_id = 0;
    pugi::xml_node sheets = xml::child(data.workbook_root(), "sheets");
    for (pugi::xml_node sheet : xml::children(sheets, "sheet")) {
        sheet_id = std::max(sheet_id, sheet.attribute("sheetId").as_llong());
    }
    const std::string rel_id = rels::add(package.edit_rels(data.workbook_part), "worksheet",
                                         rels::relative(data.workbook_part, part));
    // The relationship attribute uses the prefix xml::rel_prefix reports for the workbook
    // document.
    const std::string r = xml::rel_prefix(*data.workbook);
    pugi::xml_node element = xml::append(sheets, "sheet");
    xml::set_attr(element, "name", new_name);
    xml::set_attr(element, "sheetId", sheet_id + 1);
    // A hidden source gives a hidden copy.
    if (from.sheet_element.attribute("state")) {
        xml::set_attr(element, "state", from.sheet_element.attribute("state").value());
    }
    xml::set_attr(element, (r + ":id").c_str(), rel_id.c_str());
    content_types::set_override(data.edit_content_types(), part, content_types::WORKSHEET);

    auto copy = std::make_unique<WorksheetData>();
    copy->book = &data;
    copy->sheet_element = element;
    copy->part = part;
    copy->doc = &doc;
    data.sheets.push_back(std::move(copy));
    // sheet_list_changed makes save update the sheet titles in the document properties.
    data.sheet_list_changed = true;
    return Worksheet(this, data.sheets.back().get());
}

void Workbook::rename_sheet(Worksheet& sheet, const QString& new_name) {
    WorkbookData& data = *data_;
    data.index_of(sheet.data_);
    const QString old_name = sheet.name();
    // The comparison is exact, so a change of case alone still renames; check_sheet_name skips
    // this sheet when it looks for duplicates.
    if (old_name == new_name) {
        return;
    }
    check_sheet_name(data, new_name, sheet.data_);
    data.edit_workbook();
    xml::set_attr(sheet.data_->sheet_element, "name", new_name);
    // Only defined names are rewritten here.
    for (pugi::xml_node name : xml::children(data.defined_names(), "definedName")) {
        const QString text = xml::text(name);
        const QString renamed = rename_in_formula(text, old_name, new_name);
        if (renamed != text) {
            name.text().set(renamed.toUtf8().constData());
        }
    }
    data.sheet_list_changed = true;
}

void Workbook::remove_sheet(const Worksheet& sheet) {
    WorkbookData& data = *data_;
    // index is the sheet's position before removal; localSheetId values and view tabs are compared
    // against it.
    const int index = data.index_of(sheet.data_);
    WorksheetData& gone = *sheet.data_;
    Package& package = data.package;
    data.edit_workbook();

    const std::string rel_id = xml::rel_attribute(gone.sheet_element).value();
    const QString gone_name = xml::attr(gone.sheet_element, "name");
    // The sheet's relationship, element, override, relationships part and own part go now. Parts
    // that were reachable at open and that only this sheet led to are removed at save by
    // drop_unreachable.
    rels::remove(package.edit_rels(data.workbook_part), rel_id);
    gone.sheet_element.parent().remove_child(gone.sheet_element);
    content_types::remove_override(data.edit_content_types(), gone.part);
    package.remove(package.find(rels::rels_part_of(gone.part)));
    package.remove(gone.part);

    // Sheet-scoped names follow their sheet's position. Names that refer to the removed
    // sheet go with it: a reference to a sheet that is not there makes spreadsheet
    // applications repair the workbook.
    if (pugi::xml_node names = data.defined_names()) {
        for (pugi::xml_node name : xml::children(names, "definedName")) {
            if (refers_to_sheet(xml::text(name), gone_name)) {
                names.remove_child(name);
                continue;
            }
            pugi::xml_attribute local = name.attribute("localSheetId");
            if (!local) {
                continue;
            }
            // Example: removing sheet 1 of 3 drops names local to sheet 1 and moves those of sheet
            // 2 to 1.
            if (local.as_int() == index) {
                names.remove_child(name);
            } else if (local.as_int() > index) {
                local.set_value(local.as_int() - 1);
            }
        }
        // An emptied definedNames element is removed rather than left empty.
        if (!xml::child(names, "definedName")) {
            data.workbook_root().remove_child(names);
        }
    }
    data.sheets.erase(data.sheets.begin() + index);

    const int count = static_cast<int>(data.sheets.size());
    for (pugi::xml_node view :
         xml::children(xml::child(data.workbook_root(), "bookViews"), "workbookView")) {
        for (const char* attribute : {"activeTab", "firstSheet"}) {
            pugi::xml_attribute a = view.attribute(attribute);
            if (!a) {
                continue;
            }
            // Tabs after the removed one move down, then the value is clamped to the remaining
            // sheets. With 3 sheets and activeTab 2, removing sheet 2 leaves 2, clamped to 1;
            // removing sheet 0 gives 1.
            int value = a.as_int();
            if (value > index) {
                --value;
            }
            a.set_value(std::max(0, std::min(value, count - 1)));
        }
    }
    data.sheet_list_changed = true;
}

void Workbook::set_active_sheet(int index) {
    WorkbookData& data = *data_;
    if (index < 0 || index >= static_cast<int>(data.sheets.size())) {
        throw base::Error(QStringLiteral("シートの番号が範囲外です: %1").arg(index));
    }
    data.edit_workbook();
    pugi::xml_node view = workbook_view(data);
    xml::set_attr(view, "activeTab", static_cast<long long>(index));
    // firstSheet is lowered to the active index when it lies past it.
    if (view.attribute("firstSheet").as_int() > index) {
        xml::set_attr(view, "firstSheet", static_cast<long long>(index));
    }
    // Every sheet is visited, so that only the active one ends with tabSelected.
    for (size_t i = 0; i < data.sheets.size(); ++i) {
        select_tab(*data.sheets[i], static_cast<int>(i) == index);
    }
}

namespace {

void update_dimensions(WorkbookData& data) {
    for (const auto& sheet : data.sheets) {
        // Sheets whose rows were never indexed, or whose part is unedited, keep the dimension they
        // have.
        if (!sheet->indexed || !data.package.is_edited(sheet->part)) {
            continue;
        }
        CellRange used;
        // span_of grows the range over each row's held cells. A range whose first_row is still 0
        // holds no cells and is written as "A1".
        for (const auto& [row, entry] : sheet->rows) {
            used = span_of(used, entry.held_cells(row));
        }
        pugi::xml_node dimension = xml::ensure_ordered(sheet->root(), "dimension", WORKSHEET_ORDER);
        xml::set_attr(dimension, "ref",
                      used.first_row == 0 ? QStringLiteral("A1") : range_ref_text(used));
    }
}

// The output is a plain workbook: no macros, and no calculation chain that could disagree
// with the edited cells (spreadsheet applications rebuild it).
void drop_calc_chain_and_macros(WorkbookData& data) {
    Package& package = data.package;
    if (pugi::xml_document* book_rels = package.rels(data.workbook_part)) {
        // The loop walks copies taken by rels::list, so the removals do not change what it visits.
        for (const rels::Relationship& rel : rels::list(*book_rels)) {
            if (rels::type_is(rel.type, "calcChain") || rels::type_is(rel.type, "vbaProject")) {
                // The calculation-chain and macro parts lose this reference here; drop_unreachable
                // removes them later in save.
                rels::remove(package.edit_rels(data.workbook_part), rel.id);
            }
        }
    }
    const std::string type =
        content_types::type_of(package.xml(content_types::PART), data.workbook_part);
    // A macro-enabled or template workbook type becomes the plain workbook type, matching the
    // dropped macros.
    if (type != content_types::WORKBOOK && (type.find("macroEnabled") != std::string::npos ||
                                            type.find(".template.") != std::string::npos)) {
        content_types::set_override(data.edit_content_types(), data.workbook_part,
                                    content_types::WORKBOOK);
    }
}

void write_pictures(WorkbookData& data) {
    Package& package = data.package;
    // New drawings and media go in "drawings" and "media" beside the workbook part, for example
    // "xl/drawings/drawing1.xml" and "xl/media/image1.png".
    const std::string drawings = rels::dir_of(data.workbook_part) + "drawings/drawing";
    const std::string media = rels::dir_of(data.workbook_part) + "media/image";
    // One media counter serves all sheets in this save and skips names already present.
    int next_media = 1;
    std::set<std::string> extensions;
    for (const auto& sheet : data.sheets) {
        if (sheet->pictures.empty()) {
            continue;
        }
        pugi::xml_document& ws = sheet->edit();
        std::string drawing_part;
        // An existing drawing is reused only when the drawing element leads, through an internal
        // drawing relationship, to a part that exists.
        pugi::xml_node element = xml::child(sheet->root(), "drawing");
        if (element) {
            if (pugi::xml_document* sheet_rels = package.rels(sheet->part)) {
                const auto all = rels::list(*sheet_rels);
                const rels::Relationship* rel =
                    rels::find_id(all, xml::rel_attribute(element).value());
                if (rel && !rel->external && rels::type_is(rel->type, "drawing")) {
                    drawing_part = package.find(rels::resolve(sheet->part, rel->target));
                }
            }
        }
        if (drawing_part.empty()) {
            drawing_part = unused_name(package, drawings, ".xml");
            drawing::init(package.create_xml(drawing_part));
            const std::string rel_id = rels::add(package.edit_rels(sheet->part), "drawing",
                                                 rels::relative(sheet->part, drawing_part));
            // Otherwise a new drawing is made. It replaces any drawing element that pointed
            // elsewhere, and the new element is inserted at its schema place.
            if (element) {
                sheet->root().remove_child(element);
            }
            element = xml::insert_ordered(sheet->root(), "drawing", WORKSHEET_ORDER);
            xml::set_attr(element, (xml::rel_prefix(ws) + ":id").c_str(), rel_id.c_str());
            content_types::set_override(data.edit_content_types(), drawing_part,
                                        content_types::DRAWING);
        }
        pugi::xml_document& doc = package.edit(drawing_part);
        pugi::xml_document& drawing_rels = package.edit_rels(drawing_part);
        // next_shape_ids keeps each drawing's next id across saves, because anchors moved out by
        // spill_nodes can no longer be read by next_shape_id.
        int& next_shape = data.next_shape_ids[drawing_part];
        int shape_id = std::max(next_shape, drawing::next_shape_id(doc));
        // The first free rId number is read once and then counted up locally, saving a rescan per
        // picture.
        long long rel_number = rels::next_id_number(drawing_rels);
        const std::string to_media = rels::relative(drawing_part, media);
        // The anchors leave memory in batches as they are written, so that the drawing of
        // thousands of pictures needs no more of it than that of a few.
        constexpr int ANCHORS_PER_BATCH = 256;
        pugi::xml_node batch_first;
        pugi::xml_node batch_last;
        int batched = 0;
        const auto spill_batch = [&] {
            if (batched > 0) {
                package.spill_nodes(drawing_part, batch_first, batch_last);
            }
            batched = 0;
        };
        for (const Picture& picture : sheet->pictures) {
            const std::string rel_id = "rId" + std::to_string(rel_number++);
            const bool linked = !picture.link.isEmpty();
            // A linked picture gets an external relationship to its link and no media part.
            if (linked) {
                rels::add_with_id(drawing_rels, rel_id, "image", picture.link.toStdString(), true);
            } else {
                const std::string ext = picture.extension.toStdString();
                std::string number;
                // Example: with image1.png present and next_media at 1, the loop moves on to
                // image2.png.
                do {
                    number = std::to_string(next_media++) + "." + ext;
                } while (!package.find(media + number).empty());
                package.put_spilled(media + number, picture.data);
                // Each new extension gets the default content type "image/<ext>" once per save.
                if (extensions.insert(ext).second) {
                    content_types::ensure_default(data.edit_content_types(), ext, "image/" + ext);
                }
                rels::add_with_id(drawing_rels, rel_id, "image", to_media + number);
            }
            batch_last = drawing::add_picture(doc, shape_id++, rel_id, picture.anchor, linked);
            // batch_first is the first anchor since the last spill. Every ANCHORS_PER_BATCH
            // anchors the run is moved out, so at most that many stay in memory, and spill_nodes
            // joins successive batches into one placeholder.
            if (batched++ == 0) {
                batch_first = batch_last;
            }
            if (batched == ANCHORS_PER_BATCH) {
                spill_batch();
            }
        }
        // Spills the last, partial batch.
        spill_batch();
        next_shape = shape_id;
        // Cleared so that a later save does not add the same pictures again.
        sheet->pictures.clear();
    }
}

void update_app_titles(WorkbookData& data) {
    Package& package = data.package;
    const std::string app = package.find(APP_PART);
    if (app.empty()) {
        return;
    }
    std::vector<QString> names;
    for (const auto& sheet : data.sheets) {
        names.push_back(xml::attr(sheet->sheet_element, "name"));
    }
    try {
        // The part is marked edited only when the titles actually changed.
        if (app_properties::set_sheet_titles(package.xml(app), names)) {
            package.edit(app);
        }
    } catch (const base::Error&) {
        // Document properties that cannot be read are passed on as they are.
    }
}

// The sheet that opens first must be visible, and only it may be selected.
void settle_active_sheet(Workbook& book, WorkbookData& data) {
    pugi::xml_node view = xml::child(xml::child(data.workbook_root(), "bookViews"), "workbookView");
    // Without a view or an activeTab, the active sheet counts as 0.
    int active = view.attribute("activeTab").as_int();
    const int count = static_cast<int>(data.sheets.size());
    const auto visible = [&](int i) {
        return !data.sheets[static_cast<size_t>(i)]->sheet_element.attribute("state") ||
               std::string_view(
                   data.sheets[static_cast<size_t>(i)]->sheet_element.attribute("state").value()) ==
                   "visible";
    };
    // An active index out of range or on a hidden sheet moves to the first visible sheet;
    // set_active_sheet then also settles which tabs are selected.
    if (active < 0 || active >= count || !visible(active)) {
        int first_visible = -1;
        for (int i = 0; i < count && first_visible < 0; ++i) {
            if (visible(i)) {
                first_visible = i;
            }
        }
        // Reached only when every sheet is hidden; the first sheet is shown by dropping its state.
        if (first_visible < 0) {
            // A workbook needs a visible sheet to open at all.
            data.edit_workbook();
            data.sheets.front()->sheet_element.remove_attribute("state");
            first_visible = 0;
        }
        book.set_active_sheet(first_visible);
        return;
    }
    // Otherwise only the other sheets are deselected; the active sheet's own flag is left as it
    // is.
    for (int i = 0; i < count; ++i) {
        if (i != active) {
            select_tab(*data.sheets[static_cast<size_t>(i)], false);
        }
    }
}

// Renumbers worksheet parts as sheet1.xml, sheet2.xml, and so on in workbook order, each within
// its own folder. Sheets whose relationship is not of the worksheet type keep their part and take
// no number. Example: parts [sheet2.xml, sheet1.xml] give the moves sheet2 to sheet1 and sheet1 to
// sheet2.
void rename_worksheet_parts(WorkbookData& data) {
    Package& package = data.package;
    const std::vector<rels::Relationship> book_rels = rels::list(*package.rels(data.workbook_part));
    std::map<std::string, std::string> moves;
    int number = 0;
    for (const auto& sheet : data.sheets) {
        const rels::Relationship* rel =
            rels::find_id(book_rels, xml::rel_attribute(sheet->sheet_element).value());
        if (!rel || !rels::type_is(rel->type, "worksheet")) {
            continue;
        }
        const std::string target =
            rels::dir_of(sheet->part) + "sheet" + std::to_string(++number) + ".xml";
        if (target != sheet->part) {
            moves[sheet->part] = target;
        }
    }
    if (moves.empty()) {
        return;
    }
    // Maps a part name to its new name, or to itself when it does not move.
    const auto moved = [&](const std::string& name) {
        const auto it = moves.find(name);
        return it == moves.end() ? name : it->second;
    };
    // Every relationship that names a moved part, from any part of the package.
    const std::vector<std::string> names = package.part_names();
    // Every relationships part is checked, since any part may refer to a worksheet; parts that
    // fail to parse are skipped.
    for (const std::string& rels_part : names) {
        if (!rels::is_rels_part(rels_part)) {
            continue;
        }
        const std::string source = rels::source_of(rels_part);
        pugi::xml_document* doc = nullptr;
        try {
            doc = &package.xml(rels_part);
        } catch (const base::Error&) {
            continue;
        }
        for (const rels::Relationship& rel : rels::list(*doc)) {
            const std::string target = package.find(rels::resolve(source, rel.target));
            if (rel.external || moves.count(target) == 0) {
                continue;
            }
            // The new target is computed from the source's new name, because a moving sheet may
            // refer to another moving sheet.
            rels::set_target(package.edit(rels_part), rel.id,
                             rels::relative(moved(source), moves.at(target)));
        }
    }
    pugi::xml_document& types = data.edit_content_types();
    // Overrides are collected first and renamed after the walk.
    std::vector<std::pair<pugi::xml_node, std::string>> overrides;
    for (pugi::xml_node node : xml::children(xml::root(types), "Override")) {
        const std::string_view name(node.attribute("PartName").value());
        // PartName carries a leading "/" that part names lack.
        const std::string part =
            name.size() > 1 ? package.find(std::string(name.substr(1))) : std::string();
        if (moves.count(part) != 0) {
            overrides.emplace_back(node, moves.at(part));
        }
    }
    for (auto& [node, target] : overrides) {
        xml::set_attr(node, "PartName", ("/" + target).c_str());
    }
    // Through temporary names, as sheet2.xml may become sheet1.xml while sheet1.xml becomes
    // sheet3.xml.
    int temporary = 0;
    std::vector<std::pair<std::string, std::string>> second;
    // Each moving part and its relationships part are first parked under a temporary name. Then
    // every parked part takes its final name, so no rename lands on a name still in use.
    for (const auto& [from, to] : moves) {
        for (const auto& [a, b] :
             {std::pair{from, to},
              std::pair{package.find(rels::rels_part_of(from)), rels::rels_part_of(to)}}) {
            if (a.empty()) {
                continue;
            }
            const std::string parked = "\x01parked/" + std::to_string(temporary++);
            package.rename(a, parked);
            second.emplace_back(parked, b);
        }
    }
    for (const auto& [parked, to] : second) {
        package.rename(parked, to);
    }
    // Sheet records take their new names last, after the package and every reference.
    for (const auto& sheet : data.sheets) {
        sheet->part = moved(sheet->part);
    }
}

// Parts that only a removed sheet or a dropped relationship led to.
void drop_unreachable(WorkbookData& data) {
    Package& package = data.package;
    const std::set<std::string> now = reachable_parts(package);
    for (const std::string& part : data.reachable_at_open) {
        // Only parts reachable at open can go here, so parts added since open are never dropped;
        // parts already gone are skipped.
        if (now.count(part) != 0 || !package.has(part)) {
            continue;
        }
        package.remove(package.find(rels::rels_part_of(part)));
        package.remove(part);
        content_types::remove_override(data.edit_content_types(), part);
    }
    // The current set replaces the old one, so the next save compares against this save's state.
    data.reachable_at_open = now;
}

// Every part needs a content type, or strict readers refuse the package: relationships
// parts get the usual default, parts that something refers to a general type, and parts
// that nothing refers to are left out.
void type_every_part(WorkbookData& data) {
    Package& package = data.package;
    std::set<std::string> reachable;
    bool reachable_known = false;
    // Iterates over a copy of the names, since parts are removed inside the loop.
    const std::vector<std::string> names = package.part_names();
    for (const std::string& name : names) {
        // A part that already has a content type is left alone.
        if (name == content_types::PART ||
            !content_types::type_of(package.xml(content_types::PART), name).empty()) {
            continue;
        }
        if (rels::is_rels_part(name)) {
            content_types::ensure_default(data.edit_content_types(), "rels",
                                          content_types::RELATIONSHIPS);
            continue;
        }
        // Reachability is computed once, for the first part that needs it.
        if (!reachable_known) {
            reachable = reachable_parts(package);
            reachable_known = true;
        }
        if (reachable.count(name) != 0) {
            content_types::set_override(data.edit_content_types(), name,
                                        "application/octet-stream");
        } else {
            package.remove(name);
        }
    }
}

// Overrides that name no part of the package, which strict readers refuse.
void drop_stray_overrides(WorkbookData& data) {
    Package& package = data.package;
    std::vector<pugi::xml_node> stray;
    for (pugi::xml_node node :
         xml::children(xml::root(package.xml(content_types::PART)), "Override")) {
        const std::string_view name(node.attribute("PartName").value());
        // An override must start with "/" and name an existing part, matched through find.
        if (name.size() < 2 || name.front() != '/' ||
            package.find(std::string(name.substr(1))).empty()) {
            stray.push_back(node);
        }
    }
    // The content types part is marked edited only when an override goes.
    if (!stray.empty()) {
        pugi::xml_node types = xml::root(data.edit_content_types());
        for (pugi::xml_node node : stray) {
            types.remove_child(node);
        }
    }
}

}  // namespace

void Workbook::save(const QString& path) {
    WorkbookData& data = *data_;
    try {
        // A workbook must keep at least one sheet.
        if (data.sheets.empty()) {
            throw base::Error(QStringLiteral("シートが一枚もありません"));
        }
        for (const auto& sheet : data.sheets) {
            // Merges still in memory go into each sheet's DOM before any later pass reads it.
            sheet->write_merges();
        }
        update_dimensions(data);
        // Runs before drop_unreachable, which removes the parts this pass unlinks.
        drop_calc_chain_and_macros(data);
        // Pictures add parts and content types, which the later cleanup passes then see.
        write_pictures(data);
        if (data.sheet_list_changed) {
            update_app_titles(data);
        }
        // Runs after all sheet operations, so the active tab fits the final sheet list.
        settle_active_sheet(*this, data);
        if (data.formula_written) {
            // Formulas written without results are computed when the workbook opens.
            data.edit_workbook();
            pugi::xml_node calc =
                xml::ensure_ordered(data.workbook_root(), "calcPr", WORKBOOK_ORDER);
            xml::set_attr(calc, "fullCalcOnLoad", "1");
        }
        // Renumbering comes before the cleanup passes, which then work on the final part names.
        rename_worksheet_parts(data);
        drop_unreachable(data);
        drop_stray_overrides(data);
        // Last before writing, so every part that remains has a content type.
        type_every_part(data);
        write_zip(path, data.package.entries());
    } catch (const base::Error& error) {
        throw base::Error(QStringLiteral("ブックを保存できません: %1\n%2").arg(path, reason_of(error)));
    }
}

}  // namespace ooxml
