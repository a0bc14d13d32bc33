/*
 * Checks where the template workbook is looked for. One test confirms that resolve_template, and
 * find_template given an empty argument, both return the copy installed in resources beside the
 * test program. A table of temporary trees then drives find_template_in, which takes an installed
 * path, a program folder and a start folder. The table pins its order: the installed file comes
 * first, then the primary name in every folder before the first fallback, the program folder
 * before the start folder and its parents, and each folder before its Excel subfolder.
 */
#include "core/template_locate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/paths.h"

namespace photobook_core {
namespace {

// Canonical paths resolve links and relative parts, so a temporary folder reached through a link
// still compares equal. For a path that does not exist the result is empty.
QString canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

TEST(TemplateLocation, InstalledBesideTheExecutable) {
    EXPECT_EQ(canonical(app_dir()), canonical(test_support::program_dir()));
    EXPECT_EQ(canonical(resource_dir()),
              canonical(test_support::program_dir() + QStringLiteral("/resources")));
    const QString installed = QDir(resource_dir()).filePath(QString::fromUtf8(TEMPLATE_NAME));
    ASSERT_TRUE(QFileInfo(installed).isFile());
    EXPECT_EQ(resolve_template(), installed);
    EXPECT_EQ(find_template(QString()), installed);
}

// A tree base/top/mid/start searched from start, with the program folder base/program
// and the installed template base/program/resources/TEMPLATE_NAME.
struct SearchCase {
    const char* name;
    std::vector<const char*> files;  // relative to base; "T" and "F" stand for the names
    const char* expected;            // nullptr: nothing found
};

std::ostream& operator<<(std::ostream& os, const SearchCase& c) {
    return os << c.name;
}

// Expands the placeholders of a case. For example, "program/{F}" becomes program/ followed by the
// first fallback name; later fallbacks are never exercised.
QString real_path(const char* pattern) {
    QString path = QString::fromUtf8(pattern);
    path.replace(QStringLiteral("{T}"), QString::fromUtf8(TEMPLATE_NAME));
    path.replace(QStringLiteral("{F}"), QString::fromUtf8(TEMPLATE_FALLBACKS[0]));
    return path;
}

class FindTemplate : public ::testing::TestWithParam<SearchCase> {};

TEST_P(FindTemplate, NamesFirstThenFolders) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QDir root(base.path());
    const QString start = root.filePath(QStringLiteral("top/mid/start"));
    // The start folder and program/resources exist in every case, even the one with no files, so
    // only the placed files differ between cases.
    ASSERT_TRUE(QDir().mkpath(start));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("program/resources"))));
    for (const char* file : GetParam().files) {
        const QString path = root.filePath(real_path(file));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        // Opening for writing creates an empty file; only its presence matters to the search.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const auto found = find_template_in(
        root.filePath(QStringLiteral("program/resources/") + QString::fromUtf8(TEMPLATE_NAME)),
        root.filePath(QStringLiteral("program")), start);
    if (!GetParam().expected) {
        EXPECT_FALSE(found) << found.value_or(QString()).toStdString();
        return;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(canonical(*found), canonical(root.filePath(real_path(GetParam().expected))));
}

// In three_levels_only the files sit only in base and base/Excel. The walk from base/top/mid/start
// reaches top but not base, so nothing is found. A folder named like the template is not taken for
// it.
INSTANTIATE_TEST_SUITE_P(
    Trees, FindTemplate,
    ::testing::Values(
        SearchCase{"installed_first",
                   {"program/resources/{T}", "program/{T}", "top/mid/start/{T}"},
                   "program/resources/{T}"},
        SearchCase{"primary_name_before_folder_order", {"top/{T}", "program/{F}"}, "top/{T}"},
        SearchCase{
            "program_folder_before_start", {"top/mid/Excel/{T}", "program/{T}"}, "program/{T}"},
        SearchCase{"folder_before_its_excel", {"top/mid/Excel/{T}", "top/mid/{T}"}, "top/mid/{T}"},
        SearchCase{
            "fallback_in_excel_folder", {"top/mid/start/Excel/{F}"}, "top/mid/start/Excel/{F}"},
        SearchCase{"three_levels_only", {"{T}", "Excel/{T}"}, nullptr},
        SearchCase{"folder_named_like_the_template", {"top/{T}/x"}, nullptr},
        SearchCase{"nothing", {}, nullptr}));

TEST(FindTemplateTop, StopsAtTheRoot) {
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    QFile f(QDir(program.path()).filePath(QString::fromUtf8(TEMPLATE_FALLBACKS[0])));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // With no installed path and the start at the root, the primary name is found nowhere. The
    // walk over the root's parents must therefore end before the fallback in the program folder
    // can be returned.
    const auto found = find_template_in(QString(), program.path(), QDir::rootPath());
    ASSERT_TRUE(found);
    EXPECT_EQ(canonical(*found), canonical(f.fileName()));
}

}  // namespace
}  // namespace photobook_core
