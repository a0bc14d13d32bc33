#pragma once

#include <QString>

// The suite also runs as Windows executables under wine (scripts/test-windows). There the
// Linux programs the tests use as fixture makers and independent readers (python with
// openpyxl, exiftool, LibreOffice, ImageMagick, poppler) cannot be started; such a test
// skips, naming what it needs, and scripts/test-windows checks the Windows build's
// workbooks with those readers on the Linux side instead.
namespace test_support {

bool running_under_wine();

// Empty when the Linux programs can run; otherwise why a test needing `what` skips.
QString linux_tools_skip_reason(const QString& what);

}  // namespace test_support

#define KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(what)                                            \
    do {                                                                                  \
        const QString kanamiru_skip_reason = test_support::linux_tools_skip_reason(what); \
        if (!kanamiru_skip_reason.isEmpty()) {                                            \
            GTEST_SKIP() << kanamiru_skip_reason.toStdString();                           \
        }                                                                                 \
    } while (false)

#define KANAMIRU_QTEST_NEEDS_LINUX_TOOLS(what)                                            \
    do {                                                                                  \
        const QString kanamiru_skip_reason = test_support::linux_tools_skip_reason(what); \
        if (!kanamiru_skip_reason.isEmpty()) {                                            \
            QSKIP(qPrintable(kanamiru_skip_reason));                                      \
        }                                                                                 \
    } while (false)
