#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <string>
#include <thread>
#include <vector>

#include "core/photos.h"
#include "support/photo_fixtures.h"

using namespace photobook_core;

namespace {

// What a build's thread does with file names: each of these matches regular expressions.
struct NameWork {
    QString caption;
    QString title;
    QStringList listed;
    bool matched = false;
};

NameWork work_on_names(const QString& folder) {
    NameWork done;
    done.caption = make_caption(QStringLiteral("橋台_配筋_2.jpg"));
    done.title = strip_date_prefix(QStringLiteral("2024_0312_橋台工"));
    done.listed = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    done.matched = QRegularExpression(QStringLiteral(R"(^\p{L}+_\d+$)"))
                       .match(QStringLiteral("配筋_12"))
                       .hasMatch();
    return done;
}

}  // namespace

// Builds and thumbnails run on threads that end when their work is done. Per-thread objects
// left behind by that work were once destroyed after the thread's storage had been freed
// (MinGW's emulated thread-local storage), which corrupted the heap on Windows a little
// after the thread ended. Many threads, each followed by work on the heap, make that show.
TEST(WorkerThreads, EndCleanlyAfterMatchingNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test_support::write_marked_photo(QDir(dir.path()).filePath("b.jpg"), 8, 8);
    test_support::write_marked_photo(QDir(dir.path()).filePath("a.jpg"), 8, 8);

    for (int round = 0; round < 40; ++round) {
        NameWork done;
        std::thread worker([&] { done = work_on_names(dir.path()); });
        worker.join();
        EXPECT_EQ(done.caption, QStringLiteral("橋台_配筋")) << round;
        EXPECT_EQ(done.title, QStringLiteral("橋台工")) << round;
        EXPECT_EQ(done.listed, (QStringList{"a.jpg", "b.jpg"})) << round;
        EXPECT_TRUE(done.matched) << round;
        std::vector<std::string> churn;
        for (int i = 0; i < 2000; ++i) {
            churn.emplace_back(std::size_t(16 + i % 200), 'x');
        }
    }
}
