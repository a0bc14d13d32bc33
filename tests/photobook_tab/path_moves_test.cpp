#include "photobook_tab/path_moves.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "support/qstring_printer.h"

using namespace photobook_tab;

namespace {

// Absolute in the platform's form, as the tab hands paths out (on Windows with the current
// drive in front).
QString p(const char* relative) {
    return QDir::toNativeSeparators(QDir::cleanPath(
        QFileInfo(QStringLiteral("/site/") + QString::fromUtf8(relative)).absoluteFilePath()));
}

}  // namespace

TEST(MovedPath, ExactPairsWinOverTheirFolders) {
    const PathMoves moves{{p("A/1.jpg"), p("A/x.jpg")},
                          {p("A"), p("A2")},
                          {p("A/2.jpg"), p("B/2.jpg")},
                          {p("C/1.jpg"), p("C/2.jpg")},
                          {p("C/2.jpg"), p("C/1.jpg")}};
    const std::vector<std::pair<const char*, const char*>> cases{
        {"A/1.jpg", "A/x.jpg"},   // the pair naming the file itself
        {"A/3.jpg", "A2/3.jpg"},  // follows its folder
        {"A", "A2"},
        {"A/2.jpg", "B/2.jpg"},
        {"C/1.jpg", "C/2.jpg"},  // a swap: the pairs hold together
        {"C/2.jpg", "C/1.jpg"},
        {"AB/1.jpg", nullptr},  // a longer name is not inside A
        {"D/1.jpg", nullptr},
    };
    for (const auto& [from, to] : cases) {
        const auto got = moved_path(p(from), moves);
        if (to) {
            EXPECT_EQ(got, std::optional<QString>(p(to))) << from;
        } else {
            EXPECT_FALSE(got) << from;
        }
    }
}

TEST(MovedStore, PhotosKeepPlaceExclusionAndCaption) {
    PhotoStore store;
    store.set(p("A"), {{p("A/1.jpg"), true, std::nullopt},
                       {p("A/2.jpg"), false, QStringLiteral("二")},
                       {p("A/3.jpg"), true, QStringLiteral("")},
                       {p("A/4.jpg"), false, std::nullopt}});
    store.set(p("B"), {{p("B/1.jpg"), true, std::nullopt}});
    store.set(p("C"), {{p("C/9.jpg"), false, std::nullopt}});
    // 2 renamed, 4 moved into B, C renamed to D.
    const PhotoStore out = moved_store(
        store, {{p("A/2.jpg"), p("A/two.jpg")}, {p("A/4.jpg"), p("B/4.jpg")}, {p("C"), p("D")}});
    EXPECT_EQ(out.folders(), (QStringList{p("A"), p("B"), p("D")}));
    EXPECT_EQ(out.list(p("A")), (PhotoList{{p("A/1.jpg"), true, std::nullopt},
                                           {p("A/two.jpg"), false, QStringLiteral("二")},
                                           {p("A/3.jpg"), true, QStringLiteral("")}}));
    EXPECT_EQ(out.list(p("B")),
              (PhotoList{{p("B/1.jpg"), true, std::nullopt}, {p("B/4.jpg"), false, std::nullopt}}));
    EXPECT_EQ(out.list(p("D")), (PhotoList{{p("D/9.jpg"), false, std::nullopt}}));
}
