#include "photobook_tab/build_worker.h"

#include <exception>
#include <new>
#include <utility>

#include "base/error.h"
#include "core/photobook_build.h"

namespace photobook_tab {

namespace {

// Where a failure arose, in the words of the window rather than of the compiler.
const char* const WHERE = "(写真帳の作成中に発生しました)";

}  // namespace

BuildWorker::BuildWorker(std::vector<photobook_core::SheetJob> jobs, QString out_path,
                         QString template_path, QString image_mode, int max_px, QObject* parent)
    : QThread(parent),
      jobs_(std::move(jobs)),
      out_path_(std::move(out_path)),
      template_path_(std::move(template_path)),
      image_mode_(std::move(image_mode)),
      max_px_(max_px) {
    qRegisterMetaType<photobook_core::BuildResult>();
}

QString BuildWorker::failure_text(const std::exception& error) {
    QString reason;
    if (const auto* own = dynamic_cast<const base::Error*>(&error)) {
        reason = own->message();
    } else if (dynamic_cast<const std::bad_alloc*>(&error)) {
        reason = QStringLiteral("メモリが足りません。写真の数を減らすか、画質を下げてください。");
    } else {
        reason = QStringLiteral("予期しないエラーが起きました: ") + QString::fromUtf8(error.what());
    }
    return reason + QStringLiteral("\n\n") + QString::fromUtf8(WHERE);
}

void BuildWorker::run() {
    photobook_core::BuildResult result;
    try {
        result = photobook_core::build_photobook(
            jobs_, out_path_, template_path_, image_mode_, max_px_,
            [this](const QString& text) { Q_EMIT progress(text); },
            [this] { return stop_.load(); });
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
    // Further outputs made from the finished workbook (a PDF copy, when the settings ask
    // for one) belong here: after the workbook is in place, under the same cancel hook,
    // with their warnings added to the result before it is reported.
    Q_EMIT finished_ok(result);
}

}  // namespace photobook_tab
