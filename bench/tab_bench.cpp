// The photobook tab at site scale: how long the window's event loop is kept waiting, what
// the thumbnails hold in memory, and how soon the first folder row is drawn.
//
//   tab_bench [N] [--folders F] [--keep]
//   tab_bench --blackboard [N]
//
// Places N camera-size photos (default 5000; every fourth one stored on its side, made once
// into the benchmarks' photo cache and linked from there) in F photo folders (default 20)
// under a parent folder, loads it into the tab (its session reads the folders on a worker
// thread), then switches to page view and shows every folder in turn until its thumbnails
// are in. A timer ticking every 5 ms on the GUI thread measures the longest gap between two
// ticks, which is the longest time the window could not repaint or answer a key. Goals:
// gap < 50 ms, the thumbnail cache under its bound, first row drawn < 0.5 s after the load
// began. On a shared machine part of a gap is the wait for a processor: the same meter
// over two idle seconds first shows that share, and the slowest events the GUI thread
// handled (by receiver and event type) show where its own time went.
//
// --blackboard compares the loading of a folder of N photos (default 1000) carrying an
// electronic blackboard in their XMP with that of the same photos without XMP: the tab's
// session reads the parent folder and then the dates and sizes of every photo, which is
// what the grid waits for, and then their blackboards, whose marks and captions fill in
// as thumbnails do. Medians of alternating runs on a warm disk cache; goal: the load at
// most 1.1 times the time without XMP. The time until every blackboard is in, and the
// cost of parsing one with exiv2, are printed beside it.
#include <vips/vips8>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "camera_photo.h"
#include "core/photo_header.h"
#include "photobook_tab/folder_table.h"
#include "photobook_tab/photobook_session.h"
#include "photobook_tab/photobook_tab.h"
#include "settings_store/settings.h"
#include "settings_store/settings_location.h"

namespace {

// Distinct pictures among the photos; the rest are links to them.
constexpr int DISTINCT = 64;

// Milliseconds since the program started, one clock for the meter and the event log.
qint64 now_ms() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

// The longest wait between two ticks of a 5 ms timer: the event loop's longest stall.
class GapMeter : public QObject {
  public:
    GapMeter() {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = now_ms();
            if (now - last_ > longest_) {
                longest_ = now - last_;
                end_ = now;
            }
            last_ = now;
        });
    }
    void start() {
        last_ = now_ms();
        longest_ = 0;
        end_ = last_;
        timer_.start();
    }
    qint64 longest() const { return longest_; }
    // When the longest gap ended.
    qint64 end() const { return end_; }

  private:
    QTimer timer_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    qint64 end_ = 0;
};

// Notes the time of the first paint of the folder table that shows a row.
class FirstRowPaint : public QObject {
  public:
    FirstRowPaint(photobook_tab::FolderTable* table, const QElapsedTimer& clock)
        : table_(table), clock_(clock) {
        table->viewport()->installEventFilter(this);
    }
    qint64 at() const { return at_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && at_ < 0 && table_->model()->rowCount() > 0) {
            at_ = clock_.elapsed();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    photobook_tab::FolderTable* table_;
    const QElapsedTimer& clock_;
    qint64 at_ = -1;
};

// Times every event the GUI thread handles at the outer level and keeps the slowest ones.
class TimedApplication : public QApplication {
  public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0) {
            return QApplication::notify(receiver, event);
        }
        ++depth_;
        const qint64 start = now_ms();
        // What the receiver is must be read before the event: it may delete it.
        const char* kind = receiver->metaObject()->className();
        const QString name = receiver->objectName();
        const int type = int(event->type());
        const bool done = QApplication::notify(receiver, event);
        const qint64 ms = now_ms() - start;
        --depth_;
        if (ms >= 2) {
            const QString what =
                QStringLiteral("%1%2 / %3")
                    .arg(QString::fromLatin1(kind), name.isEmpty() ? QString() : " " + name,
                         QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(type)));
            slow_.push_back({ms, what});
            log_.push_back({start, ms, what});
        }
        return done;
    }
    // The events of 2 ms or more that overlapped from..to, in order.
    QStringList events_between(qint64 from, qint64 to) const {
        QStringList out;
        for (const Logged& e : log_) {
            if (e.start + e.ms >= from && e.start <= to) {
                out << QStringLiteral("+%1 ms: %2 ms  %3")
                           .arg(e.start - from)
                           .arg(e.ms)
                           .arg(e.what);
            }
        }
        return out;
    }
    // The slowest events since the last call, slowest first, and forgets them.
    QStringList take_slowest(int n) {
        std::sort(slow_.begin(), slow_.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        QStringList out;
        for (int i = 0; i < int(slow_.size()) && i < n; ++i) {
            out << QStringLiteral("%1 ms  %2").arg(slow_[i].first).arg(slow_[i].second);
        }
        slow_.clear();
        return out;
    }

  private:
    struct Logged {
        qint64 start;
        qint64 ms;
        QString what;
    };
    int depth_ = 0;
    std::vector<std::pair<qint64, QString>> slow_;
    std::vector<Logged> log_;
};

