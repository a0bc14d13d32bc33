// Templates, photos and names that a careless or hostile sender may hand over: each build
// ends with a workbook the strict checker accepts or with a Japanese message naming what
// is wrong, in bounded time and memory, leaving nothing behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "base/error.h"
#include "core/ooxml/workbook.h"
#include "core/photobook_build.h"
#include "support/linux_tools.h"
#include "support/paths.h"
#include "support/picture_fixtures.h"
#include "support/processes.h"

using namespace photobook_core;

namespace {

struct HostileCase {
    const char* name;
    // A template of make_hostile_input.py, or nullptr for the shipped template.
    const char* template_case;
    // A photo of make_hostile_input.py ("device" for a link to an endless device), or
    // nullptr for a good photo.
    const char* photo_case;
    const char* mode;
    int kind;
    int max_px;
    // What the message holds; nullptr when the build must succeed.
    const char* message;
    // Whether the message must name the template or the photo at fault.
    bool names_the_file = false;
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c) {
    return out << c.name;
}

const HostileCase CASES[] = {
    // The picture threads of an embed build that never prepared a picture used to shut
    // down libvips without it having started: the process crashed.
    {"embed_without_the_form", nullptr, nullptr, IMAGE_MODE_EMBED, 4, DEFAULT_MAX_PX,
     "貼り付けできるシートがありませんでした。\n「4枚帳票」の雛形がテンプレートにありません"},
    {"pixel_bomb", nullptr, "pixel_bomb", IMAGE_MODE_EMBED, 3, DEFAULT_MAX_PX,
     "画像が大きすぎます (60000 × 60000 ピクセル)", true},
    {"png_without_pixels", nullptr, "png_without_pixels", IMAGE_MODE_EMBED, 3, DEFAULT_MAX_PX,
     "画像を読めません", true},
    {"truncated_jpeg", nullptr, "truncated_jpeg", IMAGE_MODE_EMBED, 3, DEFAULT_MAX_PX,
     "画像が壊れています", true},
    {"truncated_jpeg_stored_as_it_is", nullptr, "truncated_jpeg", IMAGE_MODE_EMBED, 3, 0,
     "画像が壊れています", true},
    {"device_under_a_photo_name_link", nullptr, "device", IMAGE_MODE_LINK, 3, DEFAULT_MAX_PX,
     "画像を読めません", true},
    {"device_under_a_photo_name_embed", nullptr, "device", IMAGE_MODE_EMBED, 3, 0,
     "画像を読めません", true},
    {"template_zip_bomb", "zip_bomb", nullptr, IMAGE_MODE_LINK, 3, DEFAULT_MAX_PX,
     "ブックとしては大きすぎます", true},
    {"template_damaged_entry", "damaged_entry", nullptr, IMAGE_MODE_LINK, 3, DEFAULT_MAX_PX,
     "壊れています", true},
    {"duplicate_sheet_names", "duplicate_sheet_names", nullptr, IMAGE_MODE_LINK, 3, DEFAULT_MAX_PX,
     "同じ名前のシートが二つあります: 3枚帳票", true},
    {"zero_size_frames", "zero_size_frames", nullptr, IMAGE_MODE_LINK, 3, DEFAULT_MAX_PX,
     "写真枠の幅か高さが 0 です"},
    // Clearing a frame used to walk every cell of its range; a second page cannot fit.
    {"frame_over_most_of_the_sheet", "huge_frame", nullptr, IMAGE_MODE_LINK, 1, DEFAULT_MAX_PX,
     nullptr},
    {"pages_beyond_the_last_row", "huge_frame", "good_jpeg", IMAGE_MODE_LINK, 1, DEFAULT_MAX_PX,
     "の 1 ページが"},
    {"part_without_content_type", "untyped_part", nullptr, IMAGE_MODE_LINK, 3, DEFAULT_MAX_PX,
     nullptr},
    {"row_off_the_sheet", "row_off_the_sheet", nullptr, IMAGE_MODE_LINK, 3, DEFAULT_MAX_PX,
     nullptr},
    {"prefixed_content_types_link", "prefixed_content_types", nullptr, IMAGE_MODE_LINK, 3,
     DEFAULT_MAX_PX, nullptr},
    {"prefixed_content_types_embed", "prefixed_content_types", nullptr, IMAGE_MODE_EMBED, 3,
     DEFAULT_MAX_PX, nullptr},
};

class HostileInput : public ::testing::TestWithParam<HostileCase> {
  protected:
    QString make(const char* which, const QString& path) {
        const auto made = test_support::run_fixture_script(QStringLiteral("make_hostile_input.py"),
                                                           {QString::fromUtf8(which), path});
        EXPECT_EQ(made.exit_code, 0) << made.output.toStdString();
        return path;
    }
    QTemporaryDir dir;
};

TEST_P(HostileInput, EndsWithAGoodWorkbookOrAMessage) {
    const HostileCase& c = GetParam();
    const bool made_by_python =
        c.template_case || (c.photo_case && QByteArray(c.photo_case) != "device");
    if (made_by_python || !c.message) {
        KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python (hostile fixtures, strict check)"));
    }
    const QString photos = dir.filePath(QStringLiteral("写真"));
    const QString output_dir = dir.filePath(QStringLiteral("Excel"));
    ASSERT_TRUE(QDir().mkpath(photos));
    const QString tpl =
        c.template_case
            ? make(c.template_case, dir.filePath(QStringLiteral("テンプレート.xlsx")))
            : test_support::source_dir() + QStringLiteral("/resources/写真帳テンプレート.xlsx");

    const QString good = photos + QStringLiteral("/01.jpg");
    ASSERT_TRUE(test_support::make_test_jpeg(good, 64, 48));
    QString photo = good;
    if (c.photo_case && QByteArray(c.photo_case) == "device") {
#ifdef _WIN32
        GTEST_SKIP() << "no endless devices to link to";
#endif
        photo = photos + QStringLiteral("/02.jpg");
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), photo));
    } else if (c.photo_case) {
        photo = make(c.photo_case, photos + QStringLiteral("/02.png"));
    }

    SheetJob job;
    job.sheet_name = QStringLiteral("現場");
    job.kind = c.kind;
    job.photos = {{good, std::nullopt}};
    if (photo != good) {
        job.photos.push_back({photo, std::nullopt});
    }
    const QString out = output_dir + QStringLiteral("/写真帳.xlsx");
    if (photo != good && QByteArray(c.mode) == IMAGE_MODE_EMBED) {
        // Embedded, the bad photo keeps an empty frame beside the good one and is named;
        // alone, it is a book without any photo, which fails with its reason.
        const BuildResult result =
            build_photobook({job}, out, tpl, QString::fromUtf8(c.mode), c.max_px);
        EXPECT_EQ(
            result.warnings,
            QStringList{QStringLiteral("次の写真は読み込めないため、枠を空けてあります: 写真/") +
                        QFileInfo(photo).fileName()});
        const auto lint = test_support::lint_xlsx(result.output_path);
        EXPECT_EQ(lint.exit_code, 0) << lint.output.toStdString();
        job.photos = {{photo, std::nullopt}};
    }
    try {
        const BuildResult result =
            build_photobook({job}, out, tpl, QString::fromUtf8(c.mode), c.max_px);
        if (c.message) {
            ADD_FAILURE() << "the build succeeded";
        } else {
            const auto lint = test_support::lint_xlsx(result.output_path);
            EXPECT_EQ(lint.exit_code, 0) << lint.output.toStdString();
        }
    } catch (const base::Error& e) {
        if (!c.message) {
            ADD_FAILURE() << e.what();
        } else {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.what();
            if (c.names_the_file) {
                EXPECT_TRUE(e.message().contains(c.template_case ? tpl : photo)) << e.what();
            }
        }
    }
    const QStringList left =
        QDir(output_dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.isEmpty() || left == QStringList({QStringLiteral("写真帳.xlsx")}))
        << left.join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Names with characters XML cannot hold (U+FFFE, U+FFFF, controls) in folders, files and
