/*
 * Runs the delivery check, or the check followed by the export, on the worker's own thread and
 * reports each outcome by a signal. The plan is always made first; a stop request, check mode or
 * errors in the plan each end the run before anything is copied. Only a plan without errors
 * reaches write_delivery, whose exceptions become cancelled or failed.
 */
#include "photobook_tab/delivery_worker.h"

#include <new>

#include "base/error.h"
#include "delivery/delivery_plan.h"

namespace photobook_tab {

DeliveryWorker::DeliveryWorker(Mode mode, std::vector<delivery::SourceRow> rows, QString standard,
                               QString target_dir, delivery::ExportOptions options, QObject* parent)
    : QThread(parent),
      mode_(mode),
      rows_(std::move(rows)),
      standard_(std::move(standard)),
      target_dir_(std::move(target_dir)),
      options_(std::move(options)) {
    // Registering both types lets the plan and the result travel through queued signal connections
    // to the GUI thread.
    qRegisterMetaType<delivery::DeliveryPlan>();
    qRegisterMetaType<delivery::ExportResult>();
}

void DeliveryWorker::run() {
    const auto stop = [this] { return stop_.load(); };
    const delivery::DeliveryPlan plan = delivery::plan_delivery(rows_, standard_, stop);
    // A stop asked for during planning ends even a check run as cancelled, so a partly made plan
    // is never shown.
    if (stop()) {
        Q_EMIT cancelled();
        return;
    }
    if (mode_ == Mode::check) {
        Q_EMIT checked(plan);
        return;
    }
    if (plan.has_errors()) {
        Q_EMIT refused(plan);
        return;
    }
    try {
        delivery::CopyControl control;
        control.stop = stop;
        const delivery::ExportResult result =
            delivery::write_delivery(plan, target_dir_, options_, control,
                                     [this](int done, int total) { Q_EMIT progress(done, total); });
        Q_EMIT written(result, plan);
    } catch (const delivery::ExportCancelled&) {
        Q_EMIT cancelled();
    } catch (const base::Error& error) {
        Q_EMIT failed(error.message());
    } catch (const std::bad_alloc&) {
        Q_EMIT failed(QStringLiteral("メモリが足りません。"));
    } catch (const std::exception& error) {
        Q_EMIT failed(QStringLiteral("予期しないエラーが起きました: ") +
                      QString::fromUtf8(error.what()));
    }
}

}  // namespace photobook_tab
