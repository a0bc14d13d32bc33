#include "core/sheet_assembly.h"

#include <algorithm>
#include <set>

#include "base/error.h"
#include "core/blackboard_fields.h"
#include "core/capture_time.h"
#include "core/photo_header.h"
#include "core/photos.h"

namespace photobook_core {

namespace {

constexpr int MAX_SHEET_NAME = 31;

// Cuts to at most n UTF-16 units without splitting a surrogate pair, so that the name
// stays valid text.
QString left_units(const QString& s, int n) {
    if (s.size() <= n) {
        return s;
    }
    if (n > 0 && s.at(n - 1).isHighSurrogate()) {
        --n;
    }
    return s.left(n);
}

// Spreadsheet applications refuse a sheet named History (their change-log sheet) and any
// name that begins or ends with an apostrophe, so such names count as taken or are mended.
bool name_taken(const QString& name, const ooxml::Workbook& wb) {
    return wb.has_sheet_name(name) ||
           name.compare(QStringLiteral("History"), Qt::CaseInsensitive) == 0;
}

void write_text(ooxml::Worksheet& ws, int row, int col, const QString& text) {
    if (text.isEmpty()) {
        ws.clear_value(row, col);
    } else {
        ws.set_text(row, col, text);
    }
}

QString value_of(const std::vector<std::pair<TextKind, QString>>& values, TextKind kind) {
    for (const auto& [k, v] : values) {
        if (k == kind) {
            return v;
        }
    }
    return {};
}

}  // namespace

QString safe_sheet_name(const QString& name, const ooxml::Workbook& wb) {
    QString s = name;
    for (QChar bad : QStringLiteral("[]:*?/\\")) {
        s.replace(bad, QLatin1Char('_'));
    }
    s = s.trimmed();
    // Control characters and non-characters (possible in folder names outside Windows)
    // cannot be written in a workbook's XML at all.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() >= 0xFFFE || c.isSurrogate()) {
            s[i] = QLatin1Char('_');
        }
    }
    if (s.startsWith(QLatin1Char('\''))) {
        s[0] = QLatin1Char('_');
    }
    if (s.isEmpty()) {
        s = QStringLiteral("その他");
    }
    s = left_units(s, MAX_SHEET_NAME);
    if (s.endsWith(QLatin1Char('\''))) {
        s[s.size() - 1] = QLatin1Char('_');
    }
    if (!name_taken(s, wb)) {
        return s;
    }
    // Names are unique ignoring case in a workbook; past 99 the numbering simply goes on.
    for (int i = 2;; ++i) {
        const QString number = QString::number(i);
        const QString candidate = left_units(s, MAX_SHEET_NAME - int(number.size())) + number;
        if (!name_taken(candidate, wb)) {
            return candidate;
        }
    }
}

void strip_template_sheets(ooxml::Workbook& wb, const std::map<int, QString>& forms) {
    std::set<QString> keep;
    for (const auto& [kind, name] : forms) {
        keep.insert(name);
    }
    std::vector<ooxml::Worksheet> doomed;
    for (auto& ws : wb.sheets()) {
        if (!keep.count(ws.name())) {
            doomed.push_back(ws);
        }
    }
    for (const auto& ws : doomed) {
        wb.remove_sheet(ws);
    }
}

std::optional<std::pair<ooxml::Worksheet, SheetLayout>> prepare_sheet(
    ooxml::Workbook& wb, const SheetJob& job, const std::map<int, QString>& forms,
    BuildResult& result) {
    const auto form_name = forms.find(job.kind);
    if (form_name == forms.end()) {
        return std::nullopt;
    }
    const auto form = wb.sheet(form_name->second);
    if (!form) {
        return std::nullopt;
    }
    const QString name = safe_sheet_name(job.sheet_name, wb);
    ooxml::Worksheet ws = wb.copy_sheet(*form, name);
    ws.set_visibility(ooxml::Visibility::Visible);
    ws.set_number(KIND_ROW, KIND_COL, job.kind);
    result.created_sheets.append(name);
    auto layout = analyze_sheet(*form);
    if (!layout) {
        // find_form_templates only offers sheets that measure as forms.
        throw base::Error(QStringLiteral("雛形シート「%1」を読み取れません。").arg(form->name()));
    }
    return std::make_pair(ws, std::move(*layout));
}

