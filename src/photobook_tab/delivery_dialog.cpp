/*
 * A dialog that gathers the inputs for electronic delivery data: output folder, standard, optional
 * DTD, classes per folder and title, spot, date and flags per photo. It then runs a DeliveryWorker
 * either to check them or to write the folder. It works on its own copy rows_ of the session's
 * rows and writes each edit into both rows_ and the session; filling_ keeps table changes made by
 * the code from being taken as user edits. Only one worker exists at a time: start creates it,
 * end_run removes it, and closing or destroying the dialog cancels it and waits.
 */
#include "photobook_tab/delivery_dialog.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "base/path_text.h"
#include "core/photo_header.h"
#include "delivery/delivery_export.h"
#include "delivery/delivery_plan.h"
#include "delivery/record_resolution.h"
#include "photobook_tab/delivery_worker.h"
#include "photobook_tab/photobook_session.h"
#include "theme/theme.h"

namespace photobook_tab {

namespace pt = base::path_text;

namespace {

// Window title of the dialog and of its message boxes.
const QString TITLE = QStringLiteral("電子納品データの作成");

// Column indices of the photo table, in the order of the headers set in build_layout.
enum PhotoColumn {
    P_SERIAL,
    P_FOLDER,
    P_NAME,
    P_TITLE,
    P_SPOT,
    P_DATE,
    P_REPRESENTATIVE,
    P_FREQUENCY
};
// Column indices of the class table, in the order of its headers.
enum ClassColumn { C_FOLDER, C_MAJOR, C_CLASS, C_TYPE, C_KIND, C_DETAIL };

// Turns a list of UTF-8 C strings, as the delivery lists give them, into texts for the combo
// boxes.
QStringList texts_of(const auto& list) {
    QStringList out;
    for (const char* item : list) {
        out << QString::fromUtf8(item);
    }
    return out;
}

// Without ItemIsEditable the cell can be selected but not typed into.
QTableWidgetItem* fixed_item(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// Checkable but not editable; toggling the box emits cellChanged, which on_photo_edited handles.
QTableWidgetItem* check_item(bool checked) {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

}  // namespace

// Order matters: blackboards are read before fill_photos resolves records from them, the tables
// exist before they are filled, and check runs last so the summary and capture dates show at once.
DeliveryDialog::DeliveryDialog(PhotobookSession& session, QWidget* parent)
    : QDialog(parent), session_(session), rows_(session.delivery_rows()) {
    setWindowTitle(TITLE);
    resize(980, 640);
    read_blackboards();
    build_layout();
    fill_rows();
    fill_photos();
    check();
}

void DeliveryDialog::read_blackboards() {
    // The grid reads blackboards only of the folders it showed; the table's titles, spots
    // and flags must come from the same blackboards the export will use. Photos without
    // one cost a header read, as their XMP is parsed only when it names the schema.
    for (delivery::SourceRow& row : rows_) {
        for (delivery::SourcePhoto& photo : row.photos) {
            if (!photo.blackboard) {
                photo.blackboard = photobook_core::read_photo_header(photo.path).blackboard;
            }
        }
    }
}

// Waits for the thread so that it has ended before the dialog and its child worker are destroyed.
DeliveryDialog::~DeliveryDialog() {
    if (worker_) {
        worker_->cancel();
        worker_->wait();
    }
}

void DeliveryDialog::build_layout() {
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;

    const delivery::DeliveryInputs& inputs = session_.delivery_inputs();
    QString target = inputs.target_dir;
    // With no stored target, the parent of the photo root's absolute path is proposed.
    if (target.isEmpty() && !session_.root().isEmpty()) {
        target = pt::parent(pt::absolute(session_.root()));  // beside the parent folder
    }
    target_edit_ = new QLineEdit(QDir::toNativeSeparators(target), this);
    target_edit_->setObjectName(QStringLiteral("delivery_target"));
    auto* target_btn = new QPushButton(QStringLiteral("参照…"), this);
    connect(target_btn, &QPushButton::clicked, this, &DeliveryDialog::choose_target);
    auto* target_row = new QHBoxLayout;
    target_row->addWidget(target_edit_, 1);
    target_row->addWidget(target_btn);
    form->addRow(QStringLiteral("出力先（この中に PHOTO フォルダを作ります）:"), target_row);

    standard_combo_ = new QComboBox(this);
    standard_combo_->setObjectName(QStringLiteral("delivery_standard"));
    // Editable, so a standard missing from the list can be typed in; setCurrentText then shows the
    // stored text even if no item matches.
    standard_combo_->setEditable(true);
    standard_combo_->addItems(texts_of(delivery::STANDARDS));
    standard_combo_->setCurrentText(inputs.standard);
    standard_combo_->setToolTip(
        QStringLiteral("発注者の指定する要領・基準の版。ふつうは最新の 土木202303-01 です"));
    form->addRow(QStringLiteral("適用要領基準:"), standard_combo_);

    dtd_edit_ = new QLineEdit(QDir::toNativeSeparators(inputs.dtd_file), this);
    dtd_edit_->setObjectName(QStringLiteral("delivery_dtd"));
    dtd_edit_->setPlaceholderText(
        QStringLiteral("空欄のときは、カナミルが PHOTO05.DTD を書き出します"));
    auto* dtd_btn = new QPushButton(QStringLiteral("参照…"), this);
    connect(dtd_btn, &QPushButton::clicked, this, &DeliveryDialog::choose_dtd);
    auto* dtd_row = new QHBoxLayout;
    dtd_row->addWidget(dtd_edit_, 1);
    dtd_row->addWidget(dtd_btn);
    form->addRow(QStringLiteral("公式の DTD ファイル（任意）:"), dtd_row);
    outer->addLayout(form);

    tabs_ = new QTabWidget(this);
    // Six columns, as ClassColumn numbers them.
    classes_table_ = new QTableWidget(0, 6, this);
    classes_table_->setObjectName(QStringLiteral("delivery_classes"));
    classes_table_->setHorizontalHeaderLabels(
        {QStringLiteral("フォルダ"), QStringLiteral("写真-大分類"), QStringLiteral("写真区分"),
         QStringLiteral("工種"), QStringLiteral("種別"), QStringLiteral("細別")});
    classes_table_->horizontalHeader()->setStretchLastSection(true);
    classes_table_->verticalHeader()->hide();
    // Catches edits of the item columns (type, kind, detail); the two combo columns report through
    // their own signals connected in fill_rows.
    connect(classes_table_, &QTableWidget::cellChanged, this,
            [this](int row, int) { on_class_edited(row); });
    tabs_->addTab(classes_table_, QStringLiteral("フォルダごとの分類"));

    // Eight columns, as PhotoColumn numbers them.
    photos_table_ = new QTableWidget(0, 8, this);
    photos_table_->setObjectName(QStringLiteral("delivery_photos"));
    photos_table_->setHorizontalHeaderLabels(
        {QStringLiteral("番号"), QStringLiteral("フォルダ"), QStringLiteral("写真"),
         QStringLiteral("写真タイトル"), QStringLiteral("撮影箇所"), QStringLiteral("撮影年月日"),
         QStringLiteral("代表写真"), QStringLiteral("提出頻度写真")});
    photos_table_->horizontalHeader()->setSectionResizeMode(P_TITLE, QHeaderView::Stretch);
    photos_table_->verticalHeader()->hide();
    connect(photos_table_, &QTableWidget::cellChanged, this, &DeliveryDialog::on_photo_edited);
    tabs_->addTab(photos_table_, QStringLiteral("写真ごとの入力"));

    problems_ = new QPlainTextEdit(this);
    problems_->setObjectName(QStringLiteral("delivery_problems"));
    problems_->setReadOnly(true);
    tabs_->addTab(problems_, QStringLiteral("確認結果"));
    outer->addWidget(tabs_, 1);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("delivery_summary"));
    summary_->setWordWrap(true);
    outer->addWidget(summary_);

    auto* buttons = new QHBoxLayout;
    check_btn_ = new QPushButton(QStringLiteral("もう一度確認"), this);
    check_btn_->setObjectName(QStringLiteral("delivery_check"));
    connect(check_btn_, &QPushButton::clicked, this, &DeliveryDialog::check);
    create_btn_ = new QPushButton(QStringLiteral("作成"), this);
    create_btn_->setObjectName(QStringLiteral("delivery_create"));
    create_btn_->setStyleSheet(theme::primary_button());
    connect(create_btn_, &QPushButton::clicked, this, &DeliveryDialog::create);
    auto* close_btn = new QPushButton(QStringLiteral("閉じる"), this);
    connect(close_btn, &QPushButton::clicked, this, &DeliveryDialog::reject);
    buttons->addWidget(check_btn_);
    buttons->addStretch(1);
    buttons->addWidget(create_btn_);
    buttons->addWidget(close_btn);
    outer->addLayout(buttons);
}

void DeliveryDialog::fill_rows() {
    // Set while filling, so the cellChanged signals of setItem reach on_class_edited and are
    // ignored there.
    filling_ = true;
    classes_table_->setRowCount(int(rows_.size()));
    for (int r = 0; r < int(rows_.size()); ++r) {
        const delivery::SourceRow& row = rows_[r];
        auto* folder = fixed_item(pt::file_name(row.folder));
        folder->setToolTip(QDir::toNativeSeparators(row.folder));
        classes_table_->setItem(r, C_FOLDER, folder);
        auto* major = new QComboBox(classes_table_);
        major->addItems(texts_of(delivery::MAJOR_CLASSES));
        // The combo is not editable: a stored class found in the list is selected, any other
        // leaves the first item shown. The signal is connected after this call, so filling emits
        // nothing from it.
        major->setCurrentText(row.classes.major_class);
        connect(major, &QComboBox::currentTextChanged, this, [this, r] { on_class_edited(r); });
        classes_table_->setCellWidget(r, C_MAJOR, major);
        auto* photo_class = new QComboBox(classes_table_);
        photo_class->setEditable(true);
        // The leading empty entry lets a folder have no photo class.
        photo_class->addItems(QStringList{QString()} + texts_of(delivery::PHOTO_CLASSES));
        photo_class->setCurrentText(row.classes.photo_class);
        connect(photo_class, &QComboBox::currentTextChanged, this,
                [this, r] { on_class_edited(r); });
        classes_table_->setCellWidget(r, C_CLASS, photo_class);
        classes_table_->setItem(r, C_TYPE, new QTableWidgetItem(row.classes.work_type));
        classes_table_->setItem(r, C_KIND, new QTableWidgetItem(row.classes.work_kind));
        classes_table_->setItem(r, C_DETAIL, new QTableWidgetItem(row.classes.work_detail));
    }
    // Content widths first, then fixed widths for columns 1 to 5; widths[0] is never used, so the
    // folder column keeps its content width.
    classes_table_->resizeColumnsToContents();
    // Room for the longest 写真区分 and for typing the work classes.
    const int widths[] = {0, 110, 190, 170, 170, 170};
    for (int column = C_MAJOR; column <= C_DETAIL; ++column) {
        classes_table_->setColumnWidth(column, widths[column]);
    }
    filling_ = false;
}

void DeliveryDialog::fill_photos() {
    // The rows are counted first so the table is sized once; n then runs across all folders, so
    // the number column counts 1, 2, 3... over the whole book.
    filling_ = true;
    int count = 0;
    for (const auto& row : rows_) {
        count += int(row.photos.size());
    }
    photos_table_->setRowCount(count);
    int n = 0;
    for (const delivery::SourceRow& row : rows_) {
        for (const delivery::SourcePhoto& photo : row.photos) {
            // Title, spot and flags show what resolve_record derives from the folder, the photo
            // and its edits together.
            const delivery::PhotoRecord record = delivery::resolve_record(row, photo);
            photos_table_->setItem(n, P_SERIAL, fixed_item(QString::number(n + 1)));
            photos_table_->setItem(n, P_FOLDER, fixed_item(pt::file_name(row.folder)));
            auto* name = fixed_item(pt::file_name(photo.path));
            // The full path kept on the name cell is what on_photo_edited finds the photo by.
            name->setData(Qt::UserRole, photo.path);
            name->setToolTip(QDir::toNativeSeparators(photo.path));
            photos_table_->setItem(n, P_NAME, name);
            photos_table_->setItem(n, P_TITLE, new QTableWidgetItem(record.title));
            photos_table_->setItem(n, P_SPOT, new QTableWidgetItem(record.spot));
            // Only a date the user typed shows here; show_plan fills empty cells with the dates
            // read.
            photos_table_->setItem(n, P_DATE,
                                   new QTableWidgetItem(photo.edits.date.value_or(QString())));
            photos_table_->setItem(n, P_REPRESENTATIVE, check_item(record.representative));
            photos_table_->setItem(n, P_FREQUENCY, check_item(record.frequency));
            ++n;
        }
    }
    photos_table_->resizeColumnsToContents();
    filling_ = false;
}

void DeliveryDialog::on_class_edited(int row) {
    // Ignores signals sent while filling and row numbers outside rows_.
    if (filling_ || row < 0 || row >= int(rows_.size())) {
        return;
    }
    // Reads a column's text from its combo box where the cell has one, otherwise from its item,
    // trimmed either way.
    const auto text = [this, row](int column) {
        if (auto* combo = qobject_cast<QComboBox*>(classes_table_->cellWidget(row, column))) {
            return combo->currentText().trimmed();
        }
        const QTableWidgetItem* item = classes_table_->item(row, column);
        return item ? item->text().trimmed() : QString();
    };
    delivery::RowClasses classes;
    classes.major_class = text(C_MAJOR);
    classes.photo_class = text(C_CLASS);
    classes.work_type = text(C_TYPE);
    classes.work_kind = text(C_KIND);
    classes.work_detail = text(C_DETAIL);
    // The five classes replace the row's set as a whole, and the session stores them under the
    // folder path.
    rows_[row].classes = classes;
    session_.set_row_classes(rows_[row].folder, classes);
}

void DeliveryDialog::on_photo_edited(int table_row, int column) {
    if (filling_) {
        return;
    }
    // A table row without a name item is not tied to any photo and is ignored.
    const QTableWidgetItem* name = photos_table_->item(table_row, P_NAME);
    if (!name) {
        return;
    }
    const QString path = name->data(Qt::UserRole).toString();
    // The first photo with the stored path receives the edit.
    for (delivery::SourceRow& row : rows_) {
        for (delivery::SourcePhoto& photo : row.photos) {
            if (photo.path != path) {
                continue;
            }
            const QTableWidgetItem* item = photos_table_->item(table_row, column);
            const QString text = item ? item->text().trimmed() : QString();
            const bool checked = item && item->checkState() == Qt::Checked;
            // Defaults are resolved from a copy with every edit removed, so the comparison is
            // against what the photo shows with no edit at all.
            delivery::SourcePhoto untouched = photo;
            untouched.edits = {};
            const delivery::PhotoRecord defaults = delivery::resolve_record(row, untouched);
            delivery::PhotoEdits& edits = photo.edits;
            // An edit equal to the default is stored as none: with a default title "A", typing "A
            // " (trimmed to "A") clears the edit, so later changes to the default still show.
            const auto edit_text = [&](std::optional<QString>& field, const QString& fallback) {
                field = text == fallback ? std::nullopt : std::optional<QString>(text);
            };
            const auto edit_flag = [&](std::optional<bool>& field, bool fallback) {
                field = checked == fallback ? std::nullopt : std::optional<bool>(checked);
            };
            switch (column) {
                case P_TITLE:
                    edit_text(edits.title, defaults.title);
                    break;
                case P_SPOT:
                    edit_text(edits.spot, defaults.spot);
                    break;
                case P_DATE:
                    // The date has no default to compare with: an empty cell removes the edit.
                    edits.date = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
                    break;
                case P_REPRESENTATIVE:
                    edit_flag(edits.representative, defaults.representative);
                    break;
                case P_FREQUENCY:
                    edit_flag(edits.frequency, defaults.frequency);
                    break;
                // Number, folder and name columns are fixed and store nothing.
                default:
                    return;
            }
            session_.set_photo_edits(path, edits);
            return;
        }
    }
}

void DeliveryDialog::choose_target() {
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QStringLiteral("PHOTO フォルダを作る場所"), target_edit_->text());
    if (!chosen.isEmpty()) {
        target_edit_->setText(QDir::toNativeSeparators(chosen));
    }
}

void DeliveryDialog::choose_dtd() {
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("公式の DTD ファイル"), dtd_edit_->text(),
        QStringLiteral("DTD ファイル (*.dtd *.DTD);;すべてのファイル (*.*)"));
    if (!chosen.isEmpty()) {
        dtd_edit_->setText(QDir::toNativeSeparators(chosen));
    }
}