void print_lines(const QStringList& lines) {
    for (const QString& line : lines) {
        std::printf("      %s\n", qUtf8Printable(line));
    }
}

void wait_until(const std::function<bool()>& done) {
    while (!done()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
}

// An XMP packet as the blackboard apps write it: every field, a measurement with items.
QByteArray blackboard_packet(int index) {
    const QString text = QStringLiteral(
        "<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\"\n"
        "    xmlns:photo=\"http://dcpadv.org/schema/3.0/photoinfo\"\n"
        "    xmlns:measurement=\"http://dcpadv.org/schema/3.0/measurement\"\n"
        "    xmlns:measurementitem=\"http://dcpadv.org/schema/3.0/measurementitem\">\n"
        "   <photo:ConstructionName>令和8年度 市道1号線改良工事</photo:ConstructionName>\n"
        "   <photo:Contructor>山田建設株式会社</photo:Contructor>\n"
        "   <photo:LargeClassification>工事</photo:LargeClassification>\n"
        "   <photo:PhotoClassification>出来形管理写真</photo:PhotoClassification>\n"
        "   <photo:ConstructionType>道路土工</photo:ConstructionType>\n"
        "   <photo:MiddleClassification>掘削工</photo:MiddleClassification>\n"
        "   <photo:SmallClassification>土砂</photo:SmallClassification>\n"
        "   <photo:Title>床掘り完了 測点No.%1</photo:Title>\n"
        "   <photo:ClassificationRemarks><rdf:Seq><rdf:li>左岸側</rdf:li>"
        "<rdf:li>上流から</rdf:li></rdf:Seq></photo:ClassificationRemarks>\n"
        "   <photo:ShootingSpot>No.%1+10.0</photo:ShootingSpot>\n"
        "   <photo:IsRepresentative>False</photo:IsRepresentative>\n"
        "   <photo:IsFrequencyOfSubmission>True</photo:IsFrequencyOfSubmission>\n"
        "   <photo:ContractorRemarks>検測立会い</photo:ContractorRemarks>\n"
        "   <photo:Remarks>晴れ</photo:Remarks>\n"
        "   <photo:Measurements rdf:parseType=\"Resource\">\n"
        "    <measurement:Classification>出来形</measurement:Classification>\n"
        "    <measurement:MeasurementItems><rdf:Seq>\n"
        "     <rdf:li rdf:parseType=\"Resource\"><measurementitem:Name>幅</measurementitem:Name>"
        "<measurementitem:Mark>W</measurementitem:Mark>"
        "<measurementitem:DesignedValue>1000</measurementitem:DesignedValue>"
        "<measurementitem:MeasuredValue>1003</measurementitem:MeasuredValue>"
        "<measurementitem:UnitName>mm</measurementitem:UnitName></rdf:li>\n"
        "     <rdf:li rdf:parseType=\"Resource\"><measurementitem:Name>深さ</measurementitem:Name>"
        "<measurementitem:Mark>H</measurementitem:Mark>"
        "<measurementitem:DesignedValue>500</measurementitem:DesignedValue>"
        "<measurementitem:MeasuredValue>498</measurementitem:MeasuredValue>"
        "<measurementitem:UnitName>mm</measurementitem:UnitName></rdf:li>\n"
        "    </rdf:Seq></measurement:MeasurementItems>\n"
        "   </photo:Measurements>\n"
        "  </rdf:Description>\n"
        " </rdf:RDF>\n"
        "</x:xmpmeta>\n"
        "<?xpacket end=\"w\"?>");
    return text.arg(index).toUtf8();
}

// The photo with the packet in an APP1 segment after its leading APP segments.
QByteArray with_xmp(const QByteArray& jpeg, const QByteArray& packet) {
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF && uchar(jpeg[at + 1]) >= 0xE0 &&
           uchar(jpeg[at + 1]) <= 0xEF) {
        at += 2 + ((uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]));
    }
    const QByteArray payload = QByteArray("http://ns.adobe.com/xap/1.0/", 29) + packet;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xFF));
    return jpeg.left(at) + segment + payload + jpeg.mid(at);
}

