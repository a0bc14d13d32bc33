/*
 * Tests the --delivery mode of the command line, which makes a delivery folder with copied photos
 * under PHOTO/PIC and a PHOTO/PHOTO.XML record, either from a site's folders or from a saved
 * project. A fixture builds the site 現場B with two numbered class folders of EXIF-dated photos, and
 * the tests compare each copied picture byte for byte with its source to check order and
 * exclusions. Other tests cover refusing an existing delivery unless --replace is given, problem
 * lines with and without --fail-exit, blackboard data supplying what a folder name lacks, and a
 * project's order, exclusions, classes and edits reaching the XML.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sstream>

#include "cli/command_line.h"
#include "photobook_tab/project_section.h"
#include "project_store/project_file.h"
#include "support/blackboard_fixtures.h"
#include "support/exif_photos.h"
#include "support/photo_fixtures.h"

namespace {

// The exit code, -1 until run_cli sets it, and the whole printed text left unsplit, since these
// tests look for substrings only.
struct Output {
    int code = -1;
    QString text;
};

Output run_cli(const QStringList& args) {
    std::ostringstream out;
    Output result;
    result.code = photobook_cli::run_command_line(
        QStringList{QStringLiteral("kanamiru-photobook")} + args, out);
    result.text = QString::fromStdString(out.str());
    return result;
}

// Gives an empty array when the file cannot be opened, so each comparison here is made against a
// source known to exist.
QByteArray bytes_of(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A site whose folders are numbered class names, every photo with a capture date.
class DeliveryCommand : public ::testing::Test {
  protected:
    // Two class folders with 2 and 3 photos. The delivery target is only named here; each test's
    // run creates it.
    void SetUp() override {
        site_ = dir_.filePath(QStringLiteral("現場B"));
        first_ = QDir(site_).filePath(QStringLiteral("01_着手前及び完成写真"));
        second_ = QDir(site_).filePath(QStringLiteral("02_施工状況写真"));
        QDir().mkpath(first_);
        QDir().mkpath(second_);
        for (const QString& name : {QStringLiteral("全景.jpg"), QStringLiteral("完成.jpg")}) {
            test_support::write_exif_photo(QDir(first_).filePath(name), name);
        }
        for (const QString& name :
             {QStringLiteral("No1.jpg"), QStringLiteral("No2.jpg"), QStringLiteral("No10.jpg")}) {
            test_support::write_exif_photo(QDir(second_).filePath(name), name);
        }
        target_ = dir_.filePath(QStringLiteral("納品"));
    }
    // Numbers are zero-padded to seven digits: pic(3) is PHOTO/PIC/P0000003.JPG.
    QString pic(int n) const {
        return QDir(target_).filePath(
            QStringLiteral("PHOTO/PIC/P%1.JPG").arg(n, 7, 10, QLatin1Char('0')));
    }

    QTemporaryDir dir_;
    QString site_, first_, second_, target_;
};

TEST_F(DeliveryCommand, FoldersGiveADeliveryInBookOrderWithDefaults) {
    const Output out = run_cli({QStringLiteral("--delivery"), target_, site_});
    EXPECT_EQ(out.code, 0) << out.text.toStdString();
    EXPECT_TRUE(out.text.contains(QStringLiteral("OK -> ") +
                                  QDir::toNativeSeparators(QDir(target_).filePath("PHOTO"))))
        << out.text.toStdString();
    // Natural order inside each folder: 全景 and 完成 by code point, No2 before No10.
    const QStringList expected{QDir(first_).filePath(QStringLiteral("全景.jpg")),
                               QDir(first_).filePath(QStringLiteral("完成.jpg")),
                               QDir(second_).filePath(QStringLiteral("No1.jpg")),
                               QDir(second_).filePath(QStringLiteral("No2.jpg")),
                               QDir(second_).filePath(QStringLiteral("No10.jpg"))};
    // Delivery numbering starts at 1, so the i-th expected source maps to pic(i + 1).
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(bytes_of(pic(i + 1)), bytes_of(expected[i])) << i;
    }
    // Five photos give exactly five pictures, so P0000006.JPG must not exist.
    EXPECT_FALSE(QFileInfo::exists(pic(6)));

    // A second run refuses to replace the folder unless told to.
    const Output again =
        run_cli({QStringLiteral("--delivery"), target_, QStringLiteral("--fail-exit"), site_});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.text.contains(QStringLiteral("--replace"))) << again.text.toStdString();
    EXPECT_EQ(
        run_cli({QStringLiteral("--delivery"), target_, QStringLiteral("--replace"), site_}).code,
        0);
}

// A folder whose name is no class: its photo's blackboard gives the class, so the
// delivery goes through, and the summary counts the photo.
TEST_F(DeliveryCommand, ABlackboardGivesWhatTheFolderDoesNot) {
    const QString third = QDir(site_).filePath(QStringLiteral("03_出来形"));
    QDir().mkpath(third);
    const QString board = QDir(third).filePath(QStringLiteral("床掘り.jpg"));
    test_support::write_exif_photo(board, QStringLiteral("床掘り"));
    // The photo is rewritten with a blackboard packet added to its own bytes, so the copy can
    // still be compared with the file on disk.
    const QByteArray plain = bytes_of(board);
    QFile file(board);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(test_support::with_blackboard(plain, test_support::BlackboardLayout::full));
    file.close();

    const Output out =
        run_cli({QStringLiteral("--fail-exit"), QStringLiteral("--delivery"), target_, site_});
    EXPECT_EQ(out.code, 0) << out.text.toStdString();
    EXPECT_TRUE(out.text.contains(QStringLiteral("（電子小黒板つき 1 枚）"))) << out.text.toStdString();
    // The board photo follows the five from the first two folders, so it becomes picture 6, copied
    // unchanged.
    EXPECT_EQ(bytes_of(pic(6)), bytes_of(board));
    const QString record =
        QString::fromLatin1(bytes_of(QDir(target_).filePath(QStringLiteral("PHOTO/PHOTO.XML"))));
    EXPECT_TRUE(record.contains(QStringLiteral("No.3+10.0")));  // the board's 撮影箇所
}

TEST_F(DeliveryCommand, ProblemsAreNamedAndFailExitSaysSo) {
    // A half-width kana file name and a photo with no known capture date give two problems. The
    // 打合せ folder gives a third, through its missing class.
    test_support::write_marked_photo(QDir(second_).filePath(QStringLiteral("ｶﾅ.jpg")), 32, 24);
    QDir(site_).mkdir(QStringLiteral("03_打合せ"));
    test_support::write_exif_photo(QDir(site_).filePath(QStringLiteral("03_打合せ/a.jpg")),
                                   QStringLiteral("a"));
    const Output out =
        run_cli({QStringLiteral("--fail-exit"), QStringLiteral("--delivery"), target_, site_});
    EXPECT_EQ(out.code, 1);
    for (const char* expected :
         {"NG フォルダ「02_施工状況写真」 写真「ｶﾅ.jpg」 撮影年月日: 撮影日がわかりません",
          "NG フォルダ「02_施工状況写真」 写真「ｶﾅ.jpg」 写真タイトル: 「ｶ」(U+FF76, 1 文字目) "
          "は半角カナ",
          "NG フォルダ「03_打合せ」 写真「a.jpg」 写真区分: 大分類が工事のときは必要です",
          "NG 電子納品データを作成できません（直すところ 3 件）"}) {
        EXPECT_TRUE(out.text.contains(QString::fromUtf8(expected))) << out.text.toStdString();
    }
    // Any problem stops the whole delivery, and no target folder is created.
    EXPECT_FALSE(QFileInfo::exists(target_));
    // Without --fail-exit the same problems still leave the exit code at 0.
    EXPECT_EQ(run_cli({QStringLiteral("--delivery"), target_, site_}).code, 0);  // no --fail-exit
}

TEST_F(DeliveryCommand, AProjectGivesOrderExclusionsClassesAndEdits) {
    photobook_tab::SectionData data;
    data.root = site_;
    data.rows.push_back({second_, 3, QStringLiteral("施工状況"), true, true, true, false, true});
    data.rows.push_back({first_, 3, QStringLiteral("全景"), true, true, true, false, false});
    const auto in_second = [this](const char* name) {
        return QDir(second_).filePath(QString::fromUtf8(name));
    };
    // No10 first, No1 excluded; No2 comes last as a photo the project did not know.
    data.photos.set(second_, {{in_second("No10.jpg"), true, QStringLiteral("十番")},
                              {in_second("No1.jpg"), false, std::nullopt},
                              {in_second("gone.jpg"), true, std::nullopt}});
    // The second folder's class is overridden, and its No10 photo gets a title holding < and > so
    // that XML escaping can be checked.
    delivery::RowClasses classes;
    classes.photo_class = QStringLiteral("品質管理写真");
    data.delivery.rows.insert(second_, classes);
    delivery::PhotoEdits edits;
    edits.title = QStringLiteral("<十番>");
    data.delivery.photos.insert(in_second("No10.jpg"), edits);
    data.delivery.standard = QStringLiteral("土木201603-01");
    // A minimal project file: format 1, an empty rename section, and the photobook section built
    // from the data above.
    const QString project = dir_.filePath(QStringLiteral("p.qnvl"));
    nlohmann::ordered_json file;
    file["format"] = 1;
    file["rename"] = nlohmann::ordered_json::object();
    file["photobook"] = photobook_tab::section_json(data);
    project_store::save(project, file);

    // With --project no folder is given; order, exclusions and classes come from the file.
    const Output out =
        run_cli({QStringLiteral("--delivery"), target_, QStringLiteral("--project"), project});
    ASSERT_EQ(out.code, 0) << out.text.toStdString();
    EXPECT_EQ(bytes_of(pic(1)), bytes_of(in_second("No10.jpg")));
    EXPECT_EQ(bytes_of(pic(2)), bytes_of(in_second("No2.jpg")));
    EXPECT_FALSE(QFileInfo::exists(pic(3)));
    const QByteArray xml = bytes_of(QDir(target_).filePath(QStringLiteral("PHOTO/PHOTO.XML")));
    // Shift_JIS of 品質管理写真, of the escaped title, and the project's standard.
    EXPECT_TRUE(xml.contains(QByteArray::fromHex("95698EBF8AC7979D8ECA905E"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QByteArray("&lt;") + QByteArray::fromHex("8F5C94D4") + "&gt;"));
    EXPECT_TRUE(xml.contains(QByteArray::fromHex("937996D8") + "201603-01"));

    // Giving a folder as well as --project is refused with code 2.
    const Output bad = run_cli(
        {QStringLiteral("--delivery"), target_, QStringLiteral("--project"), project, site_});
    EXPECT_EQ(bad.code, 2);
    // A project file that does not exist is reported by the message checked below.
    const Output missing =
        run_cli({QStringLiteral("--delivery"), target_, QStringLiteral("--project"),
                 dir_.filePath(QStringLiteral("none.qnvl"))});
    EXPECT_TRUE(missing.text.contains(QStringLiteral("プロジェクトファイルを読み込めません")));
}

}  // namespace
