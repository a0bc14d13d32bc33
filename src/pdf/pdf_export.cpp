#include "pdf/pdf_export.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>
#include <cmath>
#include <map>
#include <memory>

#include "base/error.h"
#include "base/write_replacing.h"
#include "core/cell_size.h"
#include "pdf/book_reader.h"
#include "pdf/fonts.h"
#include "pdf/header_footer.h"
#include "pdf/jpeg_objects.h"
#include "pdf/page_layout.h"
#include "pdf/page_painter.h"
#include "pdf/picture_loader.h"
#include "pdf/sheet_check.h"

namespace pdf {

namespace {

using base::Error;

// Fine enough that no position in the PDF is rounded by more than a hundredth of a point.
constexpr int PDF_RESOLUTION = 7200;
// Progress is told at each sheet and every so many pages.
constexpr int PROGRESS_EVERY = 20;

// The pictures of a book, read when a page needs them. A picture used again later keeps
// its pixels until its last use, so that the PDF stores it once; all others are dropped
// as soon as they are drawn, which keeps memory flat however many photos the book holds.
class PictureStore {
  public:
    PictureStore(BookReader& reader, JpegObjects& jpegs) : reader_(reader), jpegs_(jpegs) {}

    void count_use(const PictureSource& source) { ++uses_left_[source]; }

    PlacedPicture place(const PictureSource& source, const QRectF& anchor, const QRectF& frame,
                        double zoom, QStringList& warnings) {
        Entry& entry = entries_[source];
        const int left = --uses_left_[source];
        PlacedPicture placed{QImage(), anchor};
        try {
            if (!entry.header_read) {
                if (!source.part.isEmpty()) {
                    entry.data = reader_.read_part(source.part);
                }
                entry.header = read_picture_header(entry.data, source.file);
                entry.header_read = true;
            }
            placed.rect = upright_rect(entry.header, anchor, frame);
            // The pixels the printed size needs; a picture with fewer keeps its own.
            const QSize box(
                static_cast<int>(std::ceil(placed.rect.width() * zoom / 72.0 * PICTURE_DPI)),
                static_cast<int>(std::ceil(placed.rect.height() * zoom / 72.0 * PICTURE_DPI)));
            if (entry.image.isNull() || entry.box != box) {
                entry.image = jpegs_.stand_in(prepare_pdf_picture(entry.data, source.file, box));
                entry.box = box;
            }
            placed.image = entry.image;
        } catch (const Error& e) {
            if (!entry.warned) {
                warnings << e.message();
                entry.warned = true;
            }
        }
        if (left <= 0) {
            entries_.erase(source);
            uses_left_.erase(source);
        }
        return placed;
    }

  private:
    struct Entry {
        bool header_read = false;
        bool warned = false;
        QByteArray data;
        PictureHeader header;
        QImage image;
        QSize box;
    };

    // A photo taken upright whose file stores it sideways sits in its anchor sideways (a
    // spreadsheet cannot turn a linked picture); upright it fits its frame, the merged
    // cells around it, as it would have been placed upright.
    static QRectF upright_rect(const PictureHeader& header, const QRectF& anchor,
                               const QRectF& frame) {
        if (!header.transposed) {
            return anchor;
        }
        const QRectF room = frame.isValid() ? frame : anchor;
        QSizeF size(header.upright);
        size.scale(room.size(), Qt::KeepAspectRatio);
        return QRectF(room.center().x() - size.width() / 2, room.center().y() - size.height() / 2,
                      size.width(), size.height());
    }

    BookReader& reader_;
    JpegObjects& jpegs_;
    std::map<PictureSource, Entry> entries_;
    std::map<PictureSource, int> uses_left_;
};

// The merged range that holds a picture's anchor whole, as a rectangle; invalid if none.
QRectF frame_of(const SheetModel& sheet, const SheetGeometry& geometry, const QRectF& anchor) {
    constexpr double SLACK = 0.5;  // points
    for (const ooxml::CellRange& m : sheet.merges) {
        const QRectF r = geometry.rect(m);
        if (r.adjusted(-SLACK, -SLACK, SLACK, SLACK).contains(anchor)) {
            return r;
        }
    }
    return {};
}

struct PreparedSheet {
    SheetModel model;
    std::unique_ptr<SheetGeometry> geometry;
    SheetPages pages;
};

}  // namespace

QString pdf_path_for(const QString& xlsx_path) {
    const QFileInfo info(xlsx_path);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".pdf"));
}

