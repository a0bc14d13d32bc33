#pragma once

#include <QString>
#include <QStringList>

#include "core/ooxml/worksheet.h"
#include "support/paths.h"
#include "support/processes.h"

namespace ooxml_test {

// The fixture workbooks, one per producer, and the form sheet they share.
inline const QString OPENPYXL = QStringLiteral("openpyxl_book.xlsx");
inline const QString LIBREOFFICE = QStringLiteral("libreoffice_book.xlsx");
inline const QString CRAFTED = QStringLiteral("crafted_macro.xlsm");
inline const QString FORM = QStringLiteral("3枚帳票");

inline QString fixture(const QString& name) {
    return test_support::source_dir() + QStringLiteral("/tests/core/ooxml/fixtures/") + name;
}

// Runs a Python snippet with openpyxl on a workbook (sys.argv[1]); its output is returned.
// Warnings are off: the output is compared as a whole, and openpyxl warns about things the
// tests do not look at (a workbook without a default style, for one).
inline test_support::ProgramRun openpyxl(const QString& path, const QString& script) {
    return test_support::run_program(
        test_support::system_python(),
        {QStringLiteral("-W"), QStringLiteral("ignore"), QStringLiteral("-c"),
         QStringLiteral("import sys, openpyxl\n") + script, path});
}

inline QString describe(const ooxml::CellValue& value) {
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return QStringLiteral("(empty)");
            } else if constexpr (std::is_same_v<T, double>) {
                return QStringLiteral("number %1").arg(v);
            } else if constexpr (std::is_same_v<T, QString>) {
                return QStringLiteral("text \"%1\"").arg(v);
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if constexpr (std::is_same_v<T, ooxml::Formula>) {
                return QStringLiteral("formula =%1").arg(v.text);
            } else {
                return QStringLiteral("error %1").arg(v.code);
            }
        },
        value);
}

}  // namespace ooxml_test
