#include "settings_store/settings.h"

#include <algorithm>

#include "core/build_types.h"
#include "core/date_format.h"
#include "core/template_locate.h"
#include "settings_store/app_settings.h"
#include "settings_store/settings_keys.h"
#include "settings_store/value_rules.h"

namespace settings_store {

namespace {

QString key(const char* name) {
    return QString::fromLatin1(name);
}

// A text value that is not one of `allowed` (compared exactly) reads as `def`.
template <typename Range, typename Name>
QString one_of(const QString& value, const Range& allowed, Name name_of, const char* def) {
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

}  // namespace

Settings::Settings() {
    OpenedSettings opened = open_app_settings();
    q_ = std::move(opened.q);
    path_ = std::move(opened.path);
    start_warnings_ = std::move(opened.warnings);
}

QString Settings::file_path() const {
    return path_;
}

QStringList Settings::start_warnings() const {
    return start_warnings_;
}

void Settings::sync() {
    q_->sync();
}

QString Settings::text(const char* name) const {
    const QVariant value = q_->value(key(name));
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
        // A text with an unquoted comma comes back as a list; it is no valid value.
        return {};
    }
    return value.toString();
}

QString Settings::image_mode() const {
    const QString value = text("image_mode");
    if (value == u"embed_resize") {
        return QString::fromLatin1(photobook_core::IMAGE_MODE_EMBED);
    }
    const std::array<const char*, 2> modes{photobook_core::IMAGE_MODE_LINK,
                                           photobook_core::IMAGE_MODE_EMBED};
    return one_of(value, modes, itself, photobook_core::IMAGE_MODE_LINK);
}

void Settings::set_image_mode(const QString& mode) {
    q_->setValue(key("image_mode"), mode);
}

int Settings::max_px() const {
    return _px_choice(q_->value(key("max_px")));
}

void Settings::set_max_px(int px) {
    q_->setValue(key("max_px"), px);
}

QString Settings::output_mode() const {
    const std::array<const char*, 3> modes{OUTPUT_SIBLING, OUTPUT_ASK, OUTPUT_INSIDE};
    return one_of(text("output_mode"), modes, itself, OUTPUT_SIBLING);
}

void Settings::set_output_mode(const QString& mode) {
    q_->setValue(key("output_mode"), mode);
}

QString Settings::date_prefix() const {
    return text("date_prefix");
}

void Settings::set_date_prefix(const QString& text) {
    // An empty prefix is stored as an empty text, never as "no value".
    q_->setValue(key("date_prefix"), text.isNull() ? QString::fromUtf8("") : text);
}

QString Settings::date_style() const {
    return one_of(text("date_style"), photobook_core::DATE_STYLES, style_key,
                  photobook_core::DEFAULT_DATE_STYLE);
}

void Settings::set_date_style(const QString& style) {
    q_->setValue(key("date_style"), style);
}

QString Settings::time_style() const {
    return one_of(text("time_style"), photobook_core::TIME_STYLES, style_key,
                  photobook_core::DEFAULT_TIME_STYLE);
}

void Settings::set_time_style(const QString& style) {
    q_->setValue(key("time_style"), style);
}

QString Settings::photo_view_mode() const {
    return one_of(text("photo_view_mode"), PHOTO_VIEW_MODES, itself, PHOTO_VIEW_DEFAULT);
}

void Settings::set_photo_view_mode(const QString& mode) {
    q_->setValue(key("photo_view_mode"), mode);
}

bool Settings::strip_dup() const {
    return _as_bool(q_->value(key("strip_dup")), true);
}

void Settings::set_strip_dup(bool on) {
    q_->setValue(key("strip_dup"), on);
}

bool Settings::make_pdf() const {
    return _as_bool(q_->value(key("make_pdf")), false);
}

void Settings::set_make_pdf(bool on) {
    q_->setValue(key("make_pdf"), on);
}

int Settings::default_kind() const {
    return _as_int(q_->value(key("default_kind")), photobook_core::DEFAULT_KIND);
}

void Settings::set_default_kind(int kind) {
    q_->setValue(key("default_kind"), kind);
}

QString Settings::last_root() const {
    return text("last_root");
}

void Settings::set_last_root(const QString& path) {
    q_->setValue(key("last_root"), path);
}

QString Settings::last_output_dir() const {
    return text("last_output_dir");
}

void Settings::set_last_output_dir(const QString& path) {
    q_->setValue(key("last_output_dir"), path);
}

QString Settings::last_project_dir() const {
    return text("last_project_dir");
}

void Settings::set_last_project_dir(const QString& path) {
    q_->setValue(key("last_project_dir"), path);
}

std::optional<QByteArray> Settings::window_geometry() const {
    const QVariant value = q_->value(key("window_geometry"));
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
    q_->setValue(key("window_geometry"), data);
    q_->sync();
}

photobook_core::DateFormat Settings::date_format() const {
    return photobook_core::DateFormat{date_prefix(), date_style(), time_style()};
}

QString Settings::template_path() const {
    return photobook_core::resolve_template();
}

}  // namespace settings_store
