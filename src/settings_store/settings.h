#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "core/date_format.h"

namespace settings_store {

class SettingsFile;
class SettingsSaver;

// Typed access to the settings file. Every getter applies its key's reading rule each
// time it reads, so a hand-edited or damaged file falls back to the defaults silently;
// setters store what they are given and have the file written at once, except while a
// Batch is alive. One object per program, handed to everything that reads or writes
// settings.
//
// Made on the application's thread while a QCoreApplication exists, the saves setters ask
// for run in the background (see SettingsSaver) and their outcomes come back through the
// event loop; elsewhere (no application object, another thread) they run before the setter
// returns. Reading never waits for a save.
//
// A save that fails leaves the file as it was; the changes stay in effect for this run and
// are written by the next save that succeeds. Where the user asked for the save (a
// settings dialog's OK) the caller uses save() and shows its message; failures of the
// saves setters make by themselves go to the failure handler, once until a save succeeds
// again, and at the end of the program to the warning log.
class Settings {
  public:
    static constexpr const char* OUTPUT_SIBLING = "sibling";
    static constexpr const char* OUTPUT_ASK = "ask";
    static constexpr const char* OUTPUT_INSIDE = "inside";

    Settings();
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // While one is alive, setters only change the values in memory: a dialog storing many
    // keys writes the file once, with save(), when it is done.
    class Batch {
      public:
        explicit Batch(Settings& settings);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

      private:
        Settings& settings_;
    };

    // The settings file, for the settings dialog to show (also when it was not read).
    QString file_path() const;
    // The read-only program folder's settings file read beneath file_path(); empty when
    // there is none.
    QString read_only_source() const;
    // What the user should be told at start: a settings file that was not read (the
    // settings then start from the defaults and are not saved), a predecessor's file that
    // was not taken over. Japanese sentences; empty when all is well.
    QStringList start_warnings() const;
    // Writes the changes not yet saved to the file now. Throws base::Error with the
    // Japanese message when it cannot; nothing to save, or a file that is not kept (see
    // start_warnings), is no failure.
    void save();
    // save(), with a failure told to the failure handler instead of thrown (the same
    // failure once, until a save succeeds again). In the background where setters save so.
    void sync();
    // Returns once the background saves asked for have ended, their failures told.
    void wait_for_saves();
    // Receives the Japanese message of a save the program made by itself that failed.
    // Without one, the message goes to the warning log.
    void set_failure_handler(std::function<void(const QString& message)> handler);

    QString image_mode() const;
    void set_image_mode(const QString& mode);

    int max_px() const;
    void set_max_px(int px);

    QString output_mode() const;
    void set_output_mode(const QString& mode);

    QString date_prefix() const;
    void set_date_prefix(const QString& text);

    QString date_style() const;
    void set_date_style(const QString& style);

    QString time_style() const;
    void set_time_style(const QString& style);

    QString photo_view_mode() const;
    void set_photo_view_mode(const QString& mode);

    bool strip_dup() const;
    void set_strip_dup(bool on);

    // Whether a photo with an electronic blackboard is captioned by default with a field
    // of its blackboard rather than its file name; off unless the user turns it on.
    bool blackboard_caption() const;
    void set_blackboard_caption(bool on);
    // That field: a key of BLACKBOARD_CAPTION_FIELDS, else its first.
    QString blackboard_caption_field() const;
    void set_blackboard_caption_field(const QString& key);
    // The field a build takes captions from: blackboard_caption_field() while the choice is
    // on, else empty (the file name).
    QString caption_field() const;

    // Whether a build also prints its workbook to a PDF beside it.
    bool make_pdf() const;
    void set_make_pdf(bool on);

    int default_kind() const;
    void set_default_kind(int kind);

    QString last_root() const;
    void set_last_root(const QString& path);

    QString last_output_dir() const;
    void set_last_output_dir(const QString& path);

    // The folder of the project file last opened or saved; the project dialogs start there.
    QString last_project_dir() const;
    void set_last_project_dir(const QString& path);

    std::optional<QByteArray> window_geometry() const;
    // Written to disk at once: it is stored while the program is closing, so a failure
    // goes to the warning log rather than to the failure handler.
    void set_window_geometry(const QByteArray& data);

    // How capture dates are written on a sheet: prefix, date style and time style.
    photobook_core::DateFormat date_format() const;
    // The installed form template workbook.
    QString template_path() const;

    // --- the rename tab's keys (defined in rename_keys.cpp) -------------------------
    // One of the four duplicate-number styles, else "underscore".
    QString dup_style() const;
    void set_dup_style(const QString& style);
    // The first duplicate number, 1 to 99 (a stored value outside is taken as the
    // nearest bound); 2 when it does not read as a number.
    int dup_start() const;
    void set_dup_start(int start);
    QStringList words() const;
    void set_words(const QStringList& words);
    // Newest first, at most HISTORY_MAX; written to disk at once.
    QStringList name_history() const;
    void set_name_history(const QStringList& names);
    QStringList dir_history() const;
    void set_dir_history(const QStringList& names);

  private:
    QVariant value(const QString& key) const;
    QString text(const char* key) const;
    // Stores a value and, outside a Batch, saves.
    void store(const QString& key, const QVariant& value);
    void report(const QString& message);
    bool saves_in_background() const;
    // Has the changes not yet saved written in the background; quiet sends a failure to
    // the warning log instead of the failure handler.
    void save_in_background(bool quiet);
    void background_save_ended(const QVariantMap& changes, const QVariantMap& file_values,
                               const std::optional<QString>& failure, bool quiet);

    std::unique_ptr<SettingsFile> file_;
    // After file_: it is gone first, having waited for its last save.
    std::unique_ptr<SettingsSaver> saver_;
    QStringList start_warnings_;
    QString read_only_source_;
    std::function<void(const QString&)> failure_handler_;
    // The failure last told, so that one full disk is not told at every change.
    QString last_failure_;
    int batches_ = 0;
};

}  // namespace settings_store
