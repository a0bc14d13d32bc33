#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <compare>
#include <vector>

namespace photobook_core {

// The photos a book takes: JPEG and PNG, as libvips reads both. (The rename tab keeps its
// own, narrower list: it writes EXIF dates, which only JPEG files carry.)
inline constexpr std::array<const char*, 3> BOOK_PHOTO_EXTS{".jpg", ".jpeg", ".png"};
inline constexpr std::array<const char*, 7> EXCLUDE_DIRS{"x",    "excel", "thumbs", "×",
                                                         "ボツ", "予備",  "削除"};

// One element of a natural sort key: a lower-cased text piece, or a run of digits by its
// value (kept as decimal digits without leading zeros, so any length compares right).
struct NaturalKeyPart {
    bool is_number = false;
    QString text;
};

// text, number, text, ..., text. Compares element by element; a prefix sorts first.
struct NaturalKey {
    std::vector<NaturalKeyPart> parts;
    std::strong_ordering operator<=>(const NaturalKey& other) const;
    bool operator==(const NaturalKey& other) const;
};

NaturalKey natural_key(const QString& text);

// File names of the photos directly inside folder, in natural order of their stems.
QStringList list_photos(const QString& folder);
// Photos directly inside folder whose names the file system holds in bytes that are not
// UTF-8 (possible outside Windows): they cannot be opened by name, so list_photos leaves
// them out. Each is given readable, the bad bytes written as \xNN. Empty on Windows.
QStringList undecodable_photo_names(const QString& folder);
// Paths of the photo folders under root, in natural order of their names.
QStringList detect_photo_folders(const QString& root);
QString strip_date_prefix(const QString& folder_name);
// fname may be a bare name or a path.
QString make_caption(const QString& fname, bool strip_dup = true);
bool is_same_as_minor(const QString& fname, const QString& minor);
// The same names in the standard photo order.
QStringList sort_photos(const QStringList& files, const QString& minor);

// What follows the number in a form's name (3枚帳票); UTF-8.
inline constexpr const char* FORM_NAME_SUFFIX = "枚帳票";
// N枚帳票: the name of a form kind, also the name of its template sheet.
QString kind_label(int kind);

}  // namespace photobook_core
