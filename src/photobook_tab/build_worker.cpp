#include "photobook_tab/build_worker.h"

#include <exception>
#include <new>
#include <utility>

#include "base/error.h"
#include "base/file_kind.h"
#include "base/remove_file.h"
#include "core/photobook_build.h"
#include "pdf/pdf_export.h"

namespace photobook_tab {

namespace {

// Where a failure arose, in the words of the window rather than of the compiler.
const char* const WHERE = "(写真帳の作成中に発生しました)";

// The engine's own message for its errors, a plain Japanese sentence for anything else.
QString reason_text(const std::exception& error) {
    if (const auto* own = dynamic_cast<const base::Error*>(&error)) {
        return own->message();
    }
    if (dynamic_cast<const std::bad_alloc*>(&error)) {
        return QStringLiteral("メモリが足りません。写真の数を減らすか、画質を下げてください。");
    }
    return QStringLiteral("予期しないエラーが起きました: ") + QString::fromUtf8(error.what());
}

}  // namespace

BuildWorker::BuildWorker(std::vector<photobook_core::SheetJob> jobs, QString out_path,
                         QString template_path, QString image_mode, int max_px, bool make_pdf,
                         QObject* parent)
    : QThread(parent),
      jobs_(std::move(jobs)),
      out_path_(std::move(out_path)),
      template_path_(std::move(template_path)),
      image_mode_(std::move(image_mode)),
      max_px_(max_px),
      make_pdf_(make_pdf) {
    qRegisterMetaType<photobook_core::BuildResult>();
    qRegisterMetaType<PdfOutcome>();
}

QString BuildWorker::failure_text(const std::exception& error) {
    return reason_text(error) + QStringLiteral("\n\n") + QString::fromUtf8(WHERE);
}

void BuildWorker::run() {
    photobook_core::BuildResult result;
    try {
        result = photobook_core::build_photobook(
            jobs_, out_path_, template_path_, image_mode_, max_px_,
            [this](const QString& text) { Q_EMIT progress(text); }, [this] { return stop_.load(); },
            [this](int done, int total) { Q_EMIT photosDone(done, total); });
    } catch (const photobook_core::BuildCancelled&) {
        Q_EMIT cancelled();
        return;
    } catch (const std::exception& error) {
        Q_EMIT failed(failure_text(error));
        return;
    } catch (...) {
        Q_EMIT failed(QStringLiteral("予期しないエラーが起きました。\n\n") +
                      QString::fromUtf8(WHERE));
        return;
    }
    // The workbook is in place from here on: whatever happens to the PDF, the build
    // itself succeeded and is reported as such.
    const PdfOutcome pdf = make_pdf_ ? write_pdf(result) : PdfOutcome{};
    Q_EMIT finished_ok(result, pdf);
}

namespace {

// A PDF of an earlier build beside the new workbook would be taken for the new book's:
// it goes, or the user is told plainly that it is still there. Empty when there was none.
QString drop_earlier_pdf(const QString& pdf_path) {
    if (!base::is_regular_file(pdf_path)) {
        return QString();
    }
    try {
        base::remove_file(pdf_path);
    } catch (const base::Error& error) {
        return QStringLiteral(
                   "\n前に作った PDF が残っていますが、今回のブックとは中身が違います。\n") +
               error.message();
    }
    return QStringLiteral("\n前に作った PDF は今回のブックと中身が違うため、削除しました。");
}

}  // namespace

PdfOutcome BuildWorker::write_pdf(photobook_core::BuildResult& result) {
    PdfOutcome outcome;
    const QString kept = QStringLiteral("（ブックはできています）");
    const QString pdf_path = pdf::pdf_path_for(result.output_path);
    try {
        const pdf::PdfResult made = pdf::write_workbook_pdf(
            result.output_path, pdf_path, [this] { return stop_.load(); },
            [this](const QString& text) { Q_EMIT progress(text); },
            [this](int done, int total) { Q_EMIT pagesDone(done, total); });
        outcome.path = made.pdf_path;
        outcome.pages = made.pages;
        result.warnings << made.warnings;
        return outcome;
    } catch (const std::exception& error) {
        if (stop_.load()) {
            outcome.problem = QStringLiteral("PDF の作成を取り消しました") + kept;
        } else {
            outcome.problem = QStringLiteral("PDF を作成できませんでした") + kept +
                              QStringLiteral(": ") + reason_text(error);
        }
    } catch (...) {
        outcome.problem = QStringLiteral("PDF を作成できませんでした") + kept +
                          QStringLiteral(": 予期しないエラーが起きました。");
    }
    outcome.problem += drop_earlier_pdf(pdf_path);
    return outcome;
}

}  // namespace photobook_tab
