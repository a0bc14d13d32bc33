#include "photobook_tab/build_worker.h"

#include <exception>
#include <typeinfo>
#include <utility>

#include "base/error.h"
#include "core/photobook_build.h"

namespace photobook_tab {

namespace {

// What C++ can say about where an error came from: the engine call and the error's kind.
QString trace_of(const std::exception& error) {
    return QStringLiteral("(build_photobook: %1)").arg(QString::fromLatin1(typeid(error).name()));
}

}  // namespace

BuildWorker::BuildWorker(std::vector<photobook_core::SheetJob> jobs, QString out_path,
                         QString template_path, QString image_mode, int max_px, QObject* parent)
    : QThread(parent),
      jobs(std::move(jobs)),
      out_path(std::move(out_path)),
      template_path(std::move(template_path)),
      image_mode(std::move(image_mode)),
      max_px(max_px) {
    qRegisterMetaType<photobook_core::BuildResult>();
}

void BuildWorker::run() {
    photobook_core::BuildResult result;
    try {
        result =
            photobook_core::build_photobook(jobs, out_path, template_path, image_mode, max_px,
                                            [this](const QString& text) { Q_EMIT progress(text); });
    } catch (const base::Error& error) {
        Q_EMIT failed(error.message() + QStringLiteral("\n\n") + trace_of(error));
        return;
    } catch (const std::exception& error) {
        Q_EMIT failed(QString::fromUtf8(error.what()) + QStringLiteral("\n\n") + trace_of(error));
        return;
    } catch (...) {
        Q_EMIT failed(QStringLiteral("不明なエラー\n\n(build_photobook)"));
        return;
    }
    Q_EMIT finished_ok(result);
}

}  // namespace photobook_tab
