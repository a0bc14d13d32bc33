#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/build_types.h"
#include "delivery/delivery_types.h"
#include "photobook_tab/delivery_flag.h"
#include "photobook_tab/path_moves.h"
#include "photobook_tab/photo_facts.h"
#include "photobook_tab/photo_store.h"
#include "photobook_tab/row_state.h"

template <typename T>
class QFutureWatcher;

namespace settings_store {
class Settings;
}

namespace photobook_tab {

struct SiteScan;

// The photobook work, the one source of truth for the tab's views: the parent folder, the
// folder rows with their settings, each folder's photos in paste order with exclusions and
// captions, the photos' capture dates, the title and the output name. Reading folders and
// photos runs on worker threads; each result is applied in one step on the owner's thread.
// A newer load or project cancels the one running and takes its place.
class PhotobookSession : public QObject {
    Q_OBJECT

  public:
    explicit PhotobookSession(settings_store::Settings& settings, QObject* parent = nullptr);
    ~PhotobookSession() override;

    QString root() const { return root_; }
    const std::vector<RowState>& rows() const { return rows_; }
    const PhotoStore& photos() const { return photos_; }
    QString title() const { return title_; }
    QString out_name() const { return out_name_; }
    // The folder the views show; the project remembers its row.
    QString current_folder() const { return current_folder_; }
    // A load or project is being read; the rows shown may still change.
    bool loading() const { return job_ != nullptr; }
    // The row of folder (compared as the file system does), or -1.
    int row_of(const QString& folder) const;
    int used_count(const QString& folder) const { return photos_.used_count(folder); }
    // (sheets, photos) a build would make now.
    std::pair<int, int> totals() const;

    // Reads the parent folder. keep: rows keep their settings and order, photos their
    // order, exclusions and captions, the title and output name stay; otherwise everything
    // starts afresh. False (and nothing changes) when new_root is no folder.
    bool load(const QString& new_root, bool keep);
    // Takes a project section: applied at once, then checked against the disk. False (and
    // nothing changes) when the section is damaged or its parent folder is gone.
    bool restore(const nlohmann::ordered_json& section);
    nlohmann::ordered_json to_state() const;
    void clear();
    // Cancels the reads still running, for the window's close; nothing waits for them.
    void stop();
    // After a commit in the rename tab: rows and photos follow the moves and renames.
    void apply_moves(const PathMoves& moves);

    // Edits from the views.
    // typed: the user wrote it, so that a reload keeps it; text the program put in is
    // replaced by the default on a reload.
    void set_title(const QString& text, bool typed = true);
    void set_out_name(const QString& text, bool typed = true);
    void reset_out_name();
    QString default_out_stem() const;
    void set_current_folder(const QString& folder);
    // The forms the template offers, ascending. A row whose form is not among them takes
    // the first, as its picker shows it, so that what is built is what the row shows.
    void set_offered_kinds(const std::vector<int>& kinds);
    void set_row(int row, const RowState& state);
    // A bulk change: edit is applied to each of rows.
    void edit_rows(const QList<int>& rows, const std::function<void(RowState&)>& edit);
    void move_row(int row, int delta);
    // Puts rows, in the order they have among themselves, before the row now at target (as
    // a drop does). Returns where the first of them went, or -1 when none of them is a row.
    int move_rows(const QList<int>& rows, int target);
    void set_photo_order(const QString& folder, const PhotoList& entries);
    void set_used(const QString& folder, const QStringList& paths, bool used);
    void set_all_used(const QString& folder, bool used);
    void set_caption(const QString& folder, const QString& path,
                     const std::optional<QString>& caption);
    // Back into the standard order of the names. Both sorts look at the photos anew on a
    // worker thread; photosChanged() tells when the order is there.
    void sort_by_name(const QString& folder);
    // Oldest first; a photo without a time goes last.
    void sort_by_date(const QString& folder);