void clone_page(ooxml::Worksheet& ws, int page_rows, int dest_start, int max_col) {
    const int offset = dest_start - 1;
    // The rightmost cell of page 1, found among the cells page 1 holds.
    int last_col = 0;
    for (const ooxml::CellRef& cell : ws.cells_in({1, 1, page_rows, ooxml::MAX_COL})) {
        last_col = std::max(last_col, cell.col);
    }

    std::vector<ooxml::CellRange> page_merges;
    std::vector<ooxml::CellRange> existing;  // those reaching into the destination rows
    for (const auto& m : ws.merged_ranges()) {
        if (m.first_row >= 1 && m.last_row <= page_rows) {
            page_merges.push_back(m);
        }
        if (m.last_row > offset && m.first_row <= offset + page_rows) {
            existing.push_back(m);
        }
    }
    auto covered_by = [](const std::vector<ooxml::CellRange>& ranges, int row, int col) {
        for (const auto& m : ranges) {
            if (row >= m.first_row && row <= m.last_row && col >= m.first_col &&
                col <= m.last_col && !(row == m.first_row && col == m.first_col)) {
                return true;
            }
        }
        return false;
    };
    // A value never goes into a cell hidden by a merge: neither one the sheet already has
    // there (a range reaching below page 1, an earlier page's copy) nor one this copy adds.
    auto covered = [&](int row, int col) {
        return covered_by(page_merges, row, col) || covered_by(existing, row + offset, col);
    };

    for (int r = 1; r <= page_rows; ++r) {
        if (const auto height = ws.row_height(r)) {
            ws.set_row_height(r + offset, *height);
        }
        for (int c = 1; c <= last_col; ++c) {
            if (max_col != 0 && c > max_col) {
                break;
            }
            const int style = ws.style_index(r, c);
            if (style != 0) {
                ws.set_style_index(r + offset, c, style);
            }
            const ooxml::CellValue value = ws.cell(r, c);
            if (!std::holds_alternative<std::monostate>(value) && !covered(r, c)) {
                ws.set_value(r + offset, c, value);
            }
        }
    }
    for (const auto& m : page_merges) {
        const ooxml::CellRange moved{m.first_row + offset, m.first_col, m.last_row + offset,
                                     m.last_col};
        // Merges may not overlap: a range of the template that reaches down into this page
        // keeps its cells, rather than the whole build failing on an unusual form.
        const bool overlaps = std::any_of(existing.begin(), existing.end(), [&](const auto& e) {
            return e != moved && e.first_row <= moved.last_row && moved.first_row <= e.last_row &&
                   e.first_col <= moved.last_col && moved.first_col <= e.last_col;
        });
        if (!overlaps) {
            ws.add_merged_range(moved);
        }
    }
}

std::vector<std::pair<TextKind, QString>> photo_text_values(const SheetJob& job,
                                                            const PhotoItem& photo, bool labelled,
                                                            const PhotoHeader* header) {
    std::vector<std::pair<TextKind, QString>> values;
    values.emplace_back(TextKind::major, job.with_major ? job.major : QString());
    values.emplace_back(TextKind::minor, job.with_minor ? job.minor : QString());

    QString caption;
    std::optional<PhotoHeader> read;  // when the caller had not read the header
    if (job.with_caption) {
        if (!job.caption_field.isEmpty() && !header && !photo.caption) {
            read = read_photo_header(photo.path);
            header = &*read;
        }
        const BlackboardData* blackboard =
            header && header->blackboard ? &*header->blackboard : nullptr;
        const bool from_blackboard =
            blackboard && !blackboard_text(*blackboard, job.caption_field).isEmpty();
        if (photo.caption) {
            caption = *photo.caption;
        } else if (from_blackboard ||
                   !(job.with_minor && is_same_as_minor(photo.path, job.minor))) {
            // A blackboard's text is no file name: it is written even when the file is
            // named like the subtitle.
            caption = default_caption(photo.path, job.strip_dup, job.caption_field, blackboard);
        }
    }
    values.emplace_back(TextKind::caption, caption);

    // The capture time costs a file read, so it is looked up only when it is written.
    QString date;
    if (job.with_datetime) {
        date = job.date_format.format(header ? capture_datetime(photo.path, *header)
                                             : capture_datetime(photo.path));
    }
    values.emplace_back(TextKind::date, date);
    if (!labelled) {
        values.emplace_back(TextKind::spare, QString());
    }
    return values;
}