// Saves standard, DTD path and target to the session in forward-slash form; start reads them back
// from there, so the worker gets exactly what is saved.
void DeliveryDialog::store_choices() {
    session_.set_delivery_choices(standard_combo_->currentText(),
                                  QDir::fromNativeSeparators(dtd_edit_->text().trimmed()),
                                  QDir::fromNativeSeparators(target_edit_->text().trimmed()));
}

void DeliveryDialog::show_plan(const delivery::DeliveryPlan& plan) {
    // The capture dates read, where the user typed none.
    filling_ = true;
    // Table row n is matched with plan.records[n], so the plan's records are taken to follow the
    // order fill_photos used; the loop stops at the shorter of the two.
    for (int n = 0; n < photos_table_->rowCount() && n < int(plan.records.size()); ++n) {
        QTableWidgetItem* date = photos_table_->item(n, P_DATE);
        if (date && date->text().trimmed().isEmpty()) {
            date->setText(plan.records[n].date);
        }
    }
    filling_ = false;
    QStringList lines;
    for (const delivery::Problem& p : plan.problems) {
        lines << p.line();
    }
    const QString summary = delivery::plan_summary(plan);
    // With errors the problems tab comes forward; without, any problem lines left are counted as
    // notes after the summary.
    if (plan.has_errors()) {
        summary_->setText(QStringLiteral("直すところが %1 件あります。「確認結果」を見て直して"
                                         "から、もう一度確認してください。（%2）")
                              .arg(plan.error_count())
                              .arg(summary));
        tabs_->setCurrentWidget(problems_);
    } else {
        summary_->setText(QStringLiteral("問題ありません: %1").arg(summary) +
                          (lines.isEmpty()
                               ? QString()
                               : QStringLiteral("。注意が %1 件あります").arg(lines.size())));
    }
    problems_->setPlainText(lines.isEmpty() ? QStringLiteral("問題はありません。")
                                            : lines.join(QLatin1Char('\n')));
}

