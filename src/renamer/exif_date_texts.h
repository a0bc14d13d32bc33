#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The three date-time tags a date write sets, as the photo holds them, so that putting a
// commit back can give a photo its own dates again.
namespace renamer {

// DateTime (IFD0), DateTimeOriginal and DateTimeDigitized, in that order; an empty text
// for a tag the photo lacks. Nothing when the photo cannot be read.
std::optional<QStringList> read_date_texts(const QString& path);

}  // namespace renamer
