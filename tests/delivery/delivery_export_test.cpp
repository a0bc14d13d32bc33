/*
 * Tests the delivery export end to end. A fixture builds a site folder with two photo rows, gives
 * each photo a modification time with a fraction of a second, and plans the delivery with
 * plan_delivery. write_delivery then writes PHOTO, holding the record, the DTD and renamed copies,
 * into a target folder. The tests compare the result byte for byte and time for time, validate the
 * record with xmllint, and read it back as JSON through a Python script. They also cover
 * electronic blackboards, small-photo warnings, refused input that must leave the folder tree
 * unchanged, cancellation, a target made on the way, and removal of work folders left by killed
 * exports.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>

#include "base/error.h"
#include "base/system_error_text.h"
#include "delivery/delivery_export.h"
#include "delivery/delivery_plan.h"
#include "delivery/exact_copy.h"
#include "delivery/record_resolution.h"
#include "delivery/work_folders.h"
#include "support/blackboard_fixtures.h"
#include "support/exif_photos.h"
#include "support/linux_tools.h"
#include "support/paths.h"
#include "support/photo_fixtures.h"
#include "support/processes.h"
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

using namespace delivery;

// A photo whose name becomes a title that must be escaped in the record. Windows refuses
// "<" and ">" in file names, so there the name carries only the "&".
#ifdef _WIN32
#define ESCAPED_STEM "床掘り&"
#else
#define ESCAPED_STEM "床掘り<&>"
#endif

namespace {

// Modification times with a fraction of a second, so that a copy that rounds shows.
void set_file_time(const QString& path, qint64 seconds, long nanoseconds) {
#ifdef _WIN32
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Windows sets the time to milliseconds only, so the nanoseconds are truncated; for example,
    // 123456789 ns becomes 123 ms.
    ASSERT_TRUE(
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanoseconds / 1000000),
                         QFileDevice::FileModificationTime));
#else
    // Access and modification times both get the given seconds and nanoseconds. AT_FDCWD resolves
    // a relative path from the working folder, and flags 0 follow links.
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
#endif
}

// The modification time to the system's precision, as text for comparing.
QString file_time(const QString& path) {
#ifdef _WIN32
    // Compared in milliseconds, the precision set above.
    return QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
#else
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return QStringLiteral("(none)");
    }
    // Seconds and nanoseconds are joined without padding. Both sides of each comparison are
    // formatted the same way, so equal text still means equal times.
    return QStringLiteral("%1.%2").arg(info.st_mtim.tv_sec).arg(info.st_mtim.tv_nsec);
#endif
}

QByteArray bytes_of(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every entry below folder, relative, sorted.
QStringList tree(const QString& folder) {
    QStringList out;
    // Descends into subfolders and includes hidden and system entries, so leftover work folders
    // whose names start with a dot are counted. Sorting makes comparisons independent of the order
    // the file system returns.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out << QDir(folder).relativeFilePath(it.next());
    }
    out.sort();
    return out;
}

// A parent folder with two photo folders: one named like a 写真区分, one not (given its
// class by hand), photos with capture dates and one without (dated by the user).
class DeliveryFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        site_ = QDir(dir_.path()).filePath(QStringLiteral("現場"));
        // Folder a carries the name of a 写真区分 and is given only a work type. Folder b is named
        // otherwise and gets its photo class by hand.
        const QString a = QDir(site_).filePath(QStringLiteral("施工状況写真"));
        const QString b = QDir(site_).filePath(QStringLiteral("安全対策"));
        ASSERT_TRUE(QDir().mkpath(a) && QDir().mkpath(b));
        target_ = QDir(dir_.path()).filePath(QStringLiteral("納品"));

        SourceRow row_a;
        row_a.folder = a;
        row_a.minor = QStringLiteral("施工状況写真");
        row_a.classes = default_classes(a);
        row_a.classes.work_type = QStringLiteral("道路土工");
        for (const char* name : {"掘削_1.jpg", "掘削_2.JPEG", ESCAPED_STEM ".jpg"}) {
            const QString path = QDir(a).filePath(QString::fromUtf8(name));
            // The helper writes EXIF into each of the three photos, and that EXIF later supplies
            // the capture date. 掘削_2.JPEG shows that another extension is still copied as .JPG.
            test_support::write_exif_photo(path, QString::fromUtf8(name));
            SourcePhoto photo;
            photo.path = path;
            row_a.photos.push_back(photo);
        }
        // Photo 2's caption becomes its title in the record, and photo 1 is the representative.
        row_a.photos[1].caption = QStringLiteral("掘削（2回目）");
        row_a.photos[0].edits.representative = true;

        SourceRow row_b;
        row_b.folder = b;
        row_b.minor = QStringLiteral("安全対策");
        row_b.classes = default_classes(b);
        row_b.classes.photo_class = QStringLiteral("安全管理写真");
        const QString undated = QDir(b).filePath(QStringLiteral("朝礼.jpg"));
        // This is the photo without a capture date, so its date must come from the user's edit.
        // The record writes 2026/7/24 as 2026-07-24.
        test_support::write_marked_photo(undated, 64, 48);
        SourcePhoto photo;
        photo.path = undated;
        photo.edits.date = QStringLiteral("2026/7/24");
        photo.edits.spot = QStringLiteral("詰所前");
        photo.edits.frequency = true;
        row_b.photos.push_back(photo);

        rows_ = {row_a, row_b};
        // Each photo's time is taken after adding an hour. The first photo gets 1600003600 s and
        // the second 1600007200 s, each with 123456789 ns.
        qint64 seconds = 1600000000;
        for (const SourceRow& row : rows_) {
            for (const SourcePhoto& p : row.photos) {
                set_file_time(p.path, seconds += 3600, 123456789);
            }
        }
    }

    // The plan, which must hold no error.
    DeliveryPlan plan() const {
        // EXPECT rather than ASSERT: a plan with errors is still returned after the failure is
        // logged, and warnings pass.
        DeliveryPlan plan = plan_delivery(rows_, QString::fromUtf8(DEFAULT_STANDARD));
        for (const Problem& p : plan.problems) {
            EXPECT_NE(p.severity, Severity::error) << p.line().toStdString();
        }
        return plan;
    }

    ExportOptions options() const {
        ExportOptions options;
        // The site is declared a photo tree, so a target inside it can be refused.
        options.photo_trees = {site_};
        return options;
    }

    QString photo_dir() const { return QDir(target_).filePath(QStringLiteral("PHOTO")); }

    QTemporaryDir dir_;
    QString site_;
    QString target_;
    std::vector<SourceRow> rows_;
};

TEST_F(DeliveryFixture, WritesAFolderThatIndependentReadersAccept) {
    const DeliveryPlan p = plan();
    // Three photos in the first row and one in the second give four records.
    ASSERT_EQ(p.records.size(), 4u);
    std::vector<int> progress;
    const ExportResult result =
        write_delivery(p, target_, options(), {}, [&](int done, int) { progress.push_back(done); });
    EXPECT_EQ(result.photos, 4);
    EXPECT_EQ(QDir(result.folder), QDir(photo_dir()));
    EXPECT_EQ(progress.back(), 4);

    // Nothing but the record, the document type and the photos, and nothing beside PHOTO.
    EXPECT_EQ(tree(photo_dir()),
              (QStringList{"PHOTO.XML", "PHOTO05.DTD", "PIC", "PIC/P0000001.JPG",
                           "PIC/P0000002.JPG", "PIC/P0000003.JPG", "PIC/P0000004.JPG"}));
    // Eight entries means PHOTO plus its seven, so no work folder or other file is left next to
    // it.
    EXPECT_EQ(tree(target_).size(), 8);

    // Every photo byte for byte with its modification time.
    int n = 0;
    for (const SourceRow& row : rows_) {
        for (const SourcePhoto& photo : row.photos) {
            // Copies are numbered in row order, then photo order, and padded to seven digits; the
            // first is P0000001.JPG.
            const QString copy =
                QDir(photo_dir())
                    .filePath(QStringLiteral("PIC/P%1.JPG").arg(++n, 7, 10, QLatin1Char('0')));
            SCOPED_TRACE(copy.toStdString());
            EXPECT_EQ(bytes_of(copy), bytes_of(photo.path));
            EXPECT_EQ(file_time(copy), file_time(photo.path));
        }
    }

    // The remaining checks depend on xmllint and python3 from the system.
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("xmllint and python3"));
    // Runs inside PHOTO, beside PHOTO05.DTD. --valid checks the record against its DTD, and
    // --noout suppresses the echo of the document.
    const auto valid = test_support::run_program(
        QStringLiteral("xmllint"),
        {QStringLiteral("--valid"), QStringLiteral("--noout"), QStringLiteral("PHOTO.XML")}, 60000,
        photo_dir());
    EXPECT_EQ(valid.exit_code, 0) << valid.output.toStdString();

    // The script parses the record on its own and prints the fields as JSON. Its exit code must be
    // zero before its output is read.
    const auto read = test_support::run_program(
        test_support::system_python(),
        {test_support::source_dir() + QStringLiteral("/tests/delivery/read_photo_xml.py"),
         QDir(photo_dir()).filePath(QStringLiteral("PHOTO.XML"))});
    ASSERT_EQ(read.exit_code, 0) << read.output.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(read.output.toUtf8()).object();
    EXPECT_EQ(doc["root"].toString(), QStringLiteral("photodata"));
    EXPECT_EQ(doc["dtd_version"].toString(), QStringLiteral("05"));
    EXPECT_EQ(doc["folder"].toString(), QStringLiteral("PHOTO/PIC"));
    EXPECT_EQ(doc["standard"].toString(), QStringLiteral("土木202303-01"));
    const QJsonArray photos = doc["photos"].toArray();
    ASSERT_EQ(photos.size(), 4);
    struct Expected {
        const char* title;
        const char* photo_class;
        const char* date;
        const char* japanese;
        const char* representative;
        const char* frequency;
    };
    // Titles come from the file stem with the trailing _1 dropped, from the caption for photo 2,
    // and from the unchanged escaped stem. 2026-07-24 is the user's date in record form.
    const Expected expected[] = {
        {"掘削", "施工状況写真", "2020-01-02", "掘削_1.jpg", "1", "0"},
        {"掘削（2回目）", "施工状況写真", "2020-01-02", "掘削_2.JPEG", "0", "0"},
        {ESCAPED_STEM, "施工状況写真", "2020-01-02", ESCAPED_STEM ".jpg", "0", "0"},
        {"朝礼", "安全管理写真", "2026-07-24", "朝礼.jpg", "0", "1"},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject photo = photos[i].toObject();
        // Serials count from 1, and each file name pads its serial to seven digits.
        EXPECT_EQ(photo["serial"].toString(), QString::number(i + 1));
        EXPECT_EQ(photo["file"].toString(),
                  QStringLiteral("P%1.JPG").arg(i + 1, 7, 10, QLatin1Char('0')));
        EXPECT_EQ(photo["major"].toString(), QStringLiteral("工事"));
        EXPECT_EQ(photo["title"].toString(), QString::fromUtf8(expected[i].title));
        EXPECT_EQ(photo["class"].toString(), QString::fromUtf8(expected[i].photo_class));
        EXPECT_EQ(photo["date"].toString(), QString::fromUtf8(expected[i].date));
        // japanese keeps the original file name, including the case of its extension.
        EXPECT_EQ(photo["japanese"].toString(), QString::fromUtf8(expected[i].japanese));
        EXPECT_EQ(photo["representative"].toString(),
                  QString::fromUtf8(expected[i].representative));
        EXPECT_EQ(photo["frequency"].toString(), QString::fromUtf8(expected[i].frequency));
    }
    // Empty optional elements are left out, filled ones written.
    EXPECT_TRUE(photos[0].toObject()["spot"].isNull());
    EXPECT_EQ(photos[3].toObject()["spot"].toString(), QStringLiteral("詰所前"));
    EXPECT_EQ(photos[0].toObject()["work_type"].toString(), QStringLiteral("道路土工"));
    EXPECT_TRUE(photos[3].toObject()["work_type"].isNull());
}

// Photos whose XMP holds an electronic blackboard, read by the plan itself as the command
// line and the dialog's check do: the blackboard fills the record, the row's classes what
// it leaves empty, the user's edits win; the copy stays the photo, byte for byte.
TEST_F(DeliveryFixture, ABlackboardFillsItsPhotosRecordAndTheCopyIsThePhoto) {
    const QString folder = rows_[0].folder;
    // Writes an ordinary EXIF photo, rewrites its bytes with a blackboard of the given layout
    // embedded, and appends it to the first row. These become photos 4 to 6.
    const auto add = [&](const char* name, test_support::BlackboardLayout layout) {
        const QString path = QDir(folder).filePath(QString::fromUtf8(name));
        test_support::write_exif_photo(path, QString::fromUtf8(name));
        QFile file(path);
        const QByteArray plain = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(test_support::with_blackboard(plain, layout));
        out.close();
        SourcePhoto photo;
        photo.path = path;
        rows_[0].photos.push_back(photo);
        return path;
    };
    add("黒板_全項目.jpg", test_support::BlackboardLayout::full);
    add("黒板_一部.jpg", test_support::BlackboardLayout::partial);
    add("黒板_編集.jpg", test_support::BlackboardLayout::full);
    // The last added photo carries user edits, which must override what its blackboard holds.
    SourcePhoto& edited = rows_[0].photos.back();
    edited.edits.spot = QStringLiteral("手入力の箇所");
    edited.edits.representative = false;
    edited.edits.control_value = QStringLiteral("幅 1003mm");

    const DeliveryPlan p = plan();
    // The first row now has six photos and the second one, giving seven records, three of them
    // with a blackboard.
    ASSERT_EQ(p.records.size(), 7u);
    EXPECT_EQ(p.blackboard_photos, 3);
    EXPECT_TRUE(plan_summary(p).contains(QStringLiteral("（電子小黒板つき 3 枚）")))
        << plan_summary(p).toStdString();
    const ExportResult result = write_delivery(p, target_, options());
    EXPECT_EQ(result.photos, 7);
    // The copies of the blackboard photos equal their sources, so the embedded data goes over
    // unchanged.
    for (int i = 3; i < 6; ++i) {
        const QString copy = QDir(photo_dir()).filePath(
            QStringLiteral("PIC/P%1.JPG").arg(i + 1, 7, 10, QLatin1Char('0')));
        SCOPED_TRACE(copy.toStdString());
        EXPECT_EQ(bytes_of(copy), bytes_of(rows_[0].photos[i].path));
    }

    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("xmllint and python3"));
    const auto valid = test_support::run_program(
        QStringLiteral("xmllint"),
        {QStringLiteral("--valid"), QStringLiteral("--noout"), QStringLiteral("PHOTO.XML")}, 60000,
        photo_dir());
    EXPECT_EQ(valid.exit_code, 0) << valid.output.toStdString();
    const auto read = test_support::run_program(
        test_support::system_python(),
        {test_support::source_dir() + QStringLiteral("/tests/delivery/read_photo_xml.py"),
         QDir(photo_dir()).filePath(QStringLiteral("PHOTO.XML"))});
    ASSERT_EQ(read.exit_code, 0) << read.output.toStdString();
    const QJsonArray photos =
        QJsonDocument::fromJson(read.output.toUtf8()).object()["photos"].toArray();
    ASSERT_EQ(photos.size(), 7);
    // The control value that the full layout's blackboard yields.
    const QString measured =
        QStringLiteral("出来形 / 幅(W) 設計 1000mm 実測 1003mm、深さ(H) 設計 500mm 実測 498mm");
    struct Expected {
        int index;
        const char* field;
        QString value;
    };
    // Indexes are zero-based: index 3 is the fourth photo, the first one with a blackboard.
    const Expected expected[] = {
        // Everything the blackboard holds, over the row's 施工状況写真.
        {3, "class", QStringLiteral("出来形管理写真")},
        {3, "work_type", QStringLiteral("道路土工")},
        {3, "work_kind", QStringLiteral("掘削工")},
        {3, "work_detail", QStringLiteral("土砂")},
        {3, "title", test_support::blackboard_title(test_support::BlackboardLayout::full)},
        {3, "spot", QStringLiteral("No.3+10.0")},
        {3, "representative", QStringLiteral("1")},
        {3, "frequency", QStringLiteral("0")},
        {3, "control_value", measured},
        {3, "remarks", QStringLiteral("検測立会い")},
        // A blackboard with a title and a spot only: the row gives the classes.
        {4, "class", QStringLiteral("施工状況写真")},
        {4, "work_type", QStringLiteral("道路土工")},
        {4, "title", test_support::blackboard_title(test_support::BlackboardLayout::partial)},
        {4, "representative", QStringLiteral("0")},
        // The user's edits over the blackboard.
        {5, "spot", QStringLiteral("手入力の箇所")},
        {5, "representative", QStringLiteral("0")},
        {5, "control_value", QStringLiteral("幅 1003mm")},
        {5, "class", QStringLiteral("出来形管理写真")},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(std::string(e.field) + " of photo " + std::to_string(e.index + 1));
        EXPECT_EQ(photos[e.index].toObject()[QString::fromUtf8(e.field)].toString(), e.value);
    }
    EXPECT_TRUE(photos[4].toObject()["spot"].isNull());
    // A photo with neither a blackboard nor an edit has no control value element.
    EXPECT_TRUE(photos[0].toObject()["control_value"].isNull());
}

TEST_F(DeliveryFixture, SmallPhotosAreWarnedAboutAndStillDelivered) {
    photobook_core::BlackboardData board;
    board.title = QStringLiteral("黒板の題");
    // A blackboard given in memory with only a title is enough to replace the title taken from the
    // file name and to count the photo.
    rows_[0].photos[2].blackboard = board;
    const DeliveryPlan p = plan();
    EXPECT_EQ(p.records[2].title, QStringLiteral("黒板の題"));
    EXPECT_EQ(p.blackboard_photos, 1);
    EXPECT_TRUE(plan_summary(p).endsWith(QStringLiteral("（電子小黒板つき 1 枚）")))
        << plan_summary(p).toStdString();
    int warned = 0;
    for (const Problem& problem : p.problems) {
        warned += problem.text.contains(QStringLiteral("万画素")) ? 1 : 0;
    }
    // Each of the four fixture photos is small enough to earn a pixel-count warning.
    EXPECT_EQ(warned, 4);
    // Warnings do not count as errors, and the summary still counts all four photos.
    EXPECT_FALSE(p.has_errors());
    EXPECT_TRUE(plan_summary(p).startsWith(QStringLiteral("写真 4 枚、")));
}

// Each hostile value is refused with its reason, and nothing is left in the target (an
// earlier PHOTO folder stays as it was).
TEST_F(DeliveryFixture, HostileValuesAreRefusedAndLeaveNothingBehind) {
    // An earlier delivery the user keeps unless a new one is complete.
    const QString earlier = QDir(photo_dir()).filePath(QStringLiteral("PHOTO.XML"));
    // An earlier PHOTO folder with a record that no refused export may touch.
    ASSERT_TRUE(QDir().mkpath(photo_dir()));
    test_support::write_bytes(earlier, "earlier");

    struct Hostile {
        const char* name;
        std::function<void(std::vector<SourceRow>&, ExportOptions&, QString& target, CopyControl&)>
            change;
        const char* refusal;
    };
    // Counts photo writes for the full-disk case. The case resets it, so each run starts from
    // zero.
    std::atomic<int> copies{0};
    const Hostile cases[] = {
        {"half-width kana",
         [](auto& rows, auto&, auto&, auto&) {
             rows[0].photos[0].edits.title = QStringLiteral("ｸｯｸｯ");
         },
         "半角カナ"},
        {"circled digit",
         [](auto& rows, auto&, auto&, auto&) {
             rows[0].classes.work_type = QStringLiteral("①工区");
         },
         "「①」(U+2460, 1 文字目) は機種依存文字"},
        {"lone surrogate",
         [](auto& rows, auto&, auto&, auto&) {
             // Two kanji and a lone low surrogate, so the refusal names the third character.
             rows[1].photos[0].edits.spot = QStringLiteral("詰所") + QChar(char16_t(0xDC00));
         },
         "撮影箇所: 3 文字目の壊れた文字"},
        {"10,000-character title",
         [](auto& rows, auto&, auto&, auto&) {
             // Ten thousand characters; the refusal repeats that count.
             rows[0].photos[1].edits.title = QString(10000, QLatin1Char('A'));
         },
         "写真タイトル: 長すぎます（10000 文字）"},
        {"empty title",
         [](auto& rows, auto&, auto&, auto&) {
             // A title of spaces only counts as not entered.
             rows[0].photos[2].edits.title = QStringLiteral("  ");
         },
         "写真「" ESCAPED_STEM ".jpg」 写真タイトル: 入力されていません"},
        {"no capture date",
         [](auto& rows, auto&, auto&, auto&) { rows[1].photos[0].edits.date.reset(); },
         "写真「朝礼.jpg」 撮影年月日: 撮影日がわかりません"},
        {"not a date",
         [](auto& rows, auto&, auto&, auto&) {
             // February has no 30th, so a well-formed date can still be refused.
             rows[1].photos[0].edits.date = QStringLiteral("2026-02-30");
         },
         "撮影年月日: 「2026-02-30」は日付として正しくありません"},
        {"class outside the list",
         [](auto& rows, auto&, auto&, auto&) {
             rows[1].classes.photo_class = QStringLiteral("安全");
         },
         "写真区分: 「安全」は使えません"},
        {"target inside the photo tree",
         [this](auto&, auto&, auto& target, auto&) {
             target = QDir(site_).filePath(QStringLiteral("施工状況写真"));
         },
         "写真フォルダの外を選んでください"},
        {"a file in the target's way",
         [this](auto&, auto&, auto& target, auto&) {
             target = QDir(dir_.path()).filePath(QStringLiteral("file.txt"));
             test_support::write_bytes(target, "x");
         },
         "はフォルダではありません"},
        {"PHOTO is a file",
         [this](auto&, auto&, auto& target, auto&) {
             target = QDir(dir_.path()).filePath(QStringLiteral("other"));
             QDir().mkpath(target);
             test_support::write_bytes(QDir(target).filePath(QStringLiteral("PHOTO")), "x");
         },
         "という名前のファイルがあります"},
        {"existing PHOTO not to be replaced",
         [](auto&, auto& options, auto&, auto&) { options.replace_existing = false; }, "すでに"},
        {"a full disk on the third photo",
         [&copies](auto&, auto&, auto&, CopyControl& control) {
             copies = 0;
             // Returns the disk-full code on the third .JPG written and 0, meaning no fault, for
             // every other path. Two copies therefore exist when the failure comes.
             control.write_fault = [&copies](const QString& path) {
                 return path.endsWith(QStringLiteral(".JPG")) && ++copies == 3
                            ? base::disk_full_code()
                            : 0;
             };
         },
         "P0000003.JPG」に書き込めません"},
        {"a full disk on the record",
         [](auto&, auto&, auto&, CopyControl& control) {
             control.write_fault = [](const QString& path) {
                 return path.endsWith(QStringLiteral("PHOTO.XML")) ? base::disk_full_code() : 0;
             };
         },
         "PHOTO.XML」に書き込めません"},
        {"a missing official DTD",
         [this](auto&, auto& options, auto&, auto&) {
             // The official DTD is to be read from a file that does not exist.
             options.dtd_file = QDir(dir_.path()).filePath(QStringLiteral("none.dtd"));
         },
         "DTD ファイル"},
    };
    const QStringList before = tree(dir_.path());
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SourceRow> rows = rows_;
        ExportOptions opts = options();
        // Replacement is allowed by default here, so only the case that clears it tests the
        // refusal of an existing PHOTO.
        opts.replace_existing = true;
        QString target = target_;
        CopyControl control;
        c.change(rows, opts, target, control);
        // Taken after the change, because some cases create their own files or folders, and those
        // stay.
        const QStringList prepared = tree(dir_.path());
        QString message;
        try {
            const DeliveryPlan p = plan_delivery(rows, QString::fromUtf8(DEFAULT_STANDARD));
            QStringList lines;
            for (const Problem& problem : p.problems) {
                lines << problem.line();
            }
            // A refusal may come from the plan's problems or from write_delivery's exception, so
            // both are gathered into one message.
            message = lines.join(QLatin1Char('\n'));
            // write_delivery must throw in every case, including plans with errors; returning
            // counts as a failure.
            write_delivery(p, target, opts, control);
            ADD_FAILURE() << "written";
        } catch (const base::Error& e) {
            message += QLatin1Char('\n') + e.message();
        }
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.refusal))) << message.toStdString();
        // Nothing the export made may remain, and the earlier record keeps its bytes.
        EXPECT_EQ(tree(dir_.path()), prepared);
        EXPECT_EQ(bytes_of(earlier), QByteArray("earlier"));
    }
    EXPECT_EQ(QFileInfo(target_).isDir(), true);
    // before was taken after the earlier record was written, so it includes that record.
    EXPECT_TRUE(before.contains(QStringLiteral("納品/PHOTO/PHOTO.XML")));
}

TEST_F(DeliveryFixture, AStopLeavesTheEarlierDeliveryAndAReplaceTakesItsPlace) {
    ASSERT_TRUE(QDir().mkpath(photo_dir()));
    test_support::write_bytes(QDir(photo_dir()).filePath(QStringLiteral("old.txt")), "old");
    const QStringList before = tree(dir_.path());
    ExportOptions opts = options();
    opts.replace_existing = true;
    int asked = 0;
    CopyControl control;
    // The first two checks let the copy go on; the third and every later one stop it.
    control.stop = [&asked] { return ++asked > 2; };
    EXPECT_THROW(write_delivery(plan(), target_, opts, control), ExportCancelled);
    // Cancellation restores the tree exactly, old.txt included.
    EXPECT_EQ(tree(dir_.path()), before);

    // A full run with replacement removes the earlier PHOTO, and old.txt with it.
    write_delivery(plan(), target_, opts);
    EXPECT_FALSE(QFileInfo::exists(QDir(photo_dir()).filePath(QStringLiteral("old.txt"))));
    EXPECT_EQ(tree(target_).size(), 8);  // the old folder moved aside is gone too
}

TEST_F(DeliveryFixture, AMissingTargetIsMadeAndRemovedAgainOnFailure) {
    const QString deep = QDir(dir_.path()).filePath(QStringLiteral("new/deeper"));
    CopyControl control;
    // Every write fails, so the export fails after it has made the missing folders.
    control.write_fault = [](const QString&) { return base::disk_full_code(); };
    EXPECT_THROW(write_delivery(plan(), deep, options(), control), base::Error);
    // The folders made for the target are removed again.
    EXPECT_FALSE(QFileInfo::exists(deep));
    write_delivery(plan(), deep, options());
    EXPECT_TRUE(QFileInfo(QDir(deep).filePath(QStringLiteral("PHOTO/PHOTO.XML"))).isFile());
}

}  // namespace

namespace {

// The id of a process that has ended.
qint64 ended_process_id() {
    // Starts a trivial program and waits for it to end. The id is read before waitForFinished,
    // because QProcess reports 0 once no process is running.
    QProcess process;
#ifdef _WIN32
    process.start(QStringLiteral("cmd.exe"), {QStringLiteral("/c"), QStringLiteral("exit")});
#else
    process.start(QStringLiteral("true"), QStringList{});
#endif
    EXPECT_TRUE(process.waitForStarted());
    const qint64 pid = process.processId();
    EXPECT_TRUE(process.waitForFinished());
    return pid;
}

}  // namespace

// What killed exports left beside PHOTO goes with the next export into the folder; work
// folders still in use, look-alikes and folders holding a link stay.
TEST_F(DeliveryFixture, TheNextExportRemovesWhatAKilledOneLeft) {
    ASSERT_TRUE(QDir().mkpath(target_));
    const qint64 gone = ended_process_id();
    const qint64 own = QCoreApplication::applicationPid();
    // Work folder names consist of a prefix, PHOTO, the owning process id and an eight-character
    // suffix; the old-PHOTO form is swept too.
    const QString gone_work = QStringLiteral(".~kanamiru-PHOTO-%1-0badf00d").arg(gone);
    struct Leftover {
        QString name;
        bool removed_now;    // by the export
        bool removed_later;  // by one three days on
    };
    const Leftover leftovers[] = {
        {gone_work, true, true},
        {QStringLiteral(".~kanamiru-old-PHOTO-%1-12345678").arg(gone), true, true},
        // In use by this process; three days on, its id would be another program's.
        {QStringLiteral(".~kanamiru-PHOTO-%1-abcdef01").arg(own), false, true},
        {QStringLiteral(".~kanamiru-old-PHOTO-%1-abcdef02").arg(own), false, true},
        // An earlier version's name without the process: by age only.
        {QStringLiteral(".~kanamiru-PHOTO-0000cafe"), false, true},
        // Look-alikes are not ours.
        {QStringLiteral(".~kanamiru-PHOTO-%1-notours").arg(gone), false, false},
        {QStringLiteral(".~kanamiru-PHOTOS-%1-0badf00d").arg(gone), false, false},
        {QStringLiteral("kanamiru-PHOTO-%1-0badf00d").arg(gone), false, false},
    };
    for (const Leftover& l : leftovers) {
        const QString folder = QDir(target_).filePath(l.name);
        // Each leftover holds a half-written photo, so removal must delete a non-empty tree.
        ASSERT_TRUE(QDir().mkpath(QDir(folder).filePath(QStringLiteral("PIC"))));
        QFile photo(QDir(folder).filePath(QStringLiteral("PIC/P0000001.JPG")));
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        photo.write("half a photo");
        photo.close();
    }
    // A file by the name of a work folder is nobody's work folder.
    QFile plain(QDir(target_).filePath(QStringLiteral(".~kanamiru-PHOTO-%1-0badf00e").arg(gone)));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
#ifndef _WIN32
    // A leftover holding a link is left alone, and so is what the link leads to.
    const QString linked = QStringLiteral(".~kanamiru-PHOTO-%1-0badf00f").arg(gone);
    const QString outside = QDir(dir_.path()).filePath(QStringLiteral("外のフォルダ"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QDir().mkpath(QDir(target_).filePath(linked)));
    // PIC inside this leftover is a link to a folder outside the target that holds a file.
    ASSERT_TRUE(QFile::link(outside, QDir(target_).filePath(linked + QStringLiteral("/PIC"))));
    QFile kept(QDir(outside).filePath(QStringLiteral("大事.txt")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
#endif

    // This export removes the leftovers of ended processes as it goes.
    write_delivery(plan(), target_, options());

    for (const Leftover& l : leftovers) {
        SCOPED_TRACE(l.name.toStdString());
        EXPECT_EQ(QFileInfo::exists(QDir(target_).filePath(l.name)), !l.removed_now);
    }
    // Passes a time three days from now, so every folder made above is old enough to go by age,
    // whether this process owns it or not.
    remove_leftover_work_folders(target_, QDateTime::currentDateTimeUtc().addDays(3));
    for (const Leftover& l : leftovers) {
        SCOPED_TRACE(l.name.toStdString());
        EXPECT_EQ(QFileInfo::exists(QDir(target_).filePath(l.name)), !l.removed_later);
    }
    EXPECT_TRUE(QFileInfo(plain.fileName()).isFile());
    // The PHOTO just written is not taken for a leftover.
    EXPECT_TRUE(QFileInfo(QDir(photo_dir()).filePath(QStringLiteral("PHOTO.XML"))).isFile());
#ifndef _WIN32
    // The leftover with the link stays, and the file behind the link is untouched.
    EXPECT_TRUE(QFileInfo::exists(QDir(target_).filePath(linked)));
    EXPECT_TRUE(QFileInfo(kept.fileName()).isFile());
#endif
}
