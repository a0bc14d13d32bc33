/*
 * Turns the loosely typed QVariant values that QSettings reads from a hand-editable INI file into
 * booleans, text lists and whole numbers, falling back to a default instead of failing.
 * as_whole_number is the shared base: as_int narrows its result to the int range, and px_choice
 * rounds it up to one of PX_CHOICES.
 */
#include "settings_store/value_rules.h"

#include <QRegularExpression>
#include <limits>

#include "core/build_types.h"
#include "settings_store/settings_keys.h"

namespace settings_store {

bool as_bool(const QVariant& value, bool def) {
    if (!value.isValid()) {
        return def;
    }
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    // A list is tested before the text conversion below, so a list value always yields def rather
    // than being read as text.
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
        return def;
    }
    const QString text = value.toString().trimmed().toLower();
    if (text == u"true" || text == u"1" || text == u"yes" || text == u"on") {
        return true;
    }
    if (text == u"false" || text == u"0" || text == u"no" || text == u"off") {
        return false;
    }
    return def;
}

QStringList as_list(const QVariant& value) {
    QStringList out;
    if (!value.isValid()) {
        return out;
    }
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& entry : value.toList()) {
            const QString text = entry.toString();
            // Blankness is judged on the trimmed text, but the untrimmed text is kept: a list of "
            // a " and "  " gives the single entry " a ".
            if (!text.trimmed().isEmpty()) {
                out.append(text);
            }
        }
        return out;
    }
    const QString text = value.toString();
    if (!text.trimmed().isEmpty()) {
        out.append(text);
    }
    return out;
}

std::optional<qlonglong> as_whole_number(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return value.toLongLong();
        case QMetaType::QString:
        case QMetaType::QByteArray: {
            const QString text = value.toString().trimmed();
            bool ok = false;
            const qlonglong number = text.toLongLong(&ok);
            if (ok) {
                return number;
            }
            // Digits beyond the range of the type are still a whole number: far above (or
            // below) every choice, not "no number".
            static const QRegularExpression digits(QStringLiteral("\\A[+-]?[0-9]+\\z"));
            if (digits.match(text).hasMatch()) {
                return text.startsWith(u'-') ? std::numeric_limits<qlonglong>::min()
                                             : std::numeric_limits<qlonglong>::max();
            }
            return std::nullopt;
        }
        default:
            // Booleans, lists, floating point numbers and byte arrays of other forms are no
            // whole numbers in the sense of the file.
            return std::nullopt;
    }
}

int as_int(const QVariant& value, int def) {
    const std::optional<qlonglong> number = as_whole_number(value);
    // Overlong digits come back as the qlonglong limits, so they fall outside the int range too:
    // "99999999999" gives def, as does 3000000000.
    if (!number || *number < std::numeric_limits<int>::min() ||
        *number > std::numeric_limits<int>::max()) {
        return def;
    }
    return static_cast<int>(*number);
}

int px_choice(const QVariant& value) {
    // A missing key counts as DEFAULT_MAX_PX and is still rounded to a choice below, whereas a
    // value that is present but no whole number returns DEFAULT_MAX_PX as it stands.
    const std::optional<qlonglong> number =
        value.isValid() ? as_whole_number(value)
                        : std::optional<qlonglong>(photobook_core::DEFAULT_MAX_PX);
    if (!number) {
        return photobook_core::DEFAULT_MAX_PX;
    }
    // The first entry, in PX_CHOICES order, that is not below the number wins; zero or a negative
    // number takes the first entry, and qlonglong max from overlong digits passes every entry and
    // falls through to back().
    for (const int choice : PX_CHOICES) {
        if (choice >= *number) {
            return choice;
        }
    }
    return PX_CHOICES.back();
}

}  // namespace settings_store
