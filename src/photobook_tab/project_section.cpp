// The photobook tab's section of a project file: writing it and reading it back.
#include "photobook_tab/project_section.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/path_text.h"
#include "delivery/delivery_state.h"
#include "project_store/json_object.h"

namespace photobook_tab {

namespace pt = base::path_text;
using Json = nlohmann::ordered_json;

namespace {

QString qstr(const std::string& s) {
    return QString::fromStdString(s);
}

std::string std_str(const QString& s) {
    return s.toStdString();
}

// A text member; anything that is not a string reads as empty.
QString text_at(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? qstr(it->get<std::string>()) : QString();
}

// Truth as a project file may spell it: false, null, 0, "" and empty containers are false.
bool truth(const Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number_integer() || value.is_number_unsigned()) {
        return value.get<long long>() != 0;
    }
    if (value.is_number_float()) {
        return value.get<double>() != 0.0;
    }
    if (value.is_string() || value.is_array() || value.is_object()) {
        return !value.empty() && !(value.is_string() && value.get<std::string>().empty());
    }
    return false;
}

bool flag_at(const Json& object, const char* key, bool missing) {
    const auto it = object.find(key);
    return it == object.end() ? missing : truth(*it);
}

// An integer member, or none when it is missing or holds no usable number.
std::optional<long long> integer_at(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return std::nullopt;
    }
    if (it->is_number_integer() || it->is_number_unsigned()) {
        if (it->is_number_unsigned() &&
            it->get<unsigned long long>() > (unsigned long long)std::numeric_limits<int>::max()) {
            return std::numeric_limits<int>::max();
        }
        return std::clamp<long long>(it->get<long long>(), std::numeric_limits<int>::min(),
                                     std::numeric_limits<int>::max());
    }
    if (it->is_number_float()) {
        const double v = it->get<double>();
        if (std::isfinite(v) && std::abs(v) < 1e9) {
            return (long long)v;
        }
        return std::nullopt;
    }
    if (it->is_string()) {
        bool ok = false;
        const int v = qstr(it->get<std::string>()).trimmed().toInt(&ok);
        if (ok) {
            return v;
        }
    }
    return std::nullopt;
}

}  // namespace

nlohmann::ordered_json section_json(const SectionData& data) {
    Json rows = Json::array();
    for (const RowState& s : data.rows) {
        Json r = Json::object();
        r["folder"] = std_str(s.folder);
        r["kind"] = s.kind;
        r["minor"] = std_str(s.minor);
        r["with_minor"] = s.with_minor;
        r["with_major"] = s.with_major;
        r["with_caption"] = s.with_caption;
        r["with_date"] = s.with_date;
        r["use"] = s.use;
        if (s.minor.isEmpty()) {
            // Earlier versions read an empty subtitle as the folder's name, as their files
            // still mean it; a subtitle the user cleared says so apart.
            r["minor_cleared"] = true;
        }
        rows.push_back(std::move(r));
    }
    // Built without the per-key search of an ordered object, which made a site of many
    // folders quadratic at every save and unsaved-work check.
    project_store::ObjectBuilder photos;
    for (const QString& folder : data.photos.folders()) {
        Json entries = Json::array();
        for (const PhotoEntry& e : data.photos.list(folder)) {
            entries.push_back(Json::array(
                {std_str(e.path), e.used, e.caption ? Json(std_str(*e.caption)) : Json(nullptr)}));
        }
        photos.set(std_str(folder), std::move(entries));
    }
    Json section = Json::object();
    section["root"] = data.root.isEmpty() ? Json(nullptr) : Json(std_str(data.root));
    section["major"] = std_str(data.title);
    section["out_name"] = std_str(data.out_name);
    section["current_row"] = data.current_row;
    section["rows"] = std::move(rows);
    section["photos"] = photos.take();
    // Written only when used, so that a project without a delivery reads as before.
    if (!data.delivery.empty()) {
        section["delivery"] = delivery::inputs_json(data.delivery);
    }
    return section;
}

std::optional<SectionData> parse_section(const nlohmann::ordered_json& section, int default_kind) {
    if (!section.is_object()) {
        return std::nullopt;
    }
    SectionData data;
    // Paths as a hand-edited or foreign file may write them ("D:\\現場A\\.\\") are read
    // plainly, so that no folder is named "." and every path matches the folders found.
    data.root = pt::clean(text_at(section, "root"));
    if (data.root.isEmpty()) {
        return std::nullopt;
    }
    data.title = text_at(section, "major");
    data.out_name = text_at(section, "out_name");

    const auto saved_photos = section.find("photos");
    if (saved_photos != section.end() && saved_photos->is_object()) {
        for (const auto& [key, list] : saved_photos->items()) {
            if (!list.is_array()) {
                continue;
            }
            PhotoList entries;
            QSet<QString> seen;
            for (const Json& e : list) {
                if (!e.is_array() || e.size() != 3 || !e[0].is_string()) {
                    continue;
                }
                const QString path = pt::clean(qstr(e[0].get<std::string>()));
                if (path.isEmpty() || seen.contains(path)) {
                    continue;
                }
                seen.insert(path);
                std::optional<QString> caption;
                if (e[2].is_string()) {
                    caption = qstr(e[2].get<std::string>());
                }
                entries << PhotoEntry{path, truth(e[1]), caption};
            }
            data.photos.set(pt::clean(qstr(key)), entries);
        }
    }

    QSet<QString> known;
    const auto saved_rows = section.find("rows");
    if (saved_rows != section.end() && saved_rows->is_array()) {
        for (const Json& r : *saved_rows) {
            if (!r.is_object()) {
                continue;
            }
            const QString folder = pt::clean(text_at(r, "folder"));
            if (folder.isEmpty() || known.contains(pt::same_path_key(folder))) {
                continue;
            }
            known.insert(pt::same_path_key(folder));
            RowState s;
            s.folder = folder;
            const std::optional<long long> kind = integer_at(r, "kind");
            s.kind = kind && *kind != 0 ? int(*kind) : default_kind;
            // "No subtitle" is the row's check box; an empty text, as earlier versions
            // saved it, means the folder's name, unless the user cleared the subtitle.
            s.minor = text_at(r, "minor");
            if (s.minor.isEmpty() && !flag_at(r, "minor_cleared", false)) {
                s.minor = pt::file_name(folder);
            }
            s.with_date = flag_at(r, "with_date", false);
            s.use = flag_at(r, "use", true);
            s.with_major = flag_at(r, "with_major", true);
            s.with_minor = flag_at(r, "with_minor", true);
            s.with_caption = flag_at(r, "with_caption", true);
            data.rows.push_back(s);
        }
    }

    const auto saved_row = section.find("current_row");
    long long wanted = 0;
    if (saved_row != section.end() && saved_row->is_number_unsigned()) {
        wanted = std::min<unsigned long long>(saved_row->get<unsigned long long>(),
                                              std::numeric_limits<int>::max());
    } else if (saved_row != section.end() && saved_row->is_number_integer()) {
        wanted = std::max(0LL, saved_row->get<long long>());
    }
    data.current_row = int(wanted);
    if (const auto saved = section.find("delivery"); saved != section.end()) {
        data.delivery = delivery::parse_inputs(*saved);
    }
    return data;
}

}  // namespace photobook_tab