    // Reads the facts of paths not read yet, replacing an earlier request.
    void request_facts(const QStringList& paths);
    const PhotoFacts* facts(const QString& path) const;
    // A facts read runs; its blackboards come after every photo's date and size.
    bool reading_facts() const { return facts_job_ != nullptr; }

    // One job per used row with used photos, in row order.
    std::vector<photobook_core::SheetJob> jobs() const;

    // The electronic delivery: its classes per folder, edits per photo and export choices,
    // kept in the project.
    const delivery::DeliveryInputs& delivery_inputs() const { return delivery_; }
    // The folder's classes: the user's, else the defaults of its name.
    delivery::RowClasses row_classes(const QString& folder) const;
    void set_row_classes(const QString& folder, const delivery::RowClasses& classes);
    void set_photo_edits(const QString& path, const delivery::PhotoEdits& edits);
    // 代表写真 and 提出頻度写真 as the record will have them: the user's choice, else the
    // photo's blackboard (once its facts are read), else off.
    bool delivery_flag(const QString& path, DeliveryFlag flag) const;
    // Sets the flag of paths; a value equal to what the blackboard gives is no edit.
    void set_delivery_flag(const QStringList& paths, DeliveryFlag flag, bool on);
    void set_delivery_choices(const QString& standard, const QString& dtd_file,
                              const QString& target_dir);
    // The photos a delivery takes, in book order: rows that make a sheet, used photos.
    std::vector<delivery::SourceRow> delivery_rows() const;

  Q_SIGNALS:
    void loadingChanged(bool loading);
    void progress(const QString& text, int value, int maximum);
    // Rows, photos and texts are about to be replaced as a whole, and were.
    void aboutToReset();
    void reset();
    // One row's settings changed; its form too, for kindChanged.
    void rowChanged(int row);
    void kindChanged(const QString& folder);
    // The rows are about to change their order, and did; each row keeps its folder.
    void rowsAboutToMove();
    void rowsMoved();
    // After rowChanged or rowsMoved (not after a reset): the rows' order or settings changed.
    void rowsChanged();
    // A folder's photo list changed (order, exclusions, captions).
    void photosChanged(const QString& folder);
    void textsChanged();
    void factsReady(const QStringList& paths);
    // The delivery flags of these photos may show differently.
    void deliveryFlagsChanged(const QStringList& paths);

  private:
    enum class Mode { Fresh, Keep, Restore };
    void start_scan(Mode mode);
    void on_scan_done();
    void cancel_scan();
    void start_facts(const QStringList& paths);
    void on_facts_done();
    enum class SortKey { Name, Date };
    void start_sort(const QString& folder, SortKey key);
    void finish_sort();
    void fill_out_name(bool force);
    bool change_row(int row, const RowState& state);
    // True while no forms are known yet.
    bool offers(int kind) const;
    // Rows whose form is not offered take the first offered one; no signal.
    void fit_kinds();

    settings_store::Settings& settings_;
    QString root_;
    std::vector<RowState> rows_;
    std::vector<int> offered_kinds_;
    PhotoStore photos_;
    QString title_;
    bool title_edited_ = false;
    QString out_name_;
    bool out_name_edited_ = false;
    QString current_folder_;
    QHash<QString, PhotoFacts> facts_;
    delivery::DeliveryInputs delivery_;

    QFutureWatcher<SiteScan>* job_ = nullptr;
    Mode job_mode_ = Mode::Fresh;
    // Rows of a project not yet checked against the disk: a reload keeps them as the
    // project has them.
    bool unverified_ = false;
    // The project's row to show once the check is done.
    std::optional<int> restored_row_;

    QFutureWatcher<std::vector<std::pair<QString, PhotoFacts>>>* facts_job_ = nullptr;
    // A sort waiting for its photos to be read.
    QString sort_folder_;
    SortKey sort_key_ = SortKey::Name;
};

}  // namespace photobook_tab
