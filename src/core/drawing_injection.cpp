#include "core/drawing_injection.h"

#include <QDir>
#include <QFileInfo>

#include "base/error.h"

namespace photobook_core {

namespace {

// Characters XML 1.0 cannot carry at all (controls, U+FFFE, U+FFFF, unpaired surrogates),
// or that an attribute value would not keep (tab and line breaks).
bool is_xml_unsafe(char32_t cp) {
    return cp < 0x20 || cp == 0x7F || cp == 0xFFFE || cp == 0xFFFF ||
           (cp >= 0xD800 && cp <= 0xDFFF);
}

QString percent_encoded(char32_t cp) {
    // An unpaired surrogate has no UTF-8 form: it stands as the replacement character.
    const QString text =
        cp >= 0xD800 && cp <= 0xDFFF ? QString(QChar(0xFFFD)) : QString::fromUcs4(&cp, 1);
    QString out;
    for (const char byte : text.toUtf8()) {
        out +=
            QLatin1Char('%') +
            QString::number(static_cast<unsigned char>(byte), 16).rightJustified(2, u'0').toUpper();
    }
    return out;
}

}  // namespace

QString link_target_for(const QString& path, bool windows_form) {
    QString target = QStringLiteral("file://");
    QString source = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (windows_form) {
        // The spreadsheet application reads the path as Windows writes it, backslashes and
        // all; only blanks and what XML cannot hold are encoded.
        target += QLatin1Char('/');
        source = path;
    }
    // Otherwise a file URL of the absolute path: characters with a meaning in URLs are
    // encoded, other characters, Japanese ones included, stay readable.
    for (const char32_t cp : source.toUcs4()) {
        if (cp == U' ') {
            target += QLatin1String("%20");
        } else if (is_xml_unsafe(cp)) {
            target += percent_encoded(cp);
        } else if (!windows_form && (cp == U'%' || cp == U'#' || cp == U'?')) {
            target += percent_encoded(cp);
        } else {
            target += QString::fromUcs4(&cp, 1);
        }
    }
    return target;
}

QString escape_link_target(const QString& path) {
#ifdef _WIN32
    // Whatever form the caller passed, the link names the file absolutely, in Windows' own
    // separators.
    return link_target_for(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), true);
#else
    return link_target_for(path, false);
#endif
}

void inject_drawings(ooxml::Workbook& wb,
                     const std::map<QString, std::vector<PictureAnchor>>& plan) {
    for (const auto& [sheet_name, items] : plan) {
        std::optional<ooxml::Worksheet> ws = wb.sheet(sheet_name);
        if (!ws) {
            throw base::Error(
                QStringLiteral("シート「%1」のワークシートが見つかりません。").arg(sheet_name));
        }
        for (const PictureAnchor& item : items) {
            ws->add_linked_picture(escape_link_target(item.target), item);
        }
    }
}

}  // namespace photobook_core
