#pragma once

// Included ahead of every GoogleTest source (see tests/CMakeLists.txt): a failed
// comparison of texts then shows them as text, not as lists of UTF-16 code units.
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '{';
    for (qsizetype i = 0; i < texts.size(); ++i) {
        *out << (i ? ", \"" : "\"") << texts[i].toStdString() << '"';
    }
    *out << '}';
}