struct LoadTimes {
    qint64 loaded = 0;    // ms until rows, photos, dates and sizes are in: the list is usable
    qint64 complete = 0;  // ms until the blackboards are in as well
};

// One load of root in a fresh session, as the tab makes it: the folders, then the facts of
// every photo. expect: how many photos carry a blackboard.
LoadTimes time_folder_load(settings_store::Settings& settings, const QString& root, int expect,
                           int* with_blackboard) {
    photobook_tab::PhotobookSession session(settings);
    QElapsedTimer clock;
    clock.start();
    session.load(root, false);
    wait_until([&] { return !session.loading(); });
    QStringList paths;
    for (const QString& folder : session.photos().folders()) {
        for (const photobook_tab::PhotoEntry& e : session.photos().list(folder)) {
            paths << e.path;
        }
    }
    int boards = 0;
    QObject::connect(&session, &photobook_tab::PhotobookSession::factsReady,
                     [&](const QStringList& ready) {
                         for (const QString& path : ready) {
                             const photobook_tab::PhotoFacts* facts = session.facts(path);
                             boards += facts && facts->blackboard ? 1 : 0;
                         }
                     });
    session.request_facts(paths);
    LoadTimes times;
    wait_until([&] { return paths.isEmpty() || session.facts(paths.last()) != nullptr; });
    times.loaded = clock.elapsed();
    wait_until([&] { return boards >= expect; });
    times.complete = clock.elapsed();
    *with_blackboard = boards;
    return times;
}

double load_average() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

// Microseconds the engine's header read takes for all of paths, one after the other.
qint64 time_header_reads(const QStringList& paths) {
    QElapsedTimer clock;
    clock.start();
    int found = 0;
    for (const QString& path : paths) {
        found += photobook_core::read_photo_header(path).blackboard ? 1 : 0;
    }
    return clock.nsecsElapsed() / 1000 + (found < 0 ? 1 : 0);
}

