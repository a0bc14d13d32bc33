#include "core/photos.h"

#include <QFile>
#include <QStringDecoder>

#ifndef _WIN32
#include <dirent.h>
#endif

#include <QChar>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <numeric>

#include "base/file_kind.h"
#include "base/path_text.h"

namespace photobook_core {

namespace {

// A duplicate number a file manager or camera appends to a stem: "_2", "-2", " (2)".
// Digits and white space are Unicode ones, so full-width digits count too.
const char* const DUP_SUFFIX = R"((?:[_-]\d+|\s*\(\d+\))$)";

// Shared by every thread: Qt compiles a pattern once, under its own lock, and matching
// leaves it unchanged. (A thread_local copy was destroyed at thread exit after MinGW had
// freed the thread's storage: heap corruption on Windows.)
const QRegularExpression& dup_suffix_re() {
    static const QRegularExpression re(QString::fromUtf8(DUP_SUFFIX),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

bool is_decimal_digit(char32_t c) {
    return QChar::category(c) == QChar::Number_DecimalDigit;
}

// UTF-16 order differs from code point order above the BMP, so compare code points.
int compare_code_points(const QString& a, const QString& b) {
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    const auto [ia, ib] = std::mismatch(ua.begin(), ua.end(), ub.begin(), ub.end());
    if (ia != ua.end() && ib != ub.end()) {
        return *ia < *ib ? -1 : 1;
    }
    if (ia == ua.end() && ib == ub.end()) {
        return 0;
    }
    return ia == ua.end() ? -1 : 1;
}

// Numbers are kept as ASCII digits without leading zeros: the longer is the larger.
int compare_numbers(const QString& a, const QString& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::strong_ordering to_ordering(int c) {
    if (c < 0) {
        return std::strong_ordering::less;
    }
    return c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

// The indices of keys in a stable ascending order of the keys.
template <typename Key>
std::vector<int> stable_order(const std::vector<Key>& keys) {
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&keys](int a, int b) { return keys[a] < keys[b]; });
    return order;
}

QStringList sorted_by_stem(const QStringList& names) {
    std::vector<NaturalKey> keys;
    keys.reserve(names.size());
    for (const QString& name : names) {
        keys.push_back(natural_key(base::path_text::stem(name)));
    }
    QStringList out;
    for (int i : stable_order(keys)) {
        out.append(names[i]);
    }
    return out;
}

bool has_image_ext(const QString& name) {
    const QString lower = name.toLower();
    return std::any_of(IMAGE_EXTS.begin(), IMAGE_EXTS.end(),
                       [&lower](const char* ext) { return lower.endsWith(QLatin1String(ext)); });
}

bool is_excluded_dir(const QString& name) {
    const QString key = name.trimmed().toLower();
    return std::any_of(EXCLUDE_DIRS.begin(), EXCLUDE_DIRS.end(),
                       [&key](const char* ex) { return key == QString::fromUtf8(ex); });
}

QString remove_dup_suffix(const QString& stem) {
    QString out = stem;
    const QRegularExpressionMatch m = dup_suffix_re().match(stem);
    if (m.hasMatch()) {
        out.truncate(m.capturedStart());
    }
    return out;
}

}  // namespace

std::strong_ordering NaturalKey::operator<=>(const NaturalKey& other) const {
    const size_t n = std::min(parts.size(), other.parts.size());
    for (size_t i = 0; i < n; ++i) {
        const NaturalKeyPart& a = parts[i];
        const NaturalKeyPart& b = other.parts[i];
        // Keys alternate text/number from the same start, so kinds only differ if a key
        // was built by hand; order numbers first then.
        if (a.is_number != b.is_number) {
            return a.is_number ? std::strong_ordering::less : std::strong_ordering::greater;
        }
        const int c =
            a.is_number ? compare_numbers(a.text, b.text) : compare_code_points(a.text, b.text);
        if (c != 0) {
            return to_ordering(c);
        }
    }
    return parts.size() <=> other.parts.size();
}

bool NaturalKey::operator==(const NaturalKey& other) const {
    return (*this <=> other) == std::strong_ordering::equal;
}

NaturalKey natural_key(const QString& text) {
    NaturalKey key;
    QString piece;
    QString number;
    bool in_number = false;
    auto flush_text = [&] {
        key.parts.push_back({false, piece.toLower()});
        piece.clear();
    };
    auto flush_number = [&] {
        // Leading zeros do not count: 007 and 7 are the same number.
        qsizetype first = 0;
        while (first < number.size() - 1 && number[first] == u'0') {
            ++first;
        }
        key.parts.push_back({true, number.mid(first)});
        number.clear();
    };
    for (char32_t c : text.toUcs4()) {
        if (is_decimal_digit(c)) {
            if (!in_number) {
                flush_text();
                in_number = true;
            }
            number.append(QChar(u'0' + QChar::digitValue(c)));
        } else {
            if (in_number) {
                flush_number();
                in_number = false;
            }
            piece.append(QString::fromUcs4(&c, 1));
        }
    }
    if (in_number) {
        flush_number();
    }
    flush_text();
    return key;
}

QStringList list_photos(const QString& folder) {
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) {
        return {};
    }
    // Only regular files: a folder "x.jpg" is no photo, and a pipe or device under a photo's
    // name, or a link to one (which QDir::Files lets through), would hang whoever opens it.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                                              QDir::Name | QDir::IgnoreCase);
    QStringList photos;
    for (const QString& name : entries) {
        if (has_image_ext(name) && base::is_regular_file(dir.filePath(name))) {
            photos.append(name);
        }
    }
    return sorted_by_stem(photos);
}

QStringList undecodable_photo_names(const QString& folder) {
    QStringList names;
#ifndef _WIN32
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString decoded = utf8(raw);
        if (!utf8.hasError() || !has_image_ext(decoded)) {
            continue;
        }
        QString shown;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const unsigned char byte = static_cast<unsigned char>(raw[i]);
            if (byte < 0x80) {
                shown += QLatin1Char(char(byte));
                continue;
            }
            // A valid multi-byte character stays readable; a bad byte is shown as \xNN.
            qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            QStringDecoder one(QStringDecoder::Utf8);
            const QString piece =
                length > 1 && i + length <= raw.size() ? one(raw.mid(i, length)) : QString();
            if (length > 1 && !one.hasError() && !piece.isEmpty()) {
                shown += piece;
                i += length - 1;
            } else {
                shown += QStringLiteral("\\x") +
                         QString::number(byte, 16).toUpper().rightJustified(2, u'0');
            }
        }
        names.append(shown);
    }
    ::closedir(dir);
    names.sort();
#else
    Q_UNUSED(folder);
#endif
    return names;
}

