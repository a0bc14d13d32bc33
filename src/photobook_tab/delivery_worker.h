#pragma once

#include <QMetaType>
#include <QString>
#include <QThread>
#include <atomic>
#include <vector>

#include "delivery/delivery_export.h"
#include "delivery/delivery_types.h"

namespace photobook_tab {

// Checks the electronic delivery, or checks and writes it, off the GUI thread. Everything
// it needs is handed over at construction; it answers only by signals. A check run ends
// with checked or cancelled; a write run with written, refused (the check found errors),
// failed or cancelled.
class DeliveryWorker : public QThread {
    Q_OBJECT

  public:
    enum class Mode { check, write };

    DeliveryWorker(Mode mode, std::vector<delivery::SourceRow> rows, QString standard,
                   QString target_dir, delivery::ExportOptions options, QObject* parent = nullptr);

    // Asks the run to stop at its next photo or chunk; safe from any thread.
    void cancel() { stop_.store(true); }

  Q_SIGNALS:
    void checked(const delivery::DeliveryPlan& plan);
    void progress(int done, int total);
    void written(const delivery::ExportResult& result, const delivery::DeliveryPlan& plan);
    void refused(const delivery::DeliveryPlan& plan);
    void failed(const QString& text);
    void cancelled();

  protected:
    void run() override;

  private:
    const Mode mode_;
    const std::vector<delivery::SourceRow> rows_;
    const QString standard_;
    const QString target_dir_;
    const delivery::ExportOptions options_;
    std::atomic<bool> stop_{false};
};

}  // namespace photobook_tab

Q_DECLARE_METATYPE(delivery::DeliveryPlan)
Q_DECLARE_METATYPE(delivery::ExportResult)
