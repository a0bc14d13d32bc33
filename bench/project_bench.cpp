// Project files at scale: opening, relinking, saving and comparing a project of about
// 15 MB must take linear time (the goal: open in under 2 s) and memory within a few times
// the file's size. Three shapes that were quadratic or worse: one object of 300,000 keys,
// 100,000 photo lists, and 100,000 spellings of one folder as keys.
//
//   build/bin/project_bench [scale]   (scale 1 = the sizes above; 0.1 for a quick look)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "project_store/project_file.h"
#include "project_store/relink.h"

#ifdef __linux__
#include <sys/resource.h>
#endif

namespace {

using Json = nlohmann::ordered_json;

long peak_kb() {
#ifdef __linux__
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#else
    return 0;
#endif
}

double seconds(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

// Writes the project text by hand, so that making it costs nothing quadratic either.
QByteArray project_text(const char* shape, int count) {
    QByteArray text = R"({"format": 1, "rename": {"root_dir": "D:\\現場"}, "photobook": )";
    text += R"({"root": "D:\\現場", "rows": [], "photos": {)";
    for (int i = 0; i < count; ++i) {
        if (i) {
            text += ',';
        }
        const QByteArray n = QByteArray::number(i);
        if (qstrcmp(shape, "keys") == 0) {
            text += "\"D:\\\\現場\\\\フォルダ" + n + "\": []";
        } else if (qstrcmp(shape, "lists") == 0) {
            text += "\"D:\\\\現場\\\\" + n + "\": [[\"D:\\\\現場\\\\" + n +
                    "\\\\001.jpg\", true, null], [\"D:\\\\現場\\\\" + n +
                    "\\\\002.jpg\", false, \"見出し\"]]";
        } else {
            // One folder spelled in letter case and separators: every key a distinct text.
            QByteArray key = "d:/genba/photos/0123456789abcdef";
            for (int bit = 0; bit < 17; ++bit) {
                const int at = 3 + bit;
                if ((i >> bit) & 1) {
                    key[at] = key[at] == '/' ? '\\' : char(toupper(key[at]));
                }
            }
            key.replace("\\", "\\\\");
            text += "\"" + key + "\": [[\"D:\\\\genba\\\\photos\\\\1.jpg\", true, null]]";
        }
    }
    return text + "}}}";
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double scale = argc > 1 ? QByteArray(argv[1]).toDouble() : 1.0;
    QTemporaryDir dir;
    struct Shape {
        const char* name;
        int count;
    };
    const Shape shapes[] = {{"keys", 300000}, {"lists", 100000}, {"spellings", 100000}};
    std::printf("%-10s %9s %9s %9s %9s %9s %11s\n", "shape", "MB", "open s", "relink s", "save s",
                "compare s", "peak/file");
    for (const Shape& shape : shapes) {
        const int count = std::max(1, int(shape.count * scale));
        const QString path = dir.filePath(QString::fromLatin1(shape.name) + ".qnvl");
        const QByteArray text = project_text(shape.name, count);
        {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(text);
        }
        const long before_kb = peak_kb();
        std::optional<Json> data;
        const double open_s = seconds([&] { data = project_store::load(path); });
        if (!data) {
            std::printf("%s: the project did not load\n", shape.name);
            return 1;
        }
        const long grown_kb = peak_kb() - before_kb;
        Json moved;
        const double relink_s = seconds(
            [&] { moved = project_store::remap_root(*data, "D:\\現場", "E:\\写真\\現場"); });
        const double save_s = seconds([&] { project_store::save(path, *data); });
        Json again = *project_store::load(path);
        bool same = false;
        const double compare_s = seconds([&] { same = again == *data; });
        std::printf("%-10s %9.1f %9.2f %9.2f %9.2f %9.2f %10.1fx%s%s\n", shape.name,
                    double(text.size()) / 1e6, open_s, relink_s, save_s, compare_s,
                    double(grown_kb) * 1024.0 / double(text.size()), same ? "" : "  (differs!)",
                    open_s < 2.0 ? "" : "  (over 2 s)");
    }
    return 0;
}