// sheet names still give a well-formed workbook in both modes.
TEST(HostileNames, CharactersXmlCannotHoldAreKeptOutOfTheParts) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python (the strict checker)"));
    QTemporaryDir dir;
#ifdef _WIN32
    // Windows refuses control characters in file names.
    const QString folder = dir.filePath(QStringLiteral("現場") + QChar(0xFFFF));
#else
    const QString folder =
        dir.filePath(QStringLiteral("現場") + QChar(0xFFFF) + QStringLiteral("\x01"));
#endif
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString photo = folder + QStringLiteral("/橋台") + QChar(0xFFFE) + QStringLiteral(".jpg");
    ASSERT_TRUE(test_support::make_test_jpeg(photo, 64, 48));
    SheetJob job;
    job.sheet_name = QStringLiteral("現場") + QChar(0xFFFE);
    job.minor = QStringLiteral("橋台") + QChar(0xFFFF);
    job.photos = {{photo, std::nullopt}};
    for (const char* mode : {IMAGE_MODE_LINK, IMAGE_MODE_EMBED}) {
        SCOPED_TRACE(mode);
        const BuildResult result = build_photobook(
            {job}, dir.filePath(QStringLiteral("out.xlsx")),
            test_support::source_dir() + QStringLiteral("/resources/写真帳テンプレート.xlsx"),
            QString::fromUtf8(mode));
        const auto lint = test_support::lint_xlsx(result.output_path);
        EXPECT_EQ(lint.exit_code, 0) << lint.output.toStdString();
    }
}

#ifndef _WIN32
// A photo whose name is not UTF-8 cannot be opened by name: the build says so, naming it.
TEST(HostileNames, PhotosWithUnreadableNamesAreNamedInAWarning) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("01_写真"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(test_support::make_test_jpeg(folder + QStringLiteral("/a.jpg"), 64, 48));
    const QByteArray bad = QFile::encodeName(folder) + "/b\xff\xfe写.jpg";
    // Made by bytes: Qt's own calls would turn the name into valid UTF-8.
    ASSERT_EQ(
        ::link(QFile::encodeName(folder + QStringLiteral("/a.jpg")).constData(), bad.constData()),
        0);
    const BuildResult result = build_photobook(
        {SheetJob::from_folder(folder)}, dir.filePath(QStringLiteral("out.xlsx")),
        test_support::source_dir() + QStringLiteral("/resources/写真帳テンプレート.xlsx"));
    EXPECT_TRUE(result.warnings.contains(
        QStringLiteral("名前の文字コードが読めないため、次の写真は貼り付けていません: "
                       "01_写真/b\\xFF\\xFE写.jpg")))
        << result.warnings.join(u'\n').toStdString();
}
#endif

}  // namespace
