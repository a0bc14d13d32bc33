#pragma once

#include <QStringList>
#include <QVariant>
#include <optional>

// Readers for the value forms QSettings gives back from an INI file. Every one of them
// accepts anything a hand-edited file may hold and never throws.
namespace settings_store {

// A boolean is itself; no value gives `def`; otherwise the trimmed, lower-cased text
// "true"/"1"/"yes"/"on" or "false"/"0"/"no"/"off", anything else `def`.
bool as_bool(const QVariant& value, bool def);

// No value: empty. A single text: one entry, or none when it is blank. A list: its
// entries as text, blank ones left out (the others are kept as they are).
QStringList as_list(const QVariant& value);

// A whole number stored as a number or as text (surrounding blanks allowed); digits
// beyond the range of qlonglong give its largest or smallest value.
std::optional<qlonglong> as_whole_number(const QVariant& value);

// A whole number within the range of int, else `def`.
int as_int(const QVariant& value, int def);

// The smallest PX_CHOICES entry not below the stored number; above all of them the
// largest; no number at all gives DEFAULT_MAX_PX.
int px_choice(const QVariant& value);

}  // namespace settings_store
