#include "core/ooxml/package.h"

#include <algorithm>
#include <string_view>

#include "core/error.h"
#include "core/ooxml/relationships.h"
#include "core/ooxml/xml_util.h"

namespace ooxml {

namespace {

std::string folded(std::string name) {
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

}  // namespace

namespace {

// A name no part can have: one that would leave the package when extracted, or that a
// relationship could never name. Such entries are left out, so that they are not passed on.
bool is_foreign_name(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) {
        return true;
    }
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string_view segment(name.data() + start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

Package::Package(std::vector<ZipEntry> entries) {
    order_.reserve(entries.size());
    for (ZipEntry& entry : entries) {
        std::string name = entry.name.toStdString();
        if (parts_.count(name) != 0 || is_foreign_name(name)) {
            continue;
        }
        add_name(name);
        parts_[name].bytes = std::move(entry.data);
    }
}

void Package::add_name(const std::string& name) {
    order_.push_back(name);
    folded_.emplace(folded(name), name);
}

void Package::drop_name(const std::string& name) {
    order_.erase(std::find(order_.begin(), order_.end(), name));
    const auto it = folded_.find(folded(name));
    if (it != folded_.end() && it->second == name) {
        folded_.erase(it);
    }
}

bool Package::is_edited(const std::string& name) const {
    const auto it = parts_.find(name);
    return it != parts_.end() && it->second.dirty;
}

bool Package::has(const std::string& name) const {
    return parts_.count(name) != 0;
}

std::string Package::find(const std::string& name) const {
    if (has(name)) {
        return name;
    }
    const auto it = folded_.find(folded(name));
    return it == folded_.end() ? std::string() : it->second;
}

Package::Part& Package::part(const std::string& name) {
    const auto it = parts_.find(name);
    if (it == parts_.end()) {
        throw Error(QStringLiteral("ブックに %1 がありません").arg(QString::fromStdString(name)));
    }
    return it->second;
}

const Package::Part& Package::part(const std::string& name) const {
    return const_cast<Package*>(this)->part(name);
}

const QByteArray& Package::bytes(const std::string& name) const {
    const Part& p = part(name);
    if (p.spilled.file && p.bytes.isEmpty()) {
        const_cast<Part&>(p).bytes = p.spilled.load();
    }
    return p.bytes;
}

pugi::xml_document& Package::xml(const std::string& name) {
    Part& p = part(name);
    if (!p.doc) {
        auto doc = std::make_unique<pugi::xml_document>();
        xml::parse(*doc, p.bytes, QString::fromStdString(name));
        p.doc = std::move(doc);
    }
    return *p.doc;
}

pugi::xml_document& Package::edit(const std::string& name) {
    pugi::xml_document& doc = xml(name);
    part(name).dirty = true;
    return doc;
}

pugi::xml_document& Package::create_xml(const std::string& name) {
    if (!has(name)) {
        add_name(name);
    }
    Part& p = parts_[name];
    p.bytes.clear();
    p.doc = std::make_unique<pugi::xml_document>();
    p.dirty = true;
    return *p.doc;
}

void Package::put_bytes(const std::string& name, QByteArray data) {
    if (!has(name)) {
        add_name(name);
    }
    Part& p = parts_[name];
    p.bytes = std::move(data);
    p.spilled = {};
    p.doc.reset();
    p.dirty = false;
}

void Package::put_spilled(const std::string& name, SpilledBytes data) {
    if (!has(name)) {
        add_name(name);
    }
    Part& p = parts_[name];
    p.bytes.clear();
    p.spilled = std::move(data);
    p.doc.reset();
    p.dirty = false;
}

void Package::remove(const std::string& name) {
    if (parts_.erase(name) != 0) {
        drop_name(name);
    }
}

void Package::rename(const std::string& from, const std::string& to) {
    if (from == to || !has(from)) {
        return;
    }
    Part moved = std::move(parts_.at(from));
    remove(to);
    const auto position = std::find(order_.begin(), order_.end(), from) - order_.begin();
    parts_.erase(from);
    drop_name(from);
    add_name(to);
    // Back to the place the part had in the archive.
    std::rotate(order_.begin() + position, order_.end() - 1, order_.end());
    parts_[to] = std::move(moved);
}

pugi::xml_document* Package::rels(const std::string& part_name) {
    const std::string name = find(rels::rels_part_of(part_name));
    return name.empty() ? nullptr : &xml(name);
}

pugi::xml_document& Package::edit_rels(const std::string& part_name) {
    const std::string name = find(rels::rels_part_of(part_name));
    if (!name.empty()) {
        return edit(name);
    }
    pugi::xml_document& doc = create_xml(rels::rels_part_of(part_name));
    rels::init(doc);
    return doc;
}

std::vector<ZipEntry> Package::entries() {
    std::vector<ZipEntry> out;
    out.reserve(order_.size());
    for (const std::string& name : order_) {
        Part& p = parts_.at(name);
        if (p.spilled.file && !p.dirty) {
            out.push_back({QString::fromStdString(name), QByteArray(), p.spilled});
            continue;
        }
        out.push_back({QString::fromStdString(name), p.dirty ? xml::serialize(*p.doc) : p.bytes});
    }
    return out;
}

}  // namespace ooxml
