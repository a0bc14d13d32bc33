/*
 * Holds a zip package's parts in memory by name. order_ keeps archive order, and folded_ is a
 * lower-cased index for case-insensitive lookup. A part holds raw bytes, bytes kept in a spill
 * file, or a parsed XML document: xml parses on first use, edit marks the part dirty, and entries
 * serializes dirty documents. spill_nodes moves runs of elements out to a shared spill file and
 * leaves a processing instruction whose number indexes the part's spilled_nodes. entries splices
 * the saved bytes back in at those markers.
 */
#include "core/ooxml/package.h"

#include <QRandomGenerator>
#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "core/ooxml/relationships.h"
#include "core/ooxml/xml_util.h"

namespace ooxml {

namespace {

// ASCII lower-casing through tolower on unsigned char; the result is the key of folded_.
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
    // Rejects empty names, absolute names, names with a backslash, and any name with an empty, "."
    // or ".." segment, such as "xl//a.xml", "../x" or "xl/". The loop runs while start equals the
    // size, so a trailing slash yields an empty last segment.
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

// The placeholder name gets a random 64-bit suffix, making a clash with a processing instruction
// already in a part unlikely.
Package::Package(std::vector<ZipEntry> entries)
    : placeholder_name_("kanamiru-spilled-" +
                        std::to_string(QRandomGenerator::global()->generate64())) {
    order_.reserve(entries.size());
    for (ZipEntry& entry : entries) {
        std::string name = entry.name.toStdString();
        // Of several entries with the same name, only the first is kept.
        if (parts_.count(name) != 0 || is_foreign_name(name)) {
            continue;
        }
        add_name(name);
        parts_[name].bytes = std::move(entry.data);
    }
}

void Package::add_name(const std::string& name) {
    order_.push_back(name);
    // emplace does not overwrite, so when two names fold alike, folded_ keeps the first one added.
    folded_.emplace(folded(name), name);
}

void Package::drop_name(const std::string& name) {
    // Expects the name to be listed in order_.
    order_.erase(std::find(order_.begin(), order_.end(), name));
    const auto it = folded_.find(folded(name));
    // The folded entry is erased only when it points at this name, so another part that folds
    // alike keeps its entry.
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

// An exact name wins, then a case-insensitive match; the result is "" when neither exists.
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
        throw base::Error(QStringLiteral("ブックに %1 がありません").arg(QString::fromStdString(name)));
    }
    return it->second;
}

const Package::Part& Package::part(const std::string& name) const {
    // Shares the lookup and its exception with the non-const overload, without modifying the part.
    return const_cast<Package*>(this)->part(name);
}

const QByteArray& Package::bytes(const std::string& name) const {
    const Part& p = part(name);
    // Spilled bytes are read back on first use and cached in bytes, so later calls return the same
    // buffer.
    if (p.spilled.file && p.bytes.isEmpty()) {
        const_cast<Part&>(p).bytes = p.spilled.load();
    }
    return p.bytes;
}

pugi::xml_document& Package::xml(const std::string& name) {
    Part& p = part(name);
    // Parsed once and cached; later calls return the same document, edits included.
    if (!p.doc) {
        auto doc = std::make_unique<pugi::xml_document>();
        xml::parse(*doc, p.bytes, QString::fromStdString(name));
        p.doc = std::move(doc);
    }
    return *p.doc;
}

pugi::xml_document& Package::edit(const std::string& name) {
    pugi::xml_document& doc = xml(name);
    // entries serializes only dirty parts from their document; the others are written from their
    // stored bytes.
    part(name).dirty = true;
    return doc;
}

pugi::xml_document& Package::create_xml(const std::string& name) {
    if (!has(name)) {
        add_name(name);
    }
    Part& p = parts_[name];
    // An existing part of this name is replaced by an empty document and keeps its place in
    // order_.
    p.bytes.clear();
    p.doc = std::make_unique<pugi::xml_document>();
    p.dirty = true;
    p.spilled_nodes.clear();
    return *p.doc;
}

void Package::put_bytes(const std::string& name, QByteArray data) {
    if (!has(name)) {
        add_name(name);
    }
    Part& p = parts_[name];
    p.bytes = std::move(data);
    // Setting new bytes discards any parsed document and spill state, so entries writes exactly
    // these bytes.
    p.spilled = {};
    p.doc.reset();
    p.dirty = false;
    p.spilled_nodes.clear();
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
    p.spilled_nodes.clear();
}

void Package::remove(const std::string& name) {
    // erase returns how many it removed, so removing an unknown name does nothing.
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
    // The position is taken after remove(to), because dropping an existing target can shift from's
    // index.
    const auto position = std::find(order_.begin(), order_.end(), from) - order_.begin();
    parts_.erase(from);
    drop_name(from);
    add_name(to);
    // Back to the place the part had in the archive.
    std::rotate(order_.begin() + position, order_.end() - 1, order_.end());
    parts_[to] = std::move(moved);
}

pugi::xml_document* Package::rels(const std::string& part_name) {
    // Finds the rels part case-insensitively, and returns nullptr when the part has none.
    const std::string name = find(rels::rels_part_of(part_name));
    return name.empty() ? nullptr : &xml(name);
}

pugi::xml_document& Package::edit_rels(const std::string& part_name) {
    const std::string name = find(rels::rels_part_of(part_name));
    if (!name.empty()) {
        return edit(name);
    }
    // When no rels part exists, one is created under the name rels_part_of gives and initialized.
    pugi::xml_document& doc = create_xml(rels::rels_part_of(part_name));
    rels::init(doc);
    return doc;
}

std::shared_ptr<SpillFile> Package::spill_file() {
    // One spill file is created lazily and shared by every part of the package.
    if (!spill_) {
        spill_ = std::make_shared<SpillFile>();
    }
    return spill_;
}

pugi::xml_node Package::spill_nodes(const std::string& name, pugi::xml_node first,
                                    pugi::xml_node last) {
    Part& p = part(name);
    // Only a dirty part's own document may be spilled, and first and last must be siblings;
    // otherwise base::Error is thrown.
    if (!p.dirty || !first || first.root() != p.doc->root() || last.parent() != first.parent()) {
        throw base::Error(QStringLiteral("書き出せない要素です: %1").arg(QString::fromStdString(name)));
    }
    QByteArray text;
    pugi::xml_node parent = first.parent();
    const pugi::xml_node previous = first.previous_sibling();
    const pugi::xml_node next = last.next_sibling();
    std::vector<pugi::xml_node> moved;
    // Walks from first to last. Running out of siblings means last came before first, and that
    // throws before anything is removed.
    for (pugi::xml_node node = first;; node = node.next_sibling()) {
        if (!node) {
            throw base::Error(QStringLiteral("書き出す要素の並びが違います: %1")
                            .arg(QString::fromStdString(name)));
        }
        text += xml::serialize_node(node);
        moved.push_back(node);
        if (node == last) {
            break;
        }
    }
    const std::shared_ptr<SpillFile> spill = spill_file();
    // Records the shared file, what append returns for this text, and the text's length.
    const SpilledBytes spilled{spill, spill->append(text), text.size()};
    for (pugi::xml_node node : moved) {
        parent.remove_child(node);
    }
    pugi::xml_node placeholder = previous;
    // When the node just before the run is already one of this part's placeholders, the new bytes
    // are queued under its number. Consecutive spills then share one marker and keep their order.
    if (const auto number = placeholder_number(p, previous)) {
        p.spilled_nodes[*number].push_back(spilled);
    } else {
        placeholder = next ? parent.insert_child_before(pugi::node_pi, next)
                           : parent.append_child(pugi::node_pi);
        placeholder.set_name(placeholder_name_.c_str());
        // The value is the index of the new entry in spilled_nodes.
        placeholder.set_value(std::to_string(p.spilled_nodes.size()).c_str());
        p.spilled_nodes.push_back({spilled});
    }
    return placeholder;
}

namespace {

// The whole text as a number below limit, or nothing.
std::optional<size_t> index_below(std::string_view text, size_t limit) {
    size_t number = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be a number below limit, so a foreign or stale processing instruction is
    // never taken as a placeholder.
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || number >= limit) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

std::optional<size_t> Package::placeholder_number(const Part& p, pugi::xml_node node) const {
    if (node.type() != pugi::node_pi || placeholder_name_ != node.name()) {
        return std::nullopt;
    }
    return index_below(node.value(), p.spilled_nodes.size());
}

std::vector<ContentPiece> Package::spliced_pieces(Part& p) const {
    // The document is serialized and split at each "<?name N?>" marker, with entry N's spilled
    // pieces taking the marker's place.
    const QByteArray text = xml::serialize(*p.doc);
    const QByteArray opening = QByteArray("<?") + placeholder_name_.c_str() + ' ';
    std::vector<ContentPiece> pieces;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(opening); at >= 0; at = text.indexOf(opening, from)) {
        const qsizetype number_at = at + opening.size();
        const qsizetype end = text.indexOf("?>", number_at);
        if (end < 0) {
            break;
        }
        const auto number =
            index_below(std::string_view(text.constData() + number_at, size_t(end - number_at)),
                        p.spilled_nodes.size());
        // An unreadable marker stops the scan; the rest of the text, that marker included, goes
        // into the final piece.
        if (!number) {
            break;
        }
        pieces.push_back({text.mid(from, at - from), {}});
        for (const SpilledBytes& spilled : p.spilled_nodes[*number]) {
            pieces.push_back({{}, spilled});
        }
        from = end + 2;
    }
    pieces.push_back({text.mid(from), {}});
    return pieces;
}

std::vector<ZipEntry> Package::entries() {
    std::vector<ZipEntry> out;
    out.reserve(order_.size());
    for (const std::string& name : order_) {
        Part& p = parts_.at(name);
        const QString entry_name = QString::fromStdString(name);
        // A spilled part that is not dirty is written straight from the spill file, and a dirty
        // document with spilled runs is spliced. Anything else is written as its serialized
        // document or its raw bytes.
        if (p.spilled.file && !p.dirty) {
            out.push_back({entry_name, QByteArray(), {{QByteArray(), p.spilled}}});
        } else if (p.dirty && !p.spilled_nodes.empty()) {
            out.push_back({entry_name, QByteArray(), spliced_pieces(p)});
        } else {
            out.push_back({entry_name, p.dirty ? xml::serialize(*p.doc) : p.bytes});
        }
    }
    return out;
}

}  // namespace ooxml