qint64 median(std::vector<qint64> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int blackboard_bench(const QString& temp, int count) {
    constexpr int RUNS = 7;
    constexpr double GOAL = 1.1;
    const QString plain_root = QDir(temp).filePath(QStringLiteral("小黒板なし"));
    const QString board_root = QDir(temp).filePath(QStringLiteral("小黒板あり"));
    std::printf("placing %d photos twice, without XMP and with a blackboard ...\n", count);
    const QStringList plain = bench::place_camera_photos(plain_root, count, 1, DISTINCT);
    // The distinct pictures each get a packet of their own; the rest are hard links to
    // them, as the photos without XMP are, so that both sets cost the disk of DISTINCT.
    for (int i = 0; i < plain.size(); ++i) {
        const QString target = QString(plain[i]).replace(plain_root, board_root);
        QDir().mkpath(QFileInfo(target).path());
        if (i >= DISTINCT) {
            const QString source = QString(plain[i % DISTINCT]).replace(plain_root, board_root);
#ifndef _WIN32
            if (::link(QFile::encodeName(source).constData(),
                       QFile::encodeName(target).constData()) == 0) {
                continue;
            }
#endif
            QFile::copy(source, target);
            continue;
        }
        QFile in(plain[i]);
        QFile out(target);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) ||
            out.write(with_xmp(in.readAll(), blackboard_packet(i + 1))) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
            return 1;
        }
    }
    settings_store::Settings settings;
    int found = 0;
    // One load each first, so that both sets are in the disk cache.
    time_folder_load(settings, plain_root, 0, &found);
    time_folder_load(settings, board_root, count, &found);
    std::vector<qint64> without, with, with_complete;
    for (int i = 0; i < RUNS; ++i) {
        without.push_back(time_folder_load(settings, plain_root, 0, &found).loaded);
        const LoadTimes board_times = time_folder_load(settings, board_root, count, &found);
        with.push_back(board_times.loaded);
        with_complete.push_back(board_times.complete);
    }
    std::vector<qint64> header_without, header_with;
    QStringList board;
    for (const QString& path : plain) {
        board << QString(path).replace(plain_root, board_root);
    }
    for (int i = 0; i < RUNS; ++i) {
        header_without.push_back(time_header_reads(plain));
        header_with.push_back(time_header_reads(board));
    }
    const qint64 reference = median(without);
    const qint64 figure = median(with);
    const double ratio = reference > 0 ? double(figure) / double(reference) : 0.0;
    std::printf("folder load of %d photos (rows, photos, dates and sizes), median of %d runs:\n",
                count, RUNS);
    std::printf("  with blackboard XMP: %lld ms\n", static_cast<long long>(figure));
    std::printf("  without XMP:         %lld ms\n", static_cast<long long>(reference));
    std::printf("  ratio %.2f (goal at most %.1f) %s\n", ratio, GOAL,
                ratio <= GOAL ? "OK" : "OVER");
    std::printf(
        "  the blackboards of all %d photos (marks, captions) in after %lld ms, "
        "%.2f x the load without XMP\n",
        found, static_cast<long long>(median(with_complete)),
        reference > 0 ? double(median(with_complete)) / double(reference) : 0.0);
    std::printf(
        "  of which the header reads alone, one thread: %.1f ms with, %.1f ms without "
        "(%.0f us more a photo)\n",
        median(header_with) / 1000.0, median(header_without) / 1000.0,
        double(median(header_with) - median(header_without)) / count);
    std::printf("load average %.1f at the end\n", load_average());
    return found == count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir temp;
    // The tab's settings file goes into the temporary folder, not the user's.
    qputenv("APPDATA", QDir(temp.path()).filePath(QStringLiteral("appdata")).toLocal8Bit());
    settings_store::set_program_dir_override(QDir(temp.path()).filePath(QStringLiteral("program")));
    QDir(temp.path()).mkpath(QStringLiteral("program"));
    TimedApplication app(argc, argv);
    if (VIPS_INIT(argv[0])) {
        vips_error_exit(nullptr);
    }
    int count = 5000;
    int folders = 20;
    bool keep = false;
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QStringLiteral("--blackboard")) {
        const int n = args.value(1).toInt();
        return blackboard_bench(temp.path(), n > 0 ? n : 1000);
    }
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--keep")) {
            keep = true;
        } else if (args[i] == QStringLiteral("--folders") && i + 1 < args.size()) {
            folders = std::max(1, args[++i].toInt());
        } else if (args[i].toInt() > 0) {
            count = args[i].toInt();
        } else {
            std::fprintf(stderr,
                         "usage: tab_bench [N] [--folders F] [--keep]\n"
                         "       tab_bench --blackboard [N]\n");
            return 2;
        }
    }
    temp.setAutoRemove(!keep);

    const QString root = QDir(temp.path()).filePath(QStringLiteral("現場"));
    std::printf("placing %d photos of %d x %d in %d folders ...\n", count, bench::PHOTO_WIDTH,
                bench::PHOTO_HEIGHT, folders);
    bench::place_camera_photos(root, count, folders, DISTINCT);

    settings_store::Settings settings;
    const qint64 settings_start = now_ms();
    settings.set_photo_view_mode(QStringLiteral("thumb"));
    // Each setting is written to disk when it is set, on the thread that sets it.
    std::printf("  one settings write: %lld ms\n",
                static_cast<long long>(now_ms() - settings_start));
    photobook_tab::PhotobookTab tab(settings);
    tab.resize(1280, 800);
    tab.show();
    QApplication::processEvents();
    auto* table = tab.findChild<photobook_tab::FolderTable*>(QStringLiteral("table"));

    GapMeter gaps;
    gaps.start();
    {
        QElapsedTimer idle;
        idle.start();
        wait_until([&] { return idle.elapsed() >= 2000; });
    }
    const qint64 idle_gap = gaps.longest();
    app.take_slowest(0);
    QElapsedTimer clock;
    FirstRowPaint first_row(table, clock);
    gaps.start();
    clock.start();
    tab.load_root(root, false);
    const qint64 request_ms = clock.elapsed();
    wait_until([&] { return first_row.at() >= 0; });
    const qint64 load_ms = clock.elapsed();
    wait_until([&] { return tab.live_loaders() == 0; });
    const qint64 load_gap = gaps.longest();
    const QStringList load_slowest = app.take_slowest(5);
    const QStringList load_gap_events = app.events_between(gaps.end() - load_gap, gaps.end());

    tab.toggle_view_mode();  // thumb -> list
    tab.toggle_view_mode();  // list -> page
    gaps.start();
    clock.start();
    qint64 peak_bytes = 0;
    qint64 longest_switch = 0;
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        // The switch itself runs outside any event, as a click's handler would.
        const qint64 switch_start = now_ms();
        table->setCurrentIndex(table->model()->index(row, photobook_tab::COL_FOLDER));
        longest_switch = std::max(longest_switch, now_ms() - switch_start);
        wait_until([&] {
            peak_bytes = std::max(peak_bytes, tab.thumb_cache().bytes());
            return tab.live_loaders() == 0;
        });
    }
    const qint64 browse_ms = clock.elapsed();

    std::printf("\n  idle for 2 s: longest event-loop gap %lld ms (the machine's share)\n",
                static_cast<long long>(idle_gap));
    std::printf(
        "  load: the request returned after %lld ms; first row drawn after %lld ms "
        "(goal < 500), done in %lld ms\n",
        static_cast<long long>(request_ms), static_cast<long long>(first_row.at()),
        static_cast<long long>(load_ms));
    std::printf("  load: longest event-loop gap %lld ms (goal < 50); slowest events:\n",
                static_cast<long long>(load_gap));
    print_lines(load_slowest);
    std::printf("    events in that gap:\n");
    print_lines(load_gap_events);
    std::printf(
        "  page view through %d folders: %.1f s, longest event-loop gap %lld ms (goal < 50)\n",
        int(table->model()->rowCount()), browse_ms / 1000.0,
        static_cast<long long>(gaps.longest()));
    std::printf("    longest folder switch %lld ms; slowest events:\n",
                static_cast<long long>(longest_switch));
    print_lines(app.take_slowest(5));
    std::printf("    events in the longest gap:\n");
    print_lines(app.events_between(gaps.end() - gaps.longest(), gaps.end()));
    std::printf("  thumbnails held: peak %.1f MB, bound %.1f MB, %d in cache at the end\n",
                peak_bytes / 1048576.0, tab.thumb_cache().limit() / 1048576.0,
                tab.thumb_cache().count());
    tab.stop_threads();
    return 0;
}
