/*
 * Converts the user's delivery inputs to and from ordered JSON, writing only what differs from the
 * defaults and reading leniently. inputs_json leaves out the default standard, empty paths and
 * photos without edits. It writes rows and photos in sorted key order, so the same inputs always
 * give the same text. parse_inputs accepts any JSON and skips wrong types and empty keys, so
 * unreadable parts fall back to defaults instead of raising an error. text_at, flag_at and put
 * carry optional fields through, absent as absent.
 */
#include "delivery/delivery_state.h"

#include <algorithm>

namespace delivery {

using Json = nlohmann::ordered_json;

namespace {

std::string std_str(const QString& s) {
    return s.toStdString();
}

std::optional<QString> text_at(const Json& object, const char* key) {
    const auto it = object.find(key);
    // A present key of another type counts as absent.
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

std::optional<bool> flag_at(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return std::nullopt;
    }
    if (it->is_boolean()) {
        return it->get<bool>();
    }
    // Integers are accepted as flags: 0 is false and any other value is true. Other types count as
    // absent.
    if (it->is_number_integer()) {
        return it->get<long long>() != 0;
    }
    return std::nullopt;
}

// An absent optional writes no key, so parse_inputs reads it back as absent.
void put(Json& object, const char* key, const std::optional<QString>& value) {
    if (value) {
        object[key] = std_str(*value);
    }
}

// Keys in the order the hash cannot give: sorted, so that saving twice gives one text.
template <typename T>
QStringList sorted_keys(const QHash<QString, T>& hash) {
    QStringList keys = hash.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

Json inputs_json(const DeliveryInputs& inputs) {
    Json out = Json::object();
    // The default standard is not written. parse_inputs keeps its default when the key is missing
    // or empty.
    if (inputs.standard != QString::fromUtf8(DEFAULT_STANDARD)) {
        out["standard"] = std_str(inputs.standard);
    }
    if (!inputs.dtd_file.isEmpty()) {
        out["dtd_file"] = std_str(inputs.dtd_file);
    }
    if (!inputs.target_dir.isEmpty()) {
        out["target_dir"] = std_str(inputs.target_dir);
    }
    if (!inputs.rows.isEmpty()) {
        Json rows = Json::object();
        for (const QString& folder : sorted_keys(inputs.rows)) {
            const RowClasses& c = inputs.rows.value(folder);
            rows[std_str(folder)] = Json{{"major_class", std_str(c.major_class)},
                                         {"photo_class", std_str(c.photo_class)},
                                         {"work_type", std_str(c.work_type)},
                                         {"work_kind", std_str(c.work_kind)},
                                         {"work_detail", std_str(c.work_detail)}};
        }
        out["rows"] = std::move(rows);
    }
    // photos is built first and written only when some photo had edits, since photos without edits
    // are skipped.
    Json photos = Json::object();
    for (const QString& path : sorted_keys(inputs.photos)) {
        const PhotoEdits& e = inputs.photos.value(path);
        // Photos with no edits are dropped here, and parse_inputs drops them too, so a save and
        // load round trip keeps the same set.
        if (e.empty()) {
            continue;
        }
        Json entry = Json::object();
        put(entry, "title", e.title);
        put(entry, "spot", e.spot);
        put(entry, "date", e.date);
        if (e.representative) {
            entry["representative"] = *e.representative;
        }
        if (e.frequency) {
            entry["frequency"] = *e.frequency;
        }
        put(entry, "control_value", e.control_value);
        put(entry, "remarks", e.remarks);
        photos[std_str(path)] = std::move(entry);
    }
    if (!photos.empty()) {
        out["photos"] = std::move(photos);
    }
    return out;
}

DeliveryInputs parse_inputs(const Json& value) {
    DeliveryInputs inputs;
    if (!value.is_object()) {
        return inputs;
    }
    // An empty standard is ignored, like a missing one.
    if (const auto standard = text_at(value, "standard"); standard && !standard->isEmpty()) {
        inputs.standard = *standard;
    }
    inputs.dtd_file = text_at(value, "dtd_file").value_or(QString());
    inputs.target_dir = text_at(value, "target_dir").value_or(QString());
    if (const auto rows = value.find("rows"); rows != value.end() && rows->is_object()) {
        for (const auto& [folder, entry] : rows->items()) {
            if (!entry.is_object() || folder.empty()) {
                continue;
            }
            RowClasses c;
            // major_class keeps the RowClasses default when the key is absent; the other classes
            // fall back to empty text.
            c.major_class = text_at(entry, "major_class").value_or(c.major_class);
            c.photo_class = text_at(entry, "photo_class").value_or(QString());
            c.work_type = text_at(entry, "work_type").value_or(QString());
            c.work_kind = text_at(entry, "work_kind").value_or(QString());
            c.work_detail = text_at(entry, "work_detail").value_or(QString());
            inputs.rows.insert(QString::fromStdString(folder), c);
        }
    }
    if (const auto photos = value.find("photos"); photos != value.end() && photos->is_object()) {
        for (const auto& [path, entry] : photos->items()) {
            if (!entry.is_object() || path.empty()) {
                continue;
            }
            PhotoEdits e;
            e.title = text_at(entry, "title");
            e.spot = text_at(entry, "spot");
            e.date = text_at(entry, "date");
            e.representative = flag_at(entry, "representative");
            e.frequency = flag_at(entry, "frequency");
            e.control_value = text_at(entry, "control_value");
            e.remarks = text_at(entry, "remarks");
            // Entries whose fields are all absent or unreadable are not kept.
            if (!e.empty()) {
                inputs.photos.insert(QString::fromStdString(path), e);
            }
        }
    }
    return inputs;
}

}  // namespace delivery
