#pragma once

#include <QString>
#include <QThread>
#include <vector>

#include "core/build_types.h"

namespace photobook_tab {

// Runs one workbook build off the GUI thread. Everything it needs is handed over at
// construction and never touched by the GUI thread again; it answers only by signals.
class BuildWorker : public QThread {
    Q_OBJECT

  public:
    BuildWorker(std::vector<photobook_core::SheetJob> jobs, QString out_path, QString template_path,
                QString image_mode, int max_px, QObject* parent = nullptr);

  Q_SIGNALS:
    void progress(const QString& text);
    void finished_ok(const photobook_core::BuildResult& result);
    void failed(const QString& text);

  protected:
    void run() override;

  private:
    const std::vector<photobook_core::SheetJob> jobs;
    const QString out_path;
    const QString template_path;
    const QString image_mode;
    const int max_px;
};

}  // namespace photobook_tab
