/*
 * Settings wraps the SettingsFile opened at start. Every setter goes through store, which changes
 * the value in memory and, unless a Batch is alive, saves. The save runs on the SettingsSaver in
 * the background when on the application's thread, and synchronously otherwise. Getters read the
 * in-memory value each time and apply their rule (one_of, as_bool, as_int, px_choice), so nothing
 * invalid reaches callers. last_failure_ is shared by the synchronous and background paths, so a
 * message repeated across saves is reported only once until a save succeeds. The destructor waits
 * for pending saves and tries one last synchronous save.
 */
#include "settings_store/settings.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>
#include <algorithm>

#include "base/error.h"

#include "core/blackboard_fields.h"
#include "core/build_types.h"
#include "core/date_format.h"
#include "core/template_locate.h"
#include "settings_store/app_settings.h"
#include "settings_store/settings_file.h"
#include "settings_store/settings_keys.h"
#include "settings_store/settings_saver.h"
#include "settings_store/value_rules.h"

namespace settings_store {

namespace {

// Key names are plain ASCII, so Latin-1 converts them exactly.
QString key(const char* name) {
    return QString::fromLatin1(name);
}

// A text value that is not one of `allowed` (compared exactly) reads as `def`.
template <typename Range, typename Name>
QString one_of(const QString& value, const Range& allowed, Name name_of, const char* def) {
    // name_of adapts the element type: plain text arrays use itself, style and caption-field
    // arrays use their key. Example: a stored "abc" that no element names reads as def.
    const bool known = std::any_of(std::begin(allowed), std::end(allowed), [&](const auto& a) {
        return value == QString::fromUtf8(name_of(a));
    });
    return known ? value : QString::fromUtf8(def);
}

const char* itself(const char* s) {
    return s;
}
const char* style_key(const photobook_core::StyleSample& s) {
    return s.key;
}
const char* caption_field_key(const photobook_core::BlackboardCaptionField& f) {
    return f.key;
}

}  // namespace

Settings::Settings() {
    OpenedSettings opened = open_app_settings();
    file_ = std::move(opened.file);
    start_warnings_ = std::move(opened.warnings);
    read_only_source_ = std::move(opened.read_only_source);
    // The saver exists only if background saving was possible at construction; its callback is the
    // sole path by which outcomes reach background_save_ended.
    if (saves_in_background()) {
        saver_ = std::make_unique<SettingsSaver>([this](const SettingsSaver::Outcome& ended) {
            background_save_ended(ended.changes, ended.file_values, ended.failure, ended.quiet);
        });
    }
}

Settings::~Settings() {
    // The window that showed failures may be half gone: what fails now goes to the log.
    failure_handler_ = nullptr;
    wait_for_saves();
    // The last chance for changes whose save failed: no window is left to show a failure.
    if (file_->unsaved()) {
        try {
            file_->save();
        } catch (const base::Error& error) {
            qWarning("%s", qUtf8Printable(error.message()));
        }
    }
}

Settings::Batch::Batch(Settings& settings) : settings_(settings) {
    // A counter rather than a flag, so Batches can nest and saving resumes only when the last one
    // ends.
    ++settings_.batches_;
}

Settings::Batch::~Batch() {
    --settings_.batches_;
}

QString Settings::file_path() const {
    return file_->path();
}

QString Settings::read_only_source() const {
    return read_only_source_;
}

QStringList Settings::start_warnings() const {
    return start_warnings_;
}

void Settings::save() {
    // A background save ending after this one would take its outcome for the newer one.
    wait_for_saves();
    try {
        file_->save();
        // Clearing lets a later failure with the same message be reported again.
        last_failure_.clear();
    } catch (const base::Error& error) {
        // The caller tells it; the saves that follow do not repeat the same news.
        last_failure_ = error.message();
        throw;
    }
}

void Settings::sync() {
    // Checked at each call, not only at construction: a Settings made on the main thread but used
    // from a worker falls through to the synchronous path.
    if (saver_ && saves_in_background()) {
        save_in_background(false);
        return;
    }
    // Read before save() overwrites last_failure_. Example: a full disk reports at the first store
    // and stays silent at the next ones, until a success clears it.
    const QString told = last_failure_;
    try {
        save();
    } catch (const base::Error& error) {
        if (error.message() != told) {
            report(error.message());
        }
    }
}

void Settings::wait_for_saves() {
    if (saver_) {
        saver_->wait();
    }
}

bool Settings::saves_in_background() const {
    // Without an application on this thread no event loop brings an outcome back: the
    // command line, and a Settings used from a worker, save as they go.
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void Settings::save_in_background(bool quiet) {
    // Only the not-yet-saved changes are sent; with none, no request is made.
    const QVariantMap changes = file_->unsaved_changes();
    if (!changes.isEmpty()) {
        saver_->request(file_->path(), changes, quiet);
    }
}

void Settings::background_save_ended(const QVariantMap& changes, const QVariantMap& file_values,
                                     const std::optional<QString>& failure, bool quiet) {
    if (!failure) {
        // Hands SettingsFile the changes this save wrote and the values the saver found in the
        // file, via mark_saved.
        file_->mark_saved(changes, file_values);
        last_failure_.clear();
        return;
    }
    const QString told = last_failure_;
    // Recorded even when quiet, so a sync after a quiet failure does not report the same message
    // again.
    last_failure_ = *failure;
    if (quiet) {
        qWarning("%s", qUtf8Printable(*failure));
    } else if (*failure != told) {
        report(*failure);
    }
}

void Settings::set_failure_handler(std::function<void(const QString&)> handler) {
    failure_handler_ = std::move(handler);
}

void Settings::report(const QString& message) {
    // Called from the destructor with the handler already cleared, so late failures always reach
    // the log.
    if (failure_handler_) {
        failure_handler_(message);
    } else {
        qWarning("%s", qUtf8Printable(message));
    }
}

void Settings::store(const QString& key, const QVariant& value) {
    file_->set_value(key, value);
    if (batches_ == 0) {
        sync();
    }
}

QVariant Settings::value(const QString& key) const {
    return file_->value(key);
}

QString Settings::text(const char* name) const {
    const QVariant value = this->value(key(name));
    // Any list-typed value, not only those from unquoted commas, reads as empty text.
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
        // A text with an unquoted comma comes back as a list; it is no valid value.
        return {};
    }
    return value.toString();
}

QString Settings::image_mode() const {
    const QString value = text("image_mode");
    // A stored "embed_resize" reads as the embed mode; any other unknown text reads as link.
    if (value == u"embed_resize") {
        return QString::fromLatin1(photobook_core::IMAGE_MODE_EMBED);
    }
    const std::array<const char*, 2> modes{photobook_core::IMAGE_MODE_LINK,
                                           photobook_core::IMAGE_MODE_EMBED};
    return one_of(value, modes, itself, photobook_core::IMAGE_MODE_LINK);
}

void Settings::set_image_mode(const QString& mode) {
    store(key("image_mode"), mode);
}

int Settings::max_px() const {
    return px_choice(value(key("max_px")));
}

void Settings::set_max_px(int px) {
    store(key("max_px"), px);
}

QString Settings::output_mode() const {
    const std::array<const char*, 3> modes{OUTPUT_SIBLING, OUTPUT_ASK, OUTPUT_INSIDE};
    return one_of(text("output_mode"), modes, itself, OUTPUT_SIBLING);
}

void Settings::set_output_mode(const QString& mode) {
    store(key("output_mode"), mode);
}

QString Settings::date_prefix() const {
    return text("date_prefix");
}

void Settings::set_date_prefix(const QString& text) {
    // An empty prefix is stored as an empty text, never as "no value".
    store(key("date_prefix"), text.isNull() ? QString::fromUtf8("") : text);
}

QString Settings::date_style() const {
    return one_of(text("date_style"), photobook_core::DATE_STYLES, style_key,
                  photobook_core::DEFAULT_DATE_STYLE);
}

void Settings::set_date_style(const QString& style) {
    store(key("date_style"), style);
}

QString Settings::time_style() const {
    return one_of(text("time_style"), photobook_core::TIME_STYLES, style_key,
                  photobook_core::DEFAULT_TIME_STYLE);
}

void Settings::set_time_style(const QString& style) {
    store(key("time_style"), style);
}

QString Settings::photo_view_mode() const {
    return one_of(text("photo_view_mode"), PHOTO_VIEW_MODES, itself, PHOTO_VIEW_DEFAULT);
}

void Settings::set_photo_view_mode(const QString& mode) {
    store(key("photo_view_mode"), mode);
}

bool Settings::strip_dup() const {
    // On by default; only a stored false turns it off.
    return as_bool(value(key("strip_dup")), true);
}

void Settings::set_strip_dup(bool on) {
    store(key("strip_dup"), on);
}

bool Settings::blackboard_caption() const {
    return as_bool(value(key("blackboard_caption")), false);
}

void Settings::set_blackboard_caption(bool on) {
    store(key("blackboard_caption"), on);
}

QString Settings::blackboard_caption_field() const {
    return one_of(text("blackboard_caption_field"), photobook_core::BLACKBOARD_CAPTION_FIELDS,
                  caption_field_key, photobook_core::DEFAULT_BLACKBOARD_CAPTION_FIELD);
}

void Settings::set_blackboard_caption_field(const QString& key_text) {
    store(key("blackboard_caption_field"), key_text);
}

QString Settings::caption_field() const {
    // Empty while the choice is off, whatever field is stored.
    return blackboard_caption() ? blackboard_caption_field() : QString();
}

bool Settings::make_pdf() const {
    return as_bool(value(key("make_pdf")), false);
}

void Settings::set_make_pdf(bool on) {
    store(key("make_pdf"), on);
}

int Settings::default_kind() const {
    return as_int(value(key("default_kind")), photobook_core::DEFAULT_KIND);
}

void Settings::set_default_kind(int kind) {
    store(key("default_kind"), kind);
}

QString Settings::last_root() const {
    return text("last_root");
}

void Settings::set_last_root(const QString& path) {
    store(key("last_root"), path);
}

QString Settings::last_output_dir() const {
    return text("last_output_dir");
}

void Settings::set_last_output_dir(const QString& path) {
    store(key("last_output_dir"), path);
}

QString Settings::last_project_dir() const {
    return text("last_project_dir");
}

void Settings::set_last_project_dir(const QString& path) {
    store(key("last_project_dir"), path);
}

std::optional<QByteArray> Settings::window_geometry() const {
    const QVariant value = this->value(key("window_geometry"));
    // Anything other than a non-empty byte array, including a text, means no saved geometry.
    if (value.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    QByteArray data = value.toByteArray();
    if (data.isEmpty()) {
        return std::nullopt;
    }
    return data;
}

void Settings::set_window_geometry(const QByteArray& data) {
    // Stored while the program closes: a failure goes to the warning log, not into a box.
    file_->set_value(key("window_geometry"), data);
    if (batches_ == 0 && saver_ && saves_in_background()) {
        save_in_background(true);
    } else if (batches_ == 0 && file_->unsaved()) {
        try {
            save();
        } catch (const base::Error& error) {
            qWarning("%s", qUtf8Printable(error.message()));
        }
    }
}

photobook_core::DateFormat Settings::date_format() const {
    return photobook_core::DateFormat{date_prefix(), date_style(), time_style()};
}

QString Settings::template_path() const {
    // Resolved afresh on each call; nothing about it is kept in the settings file.
    return photobook_core::resolve_template();
}

}  // namespace settings_store