QStringList detect_photo_folders(const QString& root) {
    const QDir dir(root);
    if (root.isEmpty() || !dir.exists()) {
        return {};
    }
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDir::Name | QDir::IgnoreCase);
    std::vector<NaturalKey> keys;
    keys.reserve(names.size());
    for (const QString& name : names) {
        keys.push_back(natural_key(name));
    }
    // Joined to the absolute form, so that a root given with "/" on Windows gives no paths
    // of mixed separators.
    const QString base = base::path_text::absolute(root);
    QStringList folders;
    for (int i : stable_order(keys)) {
        const QString& name = names[i];
        const QString path = base::path_text::join(base, name);
        if (!QFileInfo(path).isDir() || is_excluded_dir(name)) {
            continue;
        }
        if (!list_photos(path).isEmpty()) {
            folders.append(path);
        }
    }
    if (folders.isEmpty() && !list_photos(root).isEmpty()) {
        folders.append(base);
    }
    return folders;
}

QString strip_date_prefix(const QString& folder_name) {
    // Shared by every thread, as dup_suffix_re() explains.
    static const QRegularExpression dashed(QStringLiteral(R"(^\d{4}[_-]\d{3,4}[_-])"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression compact(QStringLiteral(R"(^\d{8}[_-])"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    QString name = folder_name;
    name.remove(dashed);
    name.remove(compact);
    return name.trimmed();
}

QString make_caption(const QString& fname, bool strip_dup) {
    const QString stem = base::path_text::stem(base::path_text::file_name(fname));
    if (!strip_dup) {
        return stem;
    }
    const QString shortened = remove_dup_suffix(stem);
    return shortened.isEmpty() ? stem : shortened;
}

bool is_same_as_minor(const QString& fname, const QString& minor) {
    if (minor.isEmpty()) {
        return false;
    }
    const QString stem = base::path_text::stem(base::path_text::file_name(fname));
    return stem == minor || remove_dup_suffix(stem) == minor;
}

QStringList sort_photos(const QStringList& files, const QString& minor) {
    std::vector<std::pair<int, NaturalKey>> keys;
    keys.reserve(files.size());
    for (const QString& name : files) {
        const QString stem = base::path_text::stem(base::path_text::file_name(name));
        int group = 1;
        if (is_same_as_minor(name, minor)) {
            group = 3;
        } else if (stem.contains(QChar(0xFF5E)) || stem.contains(QChar(0x301C)) ||
                   stem.contains(u'~')) {
            group = 2;
        }
        keys.emplace_back(group, natural_key(stem));
    }
    QStringList out;
    for (int i : stable_order(keys)) {
        out.append(files[i]);
    }
    return out;
}

QString kind_label(int kind) {
    return QString::number(kind) + QString::fromUtf8(FORM_NAME_SUFFIX);
}

}  // namespace photobook_core
