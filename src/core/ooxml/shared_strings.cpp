/*
 * Reads a workbook's shared-strings table into a vector of texts indexed like its <si> entries,
 * and appends new plain entries on demand. On its first call, add builds a map from plain text to
 * index over the loaded entries. After that it keeps the DOM, the vector and the map in step and
 * adjusts the table's counters.
 */
#include "core/ooxml/shared_strings.h"

#include "core/ooxml/xml_util.h"

namespace ooxml {

namespace {

// An absent counter is left absent rather than created.
void set_count(pugi::xml_node table, const char* name, long long delta) {
    pugi::xml_attribute a = table.attribute(name);
    if (a) {
        a.set_value(a.as_llong() + delta);
    }
}

}  // namespace

QString rich_text(const pugi::xml_node& node) {
    QString out;
    // Direct <t> children and the <t> of each <r> run are joined in order; other children, such as
    // phonetic runs, add nothing. The joined text then passes through decode_escapes once.
    for (pugi::xml_node part : node.children()) {
        if (xml::is(part, "t")) {
            out += xml::text(part);
        } else if (xml::is(part, "r")) {
            out += xml::text(xml::child(part, "t"));
        }
    }
    return xml::decode_escapes(out);
}

void SharedStrings::load(pugi::xml_document* doc) {
    doc_ = doc;
    // A reload clears the cached index, so it is rebuilt for the new table.
    texts_.clear();
    plain_.clear();
    plain_indexed_ = false;
    if (!doc) {
        return;
    }
    for (pugi::xml_node si : xml::children(xml::root(*doc), "si")) {
        texts_.push_back(rich_text(si));
    }
}

QString SharedStrings::text(int index) const {
    return index >= 0 && index < static_cast<int>(texts_.size()) ? texts_[index] : QString();
}

int SharedStrings::add(const QString& text) {
    pugi::xml_node table = xml::root(*doc_);
    // Relies on texts_ holding one text per <si>, in order. When two plain entries hold the same
    // text, the first index is kept.
    if (!plain_indexed_) {
        int i = 0;
        for (pugi::xml_node si : xml::children(table, "si")) {
            // Only entries that are one plain <t> can stand for a plain text.
            pugi::xml_node first = si.first_child();
            if (xml::is(first, "t") && !first.next_sibling() && !plain_.contains(texts_[i])) {
                plain_.insert(texts_[i], i);
            }
            ++i;
        }
        plain_indexed_ = true;
    }
    // count rises on every call, including reuse, while uniqueCount rises only when an entry is
    // appended. Adding "x" twice to a table of 3 entries returns index 3 both times, raises count
    // by 2 and uniqueCount by 1.
    set_count(table, "count", 1);
    if (const auto it = plain_.constFind(text); it != plain_.constEnd()) {
        return it.value();
    }
    pugi::xml_node t = xml::append(xml::append(table, "si"), "t");
    const QString stored = xml::encode_escapes(text);
    // Leading or trailing whitespace or a newline needs xml:space="preserve" to survive reading.
    if (!stored.isEmpty() &&
        (stored.front().isSpace() || stored.back().isSpace() || stored.contains(u'\n'))) {
        t.append_attribute("xml:space") = "preserve";
    }
    t.text().set(stored.toUtf8().constData());
    const int index = static_cast<int>(texts_.size());
    texts_.push_back(text);
    plain_.insert(text, index);
    set_count(table, "uniqueCount", 1);
    return index;
}

}  // namespace ooxml
