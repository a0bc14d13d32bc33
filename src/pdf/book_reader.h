#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <string>
#include <vector>

#include "core/ooxml/zip_archive.h"
#include "pdf/sheet_model.h"

namespace pdf {

// Reads what printing needs from a workbook package: the styles and texts once, each
// sheet when asked for it, and pictures one at a time, so that a book of thousands of
// embedded photos is never in memory at once.
class BookReader {
  public:
    // Throws Error when the file is not a readable workbook.
    explicit BookReader(const QString& path);

    // The sheets that print, in workbook order: hidden sheets are left out.
    int sheet_count() const { return static_cast<int>(sheets_.size()); }
    QString sheet_name(int index) const { return sheets_[index].name; }
    const StyleSheet& styles() const { return styles_; }
    // Reads one sheet with its page set-up and the pictures of its drawing.
    SheetModel read_sheet(int index);
    // The bytes of a part of the package (an embedded picture).
    QByteArray read_part(const QString& part);

  private:
    struct SheetEntry {
        QString name;
        std::string part;
        std::vector<ooxml::CellRange> print_areas;
    };
    void read_styles(const std::string& part);
    void read_strings(const std::string& part);
    void read_drawing(const std::string& part, SheetModel& sheet);

    QString path_;
    ooxml::ZipReader zip_;
    std::vector<SheetEntry> sheets_;
    std::vector<QColor> theme_colors_;
    StyleSheet styles_;
    std::vector<QString> strings_;
};

// The local path a linked picture's target names ("file:///D:\写真%20帳\a.jpg",
// "file:///home/a/b.jpg", or a path relative to the workbook's folder).
QString linked_file_path(const QString& target, const QString& book_folder);

}  // namespace pdf
