#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <vector>

#include "core/build_types.h"

namespace photobook_tab {

// The PDF made beside a finished workbook, or why there is none.
struct PdfOutcome {
    QString path;  // empty when no PDF was made
    int pages = 0;
    // The user's sentence when a PDF was asked for and not made; the workbook stands.
    QString problem;
};

// Runs one workbook build off the GUI thread. Everything it needs is handed over at
// construction and never touched by the GUI thread again; it answers only by signals.
// Exactly one of finished_ok, failed and cancelled ends a run.
class BuildWorker : public QThread {
    Q_OBJECT

  public:
    BuildWorker(std::vector<photobook_core::SheetJob> jobs, QString out_path, QString template_path,
                QString image_mode, int max_px, bool make_pdf = false, QObject* parent = nullptr);

    // Asks the build to stop at its next page or picture; safe from any thread.
    void cancel() { stop_.store(true); }
    bool cancel_requested() const { return stop_.load(); }

    // The user's reason for a failed build: the engine's own message for its errors,
    // a plain Japanese sentence for anything else.
    static QString failure_text(const std::exception& error);

  Q_SIGNALS:
    void progress(const QString& text);
    // Photos placed or embedded of all the build pastes, then pages drawn of the PDF's.
    void photosDone(int done, int total);
    void pagesDone(int done, int total);
    void finished_ok(const photobook_core::BuildResult& result, const PdfOutcome& pdf);
    void failed(const QString& text);
    void cancelled();

  protected:
    void run() override;

  private:
    PdfOutcome write_pdf(photobook_core::BuildResult& result);

  private:
    const std::vector<photobook_core::SheetJob> jobs_;
    const QString out_path_;
    const QString template_path_;
    const QString image_mode_;
    const int max_px_;
    const bool make_pdf_;
    std::atomic<bool> stop_{false};
};

}  // namespace photobook_tab

Q_DECLARE_METATYPE(photobook_tab::PdfOutcome)
