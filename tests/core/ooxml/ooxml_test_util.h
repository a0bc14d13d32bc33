#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "core/ooxml/worksheet.h"
#include "support/paths.h"

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace ooxml_test {

// The fixture workbooks, one per producer, and the form sheet they share.
inline const QString OPENPYXL = QStringLiteral("openpyxl_book.xlsx");
inline const QString LIBREOFFICE = QStringLiteral("libreoffice_book.xlsx");
inline const QString CRAFTED = QStringLiteral("crafted_macro.xlsm");
inline const QString FORM = QStringLiteral("3枚帳票");

inline QString fixture(const QString& name) {
    return test_support::source_dir() + QStringLiteral("/tests/core/ooxml/fixtures/") + name;
}

// The system Python, which has openpyxl; a user-installed one may not.
inline QString python() {
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

struct RunResult {
    int exit_code = -1;
    QString output;  // standard output
    QString errors;  // standard error
    std::string report() const { return (output + errors).toStdString(); }
};

inline RunResult run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The strict package checker every written workbook must pass.
inline RunResult lint(const QString& path) {
    return run(python(),
               {test_support::shared_tools_dir() + QStringLiteral("/xlsx_lint.py"), path});
}

// Runs a Python snippet with openpyxl on a workbook (sys.argv[1]); its output is returned.
inline RunResult openpyxl(const QString& path, const QString& script) {
    return run(python(),
               {QStringLiteral("-c"), QStringLiteral("import sys, openpyxl\n") + script, path});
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
