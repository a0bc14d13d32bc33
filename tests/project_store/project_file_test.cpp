/*
 * Tests how project_store saves and loads projects held as nlohmann ordered_json. The save tests
 * cover the exact text layout, byte-identical round trips, replacing an existing file whole,
 * creating missing folders, and failures forced either by base::set_write_fault or by files and
 * folders placed in the way. The load tests check that only a JSON object yields a value, across
 * many malformed inputs and one very large object. ObjectBuilder and settings_dir get small checks
 * at the end. The write fault is process-wide state, so each test that arms it sets it back to 0
 * on both the success and the failure path.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "base/error.h"
#include "base/write_replacing.h"
#include "project_store/json_object.h"
#include "project_store/project_file.h"

using nlohmann::ordered_json;
using namespace project_store;

namespace {

// An unopenable file reads as a marker rather than as empty bytes, so a missing file can never
// compare equal to expected empty content.
QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A failed ASSERT inside a void helper returns only from the helper, but the test is already
// marked failed.
void write_all(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A small project with everything the layout has to get right: nesting, empty
// containers, members not in alphabetical order, Japanese, characters JSON escapes.
ordered_json sample_project() {
    return ordered_json::parse(R"({
        "format": 1,
        "rename": {"root_dir": "D:\\現場A", "sort_index": 3, "pending": [],
                   "note": "改行\n\"引用\"\t"},
        "photobook": {"z": true, "a": null, "rows": [{}],
                      "photos": {"D:\\現場A\\着手前": [["D:\\現場A\\着手前\\001.jpg", true, null]]}}
    })");
}

// The exact text save must produce for sample_project: one space of indent per level, ": " after
// keys, empty containers kept inline, members in insertion order ("z" before "a"), Japanese
// written as raw UTF-8 while backslash, quote, newline and tab are escaped, and no newline after
// the final brace.
const char* const SAMPLE_TEXT =
    "{\n"
    " \"format\": 1,\n"
    " \"rename\": {\n"
    "  \"root_dir\": \"D:\\\\現場A\",\n"
    "  \"sort_index\": 3,\n"
    "  \"pending\": [],\n"
    "  \"note\": \"改行\\n\\\"引用\\\"\\t\"\n"
    " },\n"
    " \"photobook\": {\n"
    "  \"z\": true,\n"
    "  \"a\": null,\n"
    "  \"rows\": [\n"
    "   {}\n"
    "  ],\n"
    "  \"photos\": {\n"
    "   \"D:\\\\現場A\\\\着手前\": [\n"
    "    [\n"
    "     \"D:\\\\現場A\\\\着手前\\\\001.jpg\",\n"
    "     true,\n"
    "     null\n"
    "    ]\n"
    "   ]\n"
    "  }\n"
    " }\n"
    "}";

}  // namespace

TEST(ProjectFileSave, WritesTheExpectedLayout) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.qnvl");
    save(path, sample_project());
    EXPECT_EQ(read_all(path).toStdString(), std::string(SAMPLE_TEXT));
}

// Loading the saved file must keep member order, which the dump comparison checks, and saving the
// loaded value again must reproduce the first file byte for byte.
TEST(ProjectFileSave, SavingTwiceGivesIdenticalBytesAndReadsBackInOrder) {
    QTemporaryDir dir;
    const QString first = dir.filePath("first.qnvl");
    const QString second = dir.filePath("second.qnvl");
    save(first, sample_project());
    const std::optional<ordered_json> loaded = load(first);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->dump(), sample_project().dump());  // dump keeps member order
    save(second, *loaded);
    EXPECT_EQ(read_all(first), read_all(second));
}

// The old file is 4096 bytes and the new text is much shorter, so any leftover tail would show
// that the file was overwritten in place rather than replaced. Only the project may remain in the
// folder afterwards.
TEST(ProjectFileSave, ReplacesAnExistingFileCompletelyAndLeavesNoTemporaryFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.qnvl");
    write_all(path, QByteArray(4096, 'x'));
    save(path, ordered_json{{"format", 1}});
    EXPECT_EQ(read_all(path), QByteArray("{\n \"format\": 1\n}"));
    EXPECT_FALSE(QFileInfo::exists(path + ".tmp"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.qnvl"});
}

// Both intermediate folders are missing and have non-ASCII names.
TEST(ProjectFileSave, CreatesMissingFolders) {
    QTemporaryDir dir;
    const QString path = dir.filePath("新しい/フォルダ/現場.qnvl");
    save(path, sample_project());
    EXPECT_EQ(read_all(path).toStdString(), std::string(SAMPLE_TEXT));
}

// name also becomes the suffix of the parameterised test's name through the generator at the end
// of INSTANTIATE_TEST_SUITE_P.
struct SaveFailure {
    const char* name;
    // Prepares dir so that saving to the returned path fails.
    std::function<QString(const QString& dir)> prepare;
};

class ProjectFileSaveFails : public ::testing::TestWithParam<SaveFailure> {};

// The file content and the full folder listing, hidden entries included, are taken before saving.
// Afterwards both must be unchanged, so a failed save may leave neither a damaged project nor a
// stray temporary. The fault is reset before FAIL() because FAIL returns from the test at once.
TEST_P(ProjectFileSaveFails, ReportsTheSystemErrorAndKeepsWhatWasThere) {
    QTemporaryDir dir;
    const QString path = GetParam().prepare(dir.path());
    const bool existed = QFileInfo(path).isFile();
    const QByteArray before = existed ? read_all(path) : QByteArray();
    const QStringList files_before =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    try {
        save(path, sample_project());
        base::set_write_fault(0);
        FAIL() << "save did not fail";
    } catch (const base::Error& e) {
        base::set_write_fault(0);
        EXPECT_FALSE(e.message().trimmed().isEmpty());
    }
    if (existed) {
        EXPECT_EQ(read_all(path), before);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              files_before);
}

// 3 << 20 is 3,145,728 characters of 'x'. The first, small save gives the project that must
// survive when the larger save fails.
TEST(ProjectFileSave, AFullDiskIsSaidInJapaneseAndTheOldProjectStays) {
    QTemporaryDir dir;
    const QString path = dir.filePath("現場.qnvl");
    // Bigger than one write chunk, so that the fault strikes after part of it was written.
    ordered_json big = sample_project();
    big["photobook"]["note"] = std::string(3 << 20, 'x');
    save(path, sample_project());
    const QByteArray before = read_all(path);
    base::set_write_fault(2);
    try {
        save(path, big);
        base::set_write_fault(0);
        FAIL() << "save did not fail";
    } catch (const base::Error& e) {
        base::set_write_fault(0);
        EXPECT_TRUE(e.message().contains(QString::fromUtf8("ディスクの空き容量が足りません")))
            << e.message().toStdString();
        // The message must not show a name beginning with .~kanamiru, the pattern also used by the
        // user file in the next test.
        EXPECT_FALSE(e.message().contains(".~kanamiru")) << e.message().toStdString();
    }
    EXPECT_EQ(read_all(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"現場.qnvl"});
}

// A user's own files whose names look like a temporary name any writer could pick.
TEST(ProjectFileSave, FilesNamedLikeTemporariesAreNeverTouched) {
    QTemporaryDir dir;
    const QString path = dir.filePath("現場.qnvl");
    const QStringList theirs{"現場.qnvl.tmp", "現場.tmp",
                             "現場.qnvl~",    ".現場.qnvl.tmp",
                             "現場.xlsx.tmp", ".~kanamiru-00000000-1-abcdefgh.tmp"};
    for (const QString& name : theirs) {
        write_all(dir.filePath(name), name.toUtf8());
    }
    save(path, sample_project());
    save(path, sample_project());
    for (const QString& name : theirs) {
        EXPECT_EQ(read_all(dir.filePath(name)), name.toUtf8()) << name.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), theirs.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectFileSaveFails,
                         ::testing::Values(SaveFailure{"DiskFull",
                                                       [](const QString& dir) {
                                                           // The previous project stays byte for
                                                           // byte when the disk fills up.
                                                           const QString path = dir + "/a.qnvl";
                                                           write_all(
                                                               path,
                                                               "{\"format\": 1, \"old\": true}");
                                                           // The fault is armed during preparation, before save
                                                           // runs; the test body resets it.
                                                           base::set_write_fault(1);
                                                           return path;
                                                       }},
                                           SaveFailure{"FolderIsAFile",
                                                       [](const QString& dir) {
                                                           // A plain file named blocker sits where a parent
                                                           // folder would have to be created.
                                                           write_all(dir + "/blocker", "x");
                                                           return dir + "/blocker/sub/a.qnvl";
                                                       }},
                                           SaveFailure{"TargetIsAFolder",
                                                       [](const QString& dir) {
                                                           // The temporary file is written, the
                                                           // replace fails: it must not stay
                                                           // behind.
                                                           QDir(dir).mkpath("a.qnvl/inside");
                                                           return dir + "/a.qnvl";
                                                       }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A null bytes value, as opposed to an empty one, means no file is written, which separates the
// Missing row from the Empty row.
struct LoadCase {
    const char* name;
    QByteArray bytes;  // empty name of a file that does not exist when null
    bool gives_object;
};

class ProjectFileLoad : public ::testing::TestWithParam<LoadCase> {};

// When a value is returned, it must equal what ordered_json parses from the same bytes, member
// order included.
TEST_P(ProjectFileLoad, GivesTheObjectOrNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.qnvl");
    if (!GetParam().bytes.isNull()) {
        write_all(path, GetParam().bytes);
    }
    const std::optional<ordered_json> data = load(path);
    ASSERT_EQ(data.has_value(), GetParam().gives_object);
    if (data) {
        EXPECT_TRUE(data->is_object());
        EXPECT_EQ(data->dump(), ordered_json::parse(GetParam().bytes.toStdString()).dump());
    }
}

// Any top-level object is accepted whatever its format member holds or whether it has one at all,
// and member types are not checked (rename: 3). A missing or empty file, a byte order mark, the
// ShiftJisText and Utf16 rows, truncation, trailing text, non-object top levels and 100,000 nested
// arrays all give nothing. A thousand '[' inside a string must not count as nesting.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectFileLoad,
    ::testing::Values(
        LoadCase{"Plain", R"({"format": 1, "rename": {"root_dir": "D:\\現場A"}})", true},
        LoadCase{"FormatTwo", R"({"format": 2, "photobook": {}})", true},
        LoadCase{"NoFormat", R"({"rename": {}})", true},
        LoadCase{"FormatNotANumber", R"({"format": "1", "rename": 3, "photobook": []})", true},
        LoadCase{"EmptyObject", "{}", true}, LoadCase{"Missing", QByteArray(), false},
        LoadCase{"Empty", "", false},
        LoadCase{"ByteOrderMark", "\xEF\xBB\xBF{\"format\": 1}", false},
        LoadCase{"ShiftJisText", "{\"root\": \"\x8C\xBB\x8F\xEA\"}", false},
        LoadCase{"Utf16", QByteArray("\xFF\xFE{\0}\0", 6), false},
        LoadCase{"NotJson", "カナミルのメモ", false},
        LoadCase{"Truncated", "{\"format\": 1, \"rename\": {", false},
        LoadCase{"TrailingGarbage", "{\"format\": 1} x", false},
        LoadCase{"Array", "[{\"format\": 1}]", false}, LoadCase{"Number", "1", false},
        LoadCase{"Text", "\"D:\\\\現場A\"", false}, LoadCase{"Null", "null", false},
        LoadCase{"DeeplyNested",
                 "{\"a\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}", false},
        LoadCase{"BracketsInTextsAreNotNesting", "{\"a\": \"" + QByteArray(1000, '[') + "\\\"\"}",
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// Linear loading: such a file opens in well under a second; ordered_json's own parser took
// minutes. The members keep their order; a repeated key keeps its first place, last value.
TEST(ProjectFileLoad, AnObjectOfHundredsOfThousandsOfKeysLoadsWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.qnvl");
    QByteArray text = R"({"format": 1, "photobook": {"photos": {)";
    constexpr int COUNT = 300000;
    for (int i = COUNT; i > 0; --i) {
        text += "\"D:\\\\現場\\\\" + QByteArray::number(i) + "\": [],";
    }
    text += R"("D:\\現場\\7": [1]}, "rows": []}})";
    write_all(path, text);
    const std::optional<ordered_json> data = load(path);
    ASSERT_TRUE(data);
    const ordered_json& photos = (*data)["photobook"]["photos"];
    ASSERT_EQ(photos.size(), std::size_t(COUNT));
    std::vector<std::string> keys;
    for (auto it = photos.begin(); it != photos.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys.front(), "D:\\現場\\300000");
    EXPECT_EQ(keys.back(), "D:\\現場\\1");
    EXPECT_EQ(keys[COUNT - 7], "D:\\現場\\7");
    EXPECT_EQ(photos.at("D:\\現場\\7"), ordered_json::array({1}));
    EXPECT_EQ((*data)["photobook"].begin().key(), "photos");
}

// Setting b, a, b yields b first with the last value 3. take empties the builder, so a second take
// gives {}.
TEST(ObjectBuilder, KeepsFirstPlacesAndLastValues) {
    ObjectBuilder builder;
    builder.set("b", 1);
    builder.set("a", 2);
    builder.set("b", 3);
    EXPECT_EQ(builder.take().dump(), R"({"b":3,"a":2})");
    EXPECT_EQ(builder.take().dump(), "{}");
}

// A path that names a directory yields nothing, not an error.
TEST(ProjectFileLoad, AFolderIsNotAProject) {
    QTemporaryDir dir;
    EXPECT_FALSE(load(dir.path()));
}

// A set APPDATA gives APPDATA/Kanamiru, while an empty one falls back to the home folder. The
// original value is put back at the end.
TEST(SettingsDir, IsKanamiruInAppDataElseHome) {
    const QByteArray saved = qgetenv("APPDATA");
    qputenv("APPDATA", "/somewhere/appdata");
    EXPECT_EQ(settings_dir(), QStringLiteral("/somewhere/appdata/Kanamiru"));
    qputenv("APPDATA", "");
    EXPECT_EQ(settings_dir(), QDir(QDir::homePath()).filePath("Kanamiru"));
    qputenv("APPDATA", saved);
}
