#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sstream>

#include "core/ooxml/zip_archive.h"
#include "support/build_checks.h"

namespace {

struct Output {
    int code = -1;
    QStringList lines;
};

Output run_cli(const QStringList& folders) {
    std::ostringstream out;
    Output result;
    result.code = photobook_cli::run_command_line(
        QStringList{QStringLiteral("/usr/bin/kanamiru-photobook")} + folders, out);
    result.lines = QString::fromStdString(out.str()).split(QLatin1Char('\n'));
    if (!result.lines.isEmpty() && result.lines.last().isEmpty()) {
        result.lines.removeLast();
    }
    return result;
}

TEST(CommandLine, WithoutFoldersPrintsTheCallFormAndFails) {
    const Output out = run_cli({});
    EXPECT_EQ(out.code, 1);
    ASSERT_FALSE(out.lines.isEmpty());
    EXPECT_TRUE(out.lines[0].contains(QStringLiteral("kanamiru-photobook フォルダ [フォルダ ...]")))
        << out.lines[0].toStdString();
}

TEST(CommandLine, BuildsTheSampleBesideItAndGoesOnAfterAFailedFolder) {
    QTemporaryDir dir;
    const QString site = test_support::build::copy_sample(dir.path());
    const QString empty = dir.filePath(QStringLiteral("空"));
    QDir().mkpath(empty);

    const Output out = run_cli({empty, site});
    EXPECT_EQ(out.code, 0);
    const QString book = dir.filePath(QStringLiteral("Excel/現場A_写真帳.xlsx"));
    const QStringList expected{
        QStringLiteral("NG %1: 写真フォルダが見つかりません").arg(empty),
        QStringLiteral("  テンプレートを読み込み中: 写真帳テンプレート.xlsx"),
        QStringLiteral("  01_全景: 写真 3 枚"),
        QStringLiteral("  02_橋台A: 写真 4 枚"),
        QStringLiteral("  03_配筋: 写真 3 枚"),
        QStringLiteral("  保存中..."),
        QStringLiteral("  画像を配置中..."),
        QStringLiteral("  完了: 現場A_写真帳.xlsx"),
        QStringLiteral("OK -> %1").arg(QDir::toNativeSeparators(book)),
        QStringLiteral(
            "   ! 縦位置で撮った写真が 1 "
            "枚あります。リンク貼り付けではエクセルが向きを直せないため、"
            "横向きに貼られます。設定で「シート内にデータを貼り付け」か「データ貼付け後に縮小」"
            "を選ぶと、正しい向きになります。")};
    EXPECT_EQ(out.lines, expected) << out.lines.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(book).isFile());
}

TEST(CommandLine, EmbedPutsThePicturesInsideTheBook) {
    QTemporaryDir dir;
    const QString site = test_support::build::copy_sample(dir.path());

    const Output out = run_cli({QStringLiteral("--embed"), site});
    EXPECT_EQ(out.code, 0);
    const QString book = dir.filePath(QStringLiteral("Excel/現場A_写真帳.xlsx"));
    EXPECT_TRUE(out.lines.contains(QStringLiteral("OK -> %1").arg(QDir::toNativeSeparators(book))))
        << out.lines.join('\n').toStdString();
    // Embedded pictures turn upright, so the warning about portrait photos is not given.
    for (const QString& line : out.lines) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("   ! "))) << line.toStdString();
    }

    int media = 0;
    for (const auto& entry : ooxml::read_zip(book)) {
        media += entry.name.startsWith(QStringLiteral("xl/media/")) ? 1 : 0;
        if (entry.name.endsWith(QStringLiteral(".rels"))) {
            EXPECT_FALSE(entry.data.contains("TargetMode=\"External\""))
                << entry.name.toStdString();
        }
    }
    EXPECT_EQ(media, 10);
}

TEST(CommandLine, AFailedBuildPrintsNGWithTheMessage) {
    QTemporaryDir dir;
    const QString site = dir.filePath(QStringLiteral("現場B"));
    QDir().mkpath(site + QStringLiteral("/01_全景"));
    QFile broken(site + QStringLiteral("/01_全景/壊れた.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();

    // A trailing separator names the same folder.
    const Output out = run_cli({site + QStringLiteral("/")});
    EXPECT_EQ(out.code, 0);
    ASSERT_FALSE(out.lines.isEmpty());
    EXPECT_TRUE(out.lines.last().startsWith(QStringLiteral("NG %1/: ").arg(site)))
        << out.lines.last().toStdString();
    EXPECT_GT(out.lines.last().size(), QStringLiteral("NG %1/: ").arg(site).size());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Excel/現場B_写真帳.xlsx"))));
}

}  // namespace
