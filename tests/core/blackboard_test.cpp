// Electronic blackboard data in a photo's XMP: what the header read finds in each app's
// layout, what it tolerates, and the captions a build takes from it.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <vector>

#include "core/blackboard_fields.h"
#include "core/blackboard_xmp.h"
#include "core/photo_header.h"
#include "core/sheet_assembly.h"
#include "support/blackboard_fixtures.h"
#include "support/exif_photos.h"
#include "support/linux_tools.h"
#include "support/photo_fixtures.h"

using namespace photobook_core;
using test_support::BlackboardLayout;

namespace {

class BlackboardPhotos : public ::testing::Test {
  protected:
    QTemporaryDir dir;

    QString photo(const char* name, std::optional<BlackboardLayout> layout) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        const QByteArray plain = test_support::exif_photo_bytes(QString::fromUtf8(name));
        test_support::write_bytes(path,
                                  layout ? test_support::with_blackboard(plain, *layout) : plain);
        return path;
    }
};

// Every layout keeps the rest of the header as it was: size, orientation, capture date.
void expect_ordinary_header(const PhotoHeader& h) {
    EXPECT_EQ(h.width, 320);
    EXPECT_EQ(h.height, 240);
    EXPECT_EQ(h.orientation, 6);
    ASSERT_TRUE(h.exif_datetime);
    EXPECT_EQ(*h.exif_datetime, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    EXPECT_FALSE(h.truncated);
}

TEST_F(BlackboardPhotos, FullLayoutGivesEveryField) {
    const PhotoHeader h = read_photo_header(photo("full.jpg", BlackboardLayout::full));
    expect_ordinary_header(h);
    ASSERT_TRUE(h.blackboard);
    EXPECT_TRUE(h.blackboard_warnings.isEmpty()) << qPrintable(h.blackboard_warnings.join(u'\n'));
    const BlackboardData& b = *h.blackboard;
    EXPECT_EQ(b.construction_name, QStringLiteral("令和8年度 市道1号線改良工事"));
    EXPECT_EQ(b.contractor, QStringLiteral("山田建設株式会社"));
    EXPECT_EQ(b.large_classification, QStringLiteral("工事"));
    EXPECT_EQ(b.photo_classification, QStringLiteral("出来形管理写真"));
    EXPECT_EQ(b.construction_type, QStringLiteral("道路土工"));
    EXPECT_EQ(b.middle_classification, QStringLiteral("掘削工"));
    EXPECT_EQ(b.small_classification, QStringLiteral("土砂"));
    EXPECT_EQ(b.title, QStringLiteral("床掘り完了 測点No.3"));
    EXPECT_EQ(b.classification_remarks,
              QStringList({QStringLiteral("左岸側"), QStringLiteral("上流から")}));
    EXPECT_EQ(b.shooting_spot, QStringLiteral("No.3+10.0"));
    EXPECT_EQ(b.is_representative, std::optional<bool>(true));
    EXPECT_EQ(b.is_frequency_of_submission, std::optional<bool>(false));
    EXPECT_EQ(b.contractor_remarks, QStringLiteral("検測立会い"));
    EXPECT_EQ(b.remarks, QStringLiteral("晴れ"));
    ASSERT_EQ(b.measurements.size(), 1u);
    EXPECT_EQ(b.measurements[0].classification, QStringLiteral("出来形"));
    ASSERT_EQ(b.measurements[0].items.size(), 2u);
    const BlackboardMeasurementItem& depth = b.measurements[0].items[1];
    EXPECT_EQ(depth.name, QStringLiteral("深さ"));
    EXPECT_EQ(depth.mark, QStringLiteral("H"));
    EXPECT_EQ(depth.designed_value, QStringLiteral("500"));
    EXPECT_EQ(depth.measured_value, QStringLiteral("498"));
    EXPECT_EQ(depth.unit_name, QStringLiteral("mm"));
    const QStringList lines = blackboard_lines(b);
    EXPECT_TRUE(lines.contains(QStringLiteral("写真タイトル: 床掘り完了 測点No.3")))
        << qPrintable(lines.join(u'\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("代表写真: はい")));
}

// The other layouts, each with what must be read and what must be said.
struct LayoutCase {
    const char* name;
    BlackboardLayout layout;
    bool has_blackboard;
    QString contractor;
    bool warned;
};

class BlackboardLayouts : public BlackboardPhotos,
                          public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(BlackboardLayouts, ReadWhatIsThereAndTolerateTheRest) {
    const LayoutCase& c = GetParam();
    const PhotoHeader h = read_photo_header(photo("p.jpg", c.layout));
    expect_ordinary_header(h);
    EXPECT_EQ(h.blackboard.has_value(), c.has_blackboard);
    EXPECT_EQ(!h.blackboard_warnings.isEmpty(), c.warned)
        << qPrintable(h.blackboard_warnings.join(u'\n'));
    if (!h.blackboard) {
        return;
    }
    const QString title = test_support::blackboard_title(c.layout);
    EXPECT_EQ(h.blackboard->title, title.left(BLACKBOARD_TEXT_LIMIT));
    EXPECT_EQ(h.blackboard->contractor, c.contractor);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BlackboardLayouts,
    ::testing::Values(
        // Contructor as the apps spell it, under schema 4.0 and another prefix.
        LayoutCase{"misspelled", BlackboardLayout::misspelled, true,
                   QStringLiteral("有限会社 佐藤組"), false},
        LayoutCase{"partial", BlackboardLayout::partial, true, QString(), false},
        // No blackboard, a warning, and the photo is still an ordinary photo.
        LayoutCase{"broken", BlackboardLayout::broken, false, QString(), true},
        // The title from the extended packet, cut to the limit, and said so.
        LayoutCase{"huge", BlackboardLayout::huge, true, QString(), true},
        LayoutCase{"foreign", BlackboardLayout::foreign, false, QString(), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlackboardPhotos, PartialLeavesTheRestEmptyAndTheFlagsUnset) {
    const PhotoHeader h = read_photo_header(photo("partial.jpg", BlackboardLayout::partial));
    ASSERT_TRUE(h.blackboard);
    EXPECT_TRUE(h.blackboard->construction_type.isEmpty());
    EXPECT_TRUE(h.blackboard->shooting_spot.isEmpty());
    EXPECT_FALSE(h.blackboard->is_representative);
    EXPECT_TRUE(h.blackboard->measurements.empty());
}

TEST_F(BlackboardPhotos, HugeSaysWhichFieldWasCut) {
    const PhotoHeader h = read_photo_header(photo("huge.jpg", BlackboardLayout::huge));
    ASSERT_TRUE(h.blackboard);
    EXPECT_EQ(h.blackboard->shooting_spot, QStringLiteral("No.7"));  // from the main packet
    const QString said = h.blackboard_warnings.join(u'\n');
    EXPECT_TRUE(said.contains(QStringLiteral("「写真タイトル」が 30000 文字"))) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("「備考」が 3000 文字"))) << qPrintable(said);
}

TEST_F(BlackboardPhotos, PhotoWithoutXmpHasNone) {
    const PhotoHeader h = read_photo_header(photo("plain.jpg", std::nullopt));
    expect_ordinary_header(h);
    EXPECT_FALSE(h.blackboard);
    EXPECT_TRUE(h.blackboard_warnings.isEmpty());
}

// exiftool, an independent reader, finds the fixture's XMP where the program does.
TEST_F(BlackboardPhotos, ExiftoolReadsTheFixture) {
    if (test_support::running_under_wine()) {
        GTEST_SKIP() << "exiftool runs on Debian only";
    }
    const QString path = photo("full.jpg", BlackboardLayout::full);
    const QByteArray out = test_support::exiftool_read(path, {QStringLiteral("-XMP:Title")});
    EXPECT_EQ(QString::fromUtf8(out).trimmed(), QStringLiteral("床掘り完了 測点No.3"));
}

// The header is read on many threads at once while folders load and books build.
TEST_F(BlackboardPhotos, ManyThreadsReadTheSame) {
    QStringList paths;
    for (int i = 0; i < 64; ++i) {
        paths << photo(qPrintable(QStringLiteral("t%1.jpg").arg(i)),
                       i % 3 == 0   ? std::optional(BlackboardLayout::full)
                       : i % 3 == 1 ? std::optional(BlackboardLayout::misspelled)
                                    : std::nullopt);
    }
    QStringList titles(paths.size());
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = next++; i < paths.size(); i = next++) {
                const PhotoHeader h = read_photo_header(paths[i]);
                titles[i] = h.blackboard ? h.blackboard->title : QStringLiteral("-");
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int i = 0; i < paths.size(); ++i) {
        const QString expected =
            i % 3 == 2 ? QStringLiteral("-")
                       : test_support::blackboard_title(i % 3 == 0 ? BlackboardLayout::full
                                                                   : BlackboardLayout::misspelled);
        EXPECT_EQ(titles[i], expected) << i;
    }
}

// Captions: the user's own text wins, then the chosen blackboard field, then the file name;
// a blackboard's text is written even for a photo named like the subtitle.
TEST_F(BlackboardPhotos, CaptionsOfABuild) {
    const QString board = photo("全景_2.jpg", BlackboardLayout::full);
    const QString spotless = photo("擁壁_3.jpg", BlackboardLayout::partial);
    const QString plain = photo("橋台_4.jpg", std::nullopt);
    SheetJob job;
    job.minor = QStringLiteral("全景");
    const auto caption = [&](const QString& path, std::optional<QString> typed = std::nullopt) {
        return photo_text_values(job, PhotoItem{path, typed}, true)[2].second;
    };
    EXPECT_EQ(caption(board), QString());  // the off switch: named like the subtitle
    EXPECT_EQ(caption(plain), QStringLiteral("橋台"));
    job.caption_field = QStringLiteral("title");
    EXPECT_EQ(caption(board), QStringLiteral("床掘り完了 測点No.3"));
    EXPECT_EQ(caption(plain), QStringLiteral("橋台"));
    EXPECT_EQ(caption(board, QStringLiteral("自分で")), QStringLiteral("自分で"));
    EXPECT_EQ(caption(board, QString()), QString());
    job.caption_field = QStringLiteral("shooting_spot");
    EXPECT_EQ(caption(board), QStringLiteral("No.3+10.0"));
    EXPECT_EQ(caption(spotless), QStringLiteral("擁壁"));  // empty field: the file name
    // The header the build read already serves.
    const PhotoHeader h = read_photo_header(board);
    EXPECT_EQ(photo_text_values(job, PhotoItem{board, std::nullopt}, true, &h)[2].second,
              QStringLiteral("No.3+10.0"));
}

}  // namespace

namespace {

// A deferred read finds every photo that names the schema, also one whose XMP is broken,
// and parses none of them.
TEST_F(BlackboardPhotos, DeferredReadKeepsThePackets) {
    for (const auto& [name, layout, named] :
         {std::tuple{"full.jpg", std::optional(BlackboardLayout::full), true},
          std::tuple{"broken.jpg", std::optional(BlackboardLayout::broken), true},
          std::tuple{"huge.jpg", std::optional(BlackboardLayout::huge), true},
          std::tuple{"foreign.jpg", std::optional(BlackboardLayout::foreign), false},
          std::tuple{"plain.jpg", std::optional<BlackboardLayout>(), false}}) {
        BlackboardPackets packets;
        const PhotoHeader h = read_photo_header(photo(name, layout), packets);
        EXPECT_FALSE(h.blackboard) << name;
        EXPECT_EQ(!packets.empty(), named) << name;
        EXPECT_EQ(read_blackboard(name, packets).data.has_value(),
                  named && layout != BlackboardLayout::broken)
            << name;
    }
}

}  // namespace
