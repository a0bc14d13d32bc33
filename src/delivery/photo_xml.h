#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "delivery/delivery_types.h"

namespace delivery {

inline constexpr const char* PHOTO_FOLDER = "PHOTO";
inline constexpr const char* PIC_FOLDER = "PIC";
inline constexpr const char* RECORD_NAME = "PHOTO.XML";
inline constexpr const char* DTD_NAME = "PHOTO05.DTD";
inline constexpr const char* DTD_VERSION = "05";

// The record file's text: the XML declaration naming Shift_JIS, the document type, and
// one 写真情報 per record; empty optional elements are left out, texts escaped.
QString record_text(const std::vector<PhotoRecord>& records, const QString& standard);

// The program's own document type of the record, for validating readers.
QString dtd_text();

// text in Shift_JIS; throws base::Error naming the first character that cannot be held
// (the checks refuse such texts before anything is written).
QByteArray to_sjis(const QString& text, const QString& what);

}  // namespace delivery
