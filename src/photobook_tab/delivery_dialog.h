#pragma once

#include <QDialog>
#include <QPointer>
#include <vector>

#include "delivery/delivery_types.h"
#include "photobook_tab/delivery_worker.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace photobook_tab {

class PhotobookSession;

// "電子納品データを作成": the target folder, the standard and DTD, the classes of each
// folder, the record of each photo (title, spot, date, flags), the problems the check
// finds or a summary, and the export behind a progress dialog with 中止. Edits go straight
// into the session, which keeps them in the project. Checks and the export run on a
// worker thread.
class DeliveryDialog : public QDialog {
    Q_OBJECT

  public:
    DeliveryDialog(PhotobookSession& session, QWidget* parent = nullptr);
    ~DeliveryDialog() override;

    // Starts a check of what the dialog shows (also done when it opens).
    void check();
    // The 作成 button.
    void create();
    bool running() const { return worker_ != nullptr; }

  Q_SIGNALS:
    // A check or an export ended (tests wait for it).
    void finished_run();

  protected:
    void reject() override;

  private:
    void build_layout();
    void fill_rows();
    void read_blackboards();
    void fill_photos();
    void choose_target();
    void choose_dtd();
    void store_choices();
    void on_class_edited(int row);
    void on_photo_edited(int row, int column);
    void show_plan(const delivery::DeliveryPlan& plan);
    void start(bool write, bool replace);
    void end_run();

    PhotobookSession& session_;
    std::vector<delivery::SourceRow> rows_;
    QLineEdit* target_edit_ = nullptr;
    QComboBox* standard_combo_ = nullptr;
    QLineEdit* dtd_edit_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTableWidget* classes_table_ = nullptr;
    QTableWidget* photos_table_ = nullptr;
    QPlainTextEdit* problems_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* check_btn_ = nullptr;
    QPushButton* create_btn_ = nullptr;
    QPointer<DeliveryWorker> worker_;
    QProgressDialog* progress_ = nullptr;
    bool filling_ = false;
};

}  // namespace photobook_tab