void DeliveryDialog::check() {
    // A check-only run that never replaces anything.
    start(false, false);
}

void DeliveryDialog::create() {
    store_choices();
    const QString target = QDir::fromNativeSeparators(target_edit_->text().trimmed());
    delivery::ExportOptions options;
    options.photo_trees << session_.root();
    // First asked with replacement off: an empty answer means the target can be written as it is.
    const QString refusal = delivery::target_refusal(target, options, {});
    if (refusal.isEmpty()) {
        start(true, false);
        return;
    }
    // Asked again with replacement allowed: a refusal that remains is not about an existing folder
    // and is only shown. Otherwise the user is asked, with No as the default, and the first
    // refusal's text explains why.
    options.replace_existing = true;
    if (!delivery::target_refusal(target, options, {}).isEmpty()) {
        QMessageBox::warning(this, TITLE, refusal);
        return;
    }
    const auto answer = QMessageBox::question(
        this, TITLE,
        refusal + QStringLiteral("\n置き換えますか？\n\n新しいフォルダができあがってから置き換"
                                 "えます。途中で失敗したときや中止したときは、今のフォルダがその"
                                 "まま残ります。"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        start(true, true);
    }
}

void DeliveryDialog::start(bool write, bool replace) {
    // A run already in progress is left alone, so a second click starts nothing.
    if (worker_) {
        return;
    }
    store_choices();
    delivery::ExportOptions options;
    options.photo_trees << session_.root();
    options.dtd_file = session_.delivery_inputs().dtd_file;
    options.replace_existing = replace;
    // The worker receives rows_ and the session's stored choices as they are at this moment; later
    // edits in the tables do not reach this run.
    worker_ = new DeliveryWorker(write ? DeliveryWorker::Mode::write : DeliveryWorker::Mode::check,
                                 rows_, session_.delivery_inputs().standard,
                                 session_.delivery_inputs().target_dir, options, this);
    // Both buttons stay off until end_run turns them back on.
    check_btn_->setEnabled(false);
    create_btn_->setEnabled(false);
    summary_->setText(QStringLiteral("確認しています..."));
    connect(worker_, &DeliveryWorker::checked, this, [this](const delivery::DeliveryPlan& plan) {
        show_plan(plan);
        end_run();
    });
    connect(worker_, &DeliveryWorker::refused, this, [this](const delivery::DeliveryPlan& plan) {
        show_plan(plan);
        end_run();
    });
    // end_run comes first, then the summary, so this message is what remains shown.
    connect(worker_, &DeliveryWorker::cancelled, this, [this] {
        end_run();
        summary_->setText(QStringLiteral("中止しました。前の PHOTO フォルダはそのままです。"));
    });
    // end_run runs before the modal box, so the buttons are back while the message is open.
    connect(worker_, &DeliveryWorker::failed, this, [this](const QString& text) {
        end_run();
        summary_->setText(QStringLiteral("作成できませんでした。"));
        QMessageBox::critical(this, QStringLiteral("作成できませんでした"), text);
    });
    connect(worker_, &DeliveryWorker::written, this,
            [this](const delivery::ExportResult& result, const delivery::DeliveryPlan& plan) {
                show_plan(plan);
                end_run();
                QMessageBox box(
                    QMessageBox::Information, TITLE,
                    QStringLiteral("電子納品データを作成しました。\n%1\n\n%2")
                        .arg(QDir::toNativeSeparators(result.folder), delivery::plan_summary(plan)),
                    QMessageBox::NoButton, this);
                // The extra button is compared with the clicked one after exec; only that choice
                // opens the new folder.
                QPushButton* open =
                    box.addButton(QStringLiteral("フォルダを開く"), QMessageBox::ActionRole);
                box.addButton(QStringLiteral("閉じる"), QMessageBox::AcceptRole);
                box.exec();
                if (box.clickedButton() == open) {
                    QDesktopServices::openUrl(QUrl::fromLocalFile(result.folder));
                }
            });
    if (write) {
        // Shown only for writes; the range 0 to 0 shows a busy bar until the first progress sets
        // the maximum.
        progress_ = new QProgressDialog(QStringLiteral("電子納品データを作成しています..."),
                                        QStringLiteral("中止"), 0, 0, this);
        progress_->setWindowTitle(TITLE);
        progress_->setWindowModality(Qt::WindowModal);
        progress_->setMinimumDuration(0);
        // With auto close and reset off, reaching the maximum neither hides nor resets the dialog:
        // only end_run takes it away.
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
        // The dialog's Cancel asks the worker to stop; the run then ends through one of the
        // worker's signals.
        connect(progress_, &QProgressDialog::canceled, worker_, &DeliveryWorker::cancel);
        connect(worker_, &DeliveryWorker::progress, progress_, [this](int done, int total) {
            // A window-modal progress dialog handles events inside setValue, where the
            // run may end and take the dialog away: the value goes last.
            if (progress_) {
                progress_->setLabelText(QStringLiteral("写真をコピーしています... %1 / %2")
                                            .arg(QString::number(done), QString::number(total)));
                progress_->setMaximum(total);
            }
            if (progress_) {
                progress_->setValue(done);
            }
        });
        progress_->show();
    }
    worker_->start();
}

// Reached from every signal that ends a run, possibly inside progress_'s own setValue, so the
// progress dialog is hidden and deleted later, never at once.
void DeliveryDialog::end_run() {
    if (progress_) {
        progress_->hide();
        progress_->deleteLater();
        progress_ = nullptr;
    }
    if (worker_) {
        // Waits for the thread to finish after its last signal before the worker object is let go.
        worker_->wait();
        worker_->deleteLater();
        worker_ = nullptr;
    }
    check_btn_->setEnabled(true);
    create_btn_->setEnabled(true);
    Q_EMIT finished_run();
}

// Cancels and waits for a running worker before closing, and keeps the typed choices in the
// session even when the dialog is closed.
void DeliveryDialog::reject() {
    if (worker_) {
        worker_->cancel();
        worker_->wait();
    }
    store_choices();
    QDialog::reject();
}

}  // namespace photobook_tab
