#include "pdf/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <algorithm>

namespace pdf {

namespace {

struct Substitute {
    const char* name;
    const char* candidates[2];
};

// Fonts with the widths of the Western fonts workbooks name, for systems without them: the
// ones spreadsheet applications put in their place, so that pages break where theirs do.
// Japanese fonts are left to the system's own choice, as spreadsheet applications do.
constexpr Substitute SUBSTITUTES[] = {
    {"Calibri", {"Carlito", nullptr}},
    {"Cambria", {"Caladea", nullptr}},
    {"Arial", {"Liberation Sans", "Arimo"}},
    {"Times New Roman", {"Liberation Serif", "Tinos"}},
    {"Courier New", {"Liberation Mono", "Cousine"}},
};

// Behind every font, for the Japanese characters it lacks: what Linux installs, then what
// every Japanese Windows has. Noto Sans CJK comes last: Qt's PDF writer maps some of its
// shared glyphs back to the wrong characters (日 reads as the radical ⽇), so that a
// search in the PDF would miss dates.
constexpr const char* JAPANESE_FALLBACK[] = {"IPAPGothic",      "IPAGothic",  "Yu Gothic",
                                             "Meiryo",          "MS PGothic", "MS UI Gothic",
                                             "Noto Sans CJK JP"};

QMutex& cache_mutex() {
    static QMutex mutex;
    return mutex;
}

bool installed(const QString& family) {
    static QHash<QString, bool> known;
    QMutexLocker lock(&cache_mutex());
    const auto it = known.constFind(family);
    if (it != known.constEnd()) {
        return *it;
    }
    const bool has = QFontDatabase::hasFamily(family);
    known.insert(family, has);
    return has;
}

QStringList families_for(const QString& name) {
    static QHash<QString, QStringList> known;
    {
        QMutexLocker lock(&cache_mutex());
        const auto it = known.constFind(name);
        if (it != known.constEnd()) {
            return *it;
        }
    }
    QStringList families;
    const auto add = [&families](const QString& family) {
        if (!family.isEmpty() && !families.contains(family) && installed(family)) {
            families << family;
        }
    };
    // Noto's CJK fonts go behind the Japanese fallback, for the reason given there; the
    // widths of their Japanese characters are the same.
    const bool noto_cjk = name.startsWith(QLatin1String("Noto Sans CJK")) ||
                          name.startsWith(QLatin1String("Noto Serif CJK"));
    if (!noto_cjk) {
        add(name);
    }
    for (const Substitute& s : SUBSTITUTES) {
        if (families.isEmpty() &&
            name.compare(QString::fromUtf8(s.name), Qt::CaseInsensitive) == 0) {
            for (const char* c : s.candidates) {
                if (c) {
                    add(QString::fromUtf8(c));
                }
            }
        }
    }
    if (families.isEmpty() && !noto_cjk) {
        // The font the system itself puts in the missing one's place (fontconfig's match).
        QFont asked(name);
        const QString chosen = QFontInfo(asked).family();
        if (!chosen.startsWith(QLatin1String("Noto Sans CJK")) &&
            !chosen.startsWith(QLatin1String("Noto Serif CJK"))) {
            add(chosen);
        }
    }
    for (const char* f : JAPANESE_FALLBACK) {
        add(QString::fromUtf8(f));
    }
    if (families.isEmpty()) {
        families << name;
    }
    QMutexLocker lock(&cache_mutex());
    known.insert(name, families);
    return families;
}

}  // namespace

QFont page_font(const FontSpec& spec, double point_size) {
    QFont font;
    font.setFamilies(families_for(spec.name));
    font.setPointSizeF(std::max(point_size, 0.5));
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    font.setStrikeOut(spec.strike);
    font.setKerning(false);
    // Ligatures would put one glyph for "ffi" into the PDF, which a search for the letters
    // then misses; Qt leaves them out when the letters are spaced, by however little.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.02);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

namespace {

// Measured large and scaled down, so that no rounding to device pixels creeps in.
constexpr int MEASURE_PX = 1000;

double widest_of(const FontSpec& spec, const QString& chars) {
    QFont font = page_font(spec, spec.size);
    font.setPixelSize(MEASURE_PX);
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QChar c : chars) {
        widest = std::max(widest, metrics.horizontalAdvance(c));
    }
    return widest / MEASURE_PX * spec.size;
}

}  // namespace

double space_width(const FontSpec& spec) {
    return widest_of(spec, QStringLiteral(" "));
}

}  // namespace pdf
