#pragma once

#include <QString>

namespace photobook_tab {

// The output-name field's text made usable as a file name stem; empty when nothing usable
// is left.
QString clean_out_stem(const QString& text);

// A file's data size for the list view: "%.1f GB", "%.1f MB", "%.0f KB" or "%d B".
QString format_size(qint64 size);

}  // namespace photobook_tab
