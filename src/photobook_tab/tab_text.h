#pragma once

#include <QString>

namespace photobook_tab {

// The output-name field's text made usable as a file name stem; empty when nothing usable
// is left.
QString clean_out_stem(const QString& text);

// A file's data size for the list view: "%.1f GB", "%.1f MB", "%.0f KB" or "%d B".
QString format_size(qint64 size);

// Texts that carry names the user chose (folders, sheets, paths). Each is filled in one
// pass, so a "%1" or "%L2" inside a name stays as it is.

// "<folder>  (<n> 枚)  ドラッグ、…": the start of the grid heading.
QString grid_heading(const QString& folder_name, qsizetype count);
// "<number>.  <name>": a photo in the list view.
QString numbered_name(int number, const QString& name);
// "  <sheet>: <n> 枚": one line of the build's result.
QString sheet_count_line(const QString& sheet, int count);
// "写真 <done> / <total> 枚", or for the PDF "PDF <done> / <total> ページ": how far a
// build has come.
QString done_line(int done, int total, bool pages);
// "写真帳を作成しました。…": the build's result without its warnings.
QString built_message(const QString& output_path, qsizetype sheets, int photos,
                      const QString& details);

}  // namespace photobook_tab