void write_photo_texts(ooxml::Worksheet& ws, const SheetLayout& layout, const SheetJob& job,
                       int photo_index, const PhotoHeader* header) {
    const Slot& slot = layout.slots[photo_index % layout.per_page];
    const int shift = (photo_index / layout.per_page) * layout.page_rows;
    const auto values = photo_text_values(job, job.photos[photo_index], layout.labelled, header);

    for (const auto& [kind, value] : values) {
        if (layout.page_label(kind)) {
            continue;
        }
        const ooxml::CellRef cell = slot.cell_for(kind);
        write_text(ws, shift + cell.row, cell.col, value);
    }
    if (photo_index % layout.per_page == 0) {
        for (const auto& [kind, cell] : layout.page_labels) {
            write_text(ws, shift + cell.row, cell.col, value_of(values, kind));
        }
    }
    clear_frame(ws, slot, shift);
}

namespace {
// Frames up to this many cells are cleared cell by cell, column and row styles included.
constexpr long long MAX_FRAME_CELLS_WALKED = 65536;
}  // namespace

void clear_frame(ooxml::Worksheet& ws, const Slot& slot, int row_shift) {
    ws.clear_value(row_shift + slot.first_row, slot.first_col);
    const long long area = static_cast<long long>(slot.last_row - slot.first_row + 1) *
                           (slot.last_col - slot.first_col + 1);
    if (area > MAX_FRAME_CELLS_WALKED) {
        // A frame spanning much of the sheet: only the cells the sheet holds can carry a
        // border of their own.
        for (const ooxml::CellRef& cell : ws.cells_in({row_shift + slot.first_row, slot.first_col,
                                                       row_shift + slot.last_row, slot.last_col})) {
            ws.set_border(cell.row, cell.col, NO_BORDER);
        }
        return;
    }
    for (int r = slot.first_row; r <= slot.last_row; ++r) {
        for (int c = slot.first_col; c <= slot.last_col; ++c) {
            ws.set_border(row_shift + r, c, NO_BORDER);
        }
    }
}

void clear_empty_frame_texts(ooxml::Worksheet& ws, const SheetLayout& layout, int photo_count,
                             int total_page) {
    static constexpr TextKind kinds[] = {TextKind::major, TextKind::minor, TextKind::caption,
                                         TextKind::date};
    for (int j = photo_count; j < total_page * layout.per_page; ++j) {
        const Slot& slot = layout.slots[j % layout.per_page];
        const int shift = (j / layout.per_page) * layout.page_rows;
        for (TextKind kind : kinds) {
            if (layout.page_label(kind)) {
                continue;
            }
            const ooxml::CellRef cell = slot.cell_for(kind);
            ws.clear_value(shift + cell.row, cell.col);
        }
    }
}

int total_pages(const SheetLayout& layout, int photo_count) {
    const int per_page = std::max(1, layout.per_page);
    return std::max(1, (photo_count + per_page - 1) / per_page);
}

void setup_page_view(ooxml::Worksheet& ws, const SheetLayout& layout, int total_page) {
    ws.set_page_break_preview(PAGE_PREVIEW_ZOOM);
    ws.set_print_area(QStringLiteral("A1:%1%2")
                          .arg(ooxml::column_letters(layout.print_right()))
                          .arg(total_page * layout.page_rows));
    for (int p = 1; p < total_page; ++p) {
        ws.add_row_break(p * layout.page_rows);
    }
}

QString normalize_output_path(const QString& path) {
    const qsizetype sep =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString last = path.mid(sep + 1);
    // Leading dots name a hidden file; they do not start an extension.
    qsizetype first_real = 0;
    while (first_real < last.size() && last.at(first_real) == QLatin1Char('.')) {
        ++first_real;
    }
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    const QString base = path.left(sep + 1);
    if (dot < first_real) {
        return path + QStringLiteral(".xlsx");
    }
    if (last.mid(dot).toLower() == QStringLiteral(".xlsx")) {
        return path;
    }
    return base + last.left(dot) + QStringLiteral(".xlsx");
}

}  // namespace photobook_core