PdfResult write_workbook_pdf(const QString& xlsx_path, const QString& pdf_path,
                             const CancelFn& cancelled, const ProgressFn& progress,
                             const PagesFn& pages_done) {
    const auto tell = [&progress](const QString& text) {
        if (progress) {
            progress(text);
        }
    };
    const auto check_cancel = [&cancelled] {
        if (cancelled && cancelled()) {
            throw Error(QStringLiteral("PDF の作成を中止しました。"));
        }
    };
    tell(QStringLiteral("PDF を作成中: %1").arg(QFileInfo(pdf_path).fileName()));
    BookReader reader(xlsx_path);
    // Columns are as wide as the spreadsheet application makes them with the standard
    // font, whatever font this machine draws in its place: the engine placed the pictures
    // by the same rule.
    const FontSpec& standard_font = reader.styles().default_font;
    const int digit_px = photobook_core::max_digit_width_px(standard_font.name, standard_font.size);
    // An indent level is three blanks of the default font wide.
    const double indent_width = 3 * space_width(reader.styles().default_font);

    // All sheets are paginated first: page numbers and the page count in headers and
    // footers run through the whole book.
    // Held by pointer: a sheet's geometry refers to its model.
    std::vector<std::unique_ptr<PreparedSheet>> sheets;
    JpegObjects jpegs;
    PictureStore store(reader, jpegs);
    int total_pages = 0;
    for (int i = 0; i < reader.sheet_count(); ++i) {
        check_cancel();
        auto prepared = std::make_unique<PreparedSheet>();
        PreparedSheet& sheet = *prepared;
        sheet.model = reader.read_sheet(i);
        check_printable(sheet.model);
        sheet.geometry = std::make_unique<SheetGeometry>(sheet.model, digit_px);
        sheet.pages = paginate(sheet.model, *sheet.geometry);
        for (const SheetPage& page : sheet.pages.pages) {
            const QRectF cells = sheet.geometry->rect(page.cells);
            for (const PictureSpec& picture : sheet.model.pictures) {
                const QRectF r = sheet.geometry->picture_rect(picture);
                if (!r.isEmpty() && r.intersects(cells)) {
                    store.count_use(picture.source);
                }
            }
        }
        total_pages += static_cast<int>(sheet.pages.pages.size());
        sheets.push_back(std::move(prepared));
    }
    if (total_pages == 0) {
        throw Error(QStringLiteral("印刷するページがありません: %1")
                        .arg(QDir::toNativeSeparators(xlsx_path)));
    }

    PdfResult result;
    result.pdf_path = pdf_path;
    const QDateTime now = QDateTime::currentDateTime();
    PageFacts facts;
    facts.pages = total_pages;
    facts.file = QFileInfo(xlsx_path).fileName();
    facts.folder =
        QDir::toNativeSeparators(QFileInfo(xlsx_path).absolutePath()) + QDir::separator();
    facts.date = QLocale(QLocale::Japanese).toString(now.date(), QStringLiteral("yyyy/M/d"));
    facts.time = now.time().toString(QStringLiteral("H:mm"));

    base::write_replacing(pdf_path, [&](const QString& work_path) {
        // Qt's writer draws into a second work file, which then gets the pictures.
        const QString drawn_path = base::create_scratch_work_file(pdf_path);
        const auto remove_drawn = qScopeGuard([&drawn_path] { QFile::remove(drawn_path); });
        {
            QPdfWriter writer(drawn_path);
            writer.setResolution(PDF_RESOLUTION);
            writer.setCreator(QStringLiteral("カナミル"));
            writer.setTitle(QFileInfo(xlsx_path).completeBaseName());
            QPainter painter;
            bool started = false;
            int page_number = 0;
            for (const auto& prepared : sheets) {
                PreparedSheet& sheet = *prepared;
                const SheetModel& model = sheet.model;
                tell(QStringLiteral("%1: PDF %2 ページ")
                         .arg(model.name, QString::number(sheet.pages.pages.size())));
                QSizeF portrait = paper_size(model.page.paper_size);
                const QPageLayout layout(
                    QPageSize(portrait, QPageSize::Point, QString(), QPageSize::ExactMatch),
                    model.page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(0, 0, 0, 0));
                const double dpp = PDF_RESOLUTION / 72.0;
                const PictureFn picture = [&](int index, QRectF anchor, double zoom) {
                    return store.place(model.pictures[index].source, anchor,
                                       frame_of(model, *sheet.geometry, anchor), zoom,
                                       result.warnings);
                };
                for (const SheetPage& page : sheet.pages.pages) {
                    check_cancel();
                    ++page_number;
                    writer.setPageLayout(layout);
                    if (!started) {
                        if (!painter.begin(&writer)) {
                            throw Error(QStringLiteral("PDF を書き込めません: %1")
                                            .arg(QDir::toNativeSeparators(pdf_path)));
                        }
                        started = true;
                    } else if (!writer.newPage()) {
                        throw Error(QStringLiteral("PDF を書き込めません: %1")
                                        .arg(QDir::toNativeSeparators(pdf_path)));
                    }
                    facts.page = model.page.first_page_number
                                     ? *model.page.first_page_number +
                                           static_cast<int>(&page - sheet.pages.pages.data())
                                     : page_number;
                    facts.sheet = model.name;
                    const double hf_size = reader.styles().default_font.size;
                    PagePainter drawer(painter, dpp, reader.styles(), indent_width);
                    drawer.draw(model, *sheet.geometry, sheet.pages, page, picture,
                                header_footer_line(model.page.header_text, facts, hf_size),
                                header_footer_line(model.page.footer_text, facts, hf_size));
                    if (pages_done) {
                        pages_done(page_number, total_pages);
                    }
                    if (page_number % PROGRESS_EVERY == 0) {
                        tell(QStringLiteral("PDF: %1 / %2 ページ")
                                 .arg(page_number)
                                 .arg(total_pages));
                    }
                }
            }
            if (!painter.end()) {
                throw Error(QStringLiteral("PDF を書き込めません: %1")
                                .arg(QDir::toNativeSeparators(pdf_path)));
            }
        }
        jpegs.rewrite(drawn_path, work_path);
    });
    result.pages = total_pages;
    tell(QStringLiteral("PDF 完了: %1").arg(QFileInfo(pdf_path).fileName()));
    return result;
}

}  // namespace pdf
