/*
 * Matches, finds and inserts package XML elements by local name, so prefixed and unprefixed
 * producers read alike. New elements take their parent's prefix, and through insert_ordered they
 * get a place fixed by an element order list. It also sets attributes in UTF-8, finds or declares
 * the relationships namespace prefix, and converts cell text to and from its _xHHHH_ escapes.
 * Whole parts are loaded and written with pugixml, and a failed load throws base::Error naming the
 * part. serialize and serialize_node both write raw UTF-8 with no indentation, so a node written
 * alone matches its bytes inside the part.
 */
#include "core/ooxml/xml_util.h"

#include <algorithm>

#include "base/error.h"

namespace ooxml::xml {

// The part after the first colon: "x:row" gives "row", and a name with no colon comes back whole.
std::string_view local_name(const char* qualified) {
    std::string_view name(qualified);
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Only element nodes match; text, comments and declarations never do, whatever their name.
bool is(const pugi::xml_node& node, std::string_view local) {
    return node.type() == pugi::node_element && local_name(node.name()) == local;
}

// The first matching child in document order, or an empty node, which tests false, when none
// matches.
pugi::xml_node child(const pugi::xml_node& parent, std::string_view local) {
    for (pugi::xml_node node : parent.children()) {
        if (is(node, local)) {
            return node;
        }
    }
    return {};
}

std::vector<pugi::xml_node> children(const pugi::xml_node& parent, std::string_view local) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node node : parent.children()) {
        if (is(node, local)) {
            out.push_back(node);
        }
    }
    return out;
}

pugi::xml_node root(const pugi::xml_document& doc) {
    return doc.document_element();
}

// The colon is kept in the prefix ("x:"), so callers can join it straight onto a local name.
std::string prefix_of(const pugi::xml_node& node) {
    std::string_view name(node.name());
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

pugi::xml_node append(pugi::xml_node parent, std::string_view local) {
    const std::string name = prefix_of(parent) + std::string(local);
    return parent.append_child(name.c_str());
}

pugi::xml_node insert_ordered(pugi::xml_node parent, std::string_view local,
                              const std::vector<std::string_view>& order) {
    const auto rank = [&](std::string_view name) {
        const auto it = std::find(order.begin(), order.end(), name);
        return it == order.end() ? -1 : static_cast<int>(it - order.begin());
    };
    // A name missing from order ranks -1. Then no child qualifies in the loop below, and the new
    // element goes before the first known element, or at the end.
    const int own = rank(local);
    pugi::xml_node after;
    for (pugi::xml_node node : parent.children()) {
        if (node.type() != pugi::node_element) {
            continue;
        }
        const int other = rank(local_name(node.name()));
        // Equal rank counts as earlier, so a second element of a name already present lands after
        // the existing ones. Example with order {"a","b","c"}: inserting "b" among a, c picks a
        // (rank 0 ≤ 1) and goes right after it.
        if (other >= 0 && other <= own) {
            after = node;
        }
    }
    const std::string name = prefix_of(parent) + std::string(local);
    if (after) {
        return parent.insert_child_after(name.c_str(), after);
    }
    // Nothing precedes it: it goes before the first element the order knows about.
    for (pugi::xml_node node : parent.children()) {
        if (node.type() == pugi::node_element && rank(local_name(node.name())) > own) {
            return parent.insert_child_before(name.c_str(), node);
        }
    }
    return parent.append_child(name.c_str());
}

pugi::xml_node ensure_ordered(pugi::xml_node parent, std::string_view local,
                              const std::vector<std::string_view>& order) {
    pugi::xml_node node = child(parent, local);
    return node ? node : insert_ordered(parent, local, order);
}

// Only a prefixed attribute matches, and a namespace declaration such as xmlns:id is skipped; an
// unprefixed "id" is never returned.
pugi::xml_attribute rel_attribute(const pugi::xml_node& node, std::string_view local) {
    for (pugi::xml_attribute a : node.attributes()) {
        std::string_view name(a.name());
        const auto colon = name.find(':');
        if (colon != std::string_view::npos && name.substr(colon + 1) == local &&
            name.substr(0, colon) != "xmlns") {
            return a;
        }
    }
    return {};
}

std::string rel_prefix(pugi::xml_document& doc) {
    pugi::xml_node top = root(doc);
    for (pugi::xml_attribute a : top.attributes()) {
        std::string_view name(a.name());
        if (name.substr(0, 6) == "xmlns:" && std::string_view(a.value()) == NS_REL) {
            return std::string(name.substr(6));
        }
    }
    // With no binding found, the first free name among "r", "r1", "r2", ... is declared on the
    // root, so an xmlns:r bound to another namespace is left alone.
    std::string prefix = "r";
    for (int i = 1; top.attribute(("xmlns:" + prefix).c_str()); ++i) {
        prefix = "r" + std::to_string(i);
    }
    top.append_attribute(("xmlns:" + prefix).c_str()) = NS_REL;
    return prefix;
}

QString text(const pugi::xml_node& node) {
    return QString::fromUtf8(node.child_value());
}

QString attr(const pugi::xml_node& node, const char* name) {
    return QString::fromUtf8(node.attribute(name).value());
}

void set_attr(pugi::xml_node node, const char* name, const QString& value) {
    // The UTF-8 buffer lives until the end of this statement, long enough for the char* overload
    // to use it.
    set_attr(node, name, value.toUtf8().constData());
}

void set_attr(pugi::xml_node node, const char* name, const char* value) {
    // An existing attribute keeps its place and is overwritten; only a missing one is appended at
    // the end.
    pugi::xml_attribute a = node.attribute(name);
    if (!a) {
        a = node.append_attribute(name);
    }
    a.set_value(value);
}

void set_attr(pugi::xml_node node, const char* name, long long value) {
    set_attr(node, name, std::to_string(value).c_str());
}

namespace {

bool is_hex(QChar c) {
    // Anything outside ASCII is tested as 'g', which is not a hex digit, so std::isxdigit never
    // sees a value above 127.
    return std::isxdigit(c.unicode() < 128 ? c.unicode() : 'g');
}

// True when s holds _xHHHH_ at i: seven characters, the middle four hex digits in either case.
bool escape_at(const QString& s, qsizetype i) {
    return i + 7 <= s.size() && s[i] == u'_' && s[i + 1] == u'x' && is_hex(s[i + 2]) &&
           is_hex(s[i + 3]) && is_hex(s[i + 4]) && is_hex(s[i + 5]) && s[i + 6] == u'_';
}

}  // namespace

// Example: "a_x000D_b" gives a, a carriage return, b. After a decode, i moves 6 and the loop's own
// step moves a seventh, past the closing underscore. Stored text lacking "_x" is returned
// unchanged without a copy.
QString decode_escapes(const QString& stored) {
    if (!stored.contains(QLatin1String("_x"))) {
        return stored;
    }
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (escape_at(stored, i)) {
            out.append(QChar(static_cast<char16_t>(stored.mid(i + 2, 4).toUInt(nullptr, 16))));
            i += 6;
        } else {
            out.append(stored[i]);
        }
    }
    return out;
}

// Example: character 0x0D becomes "_x000D_" (hex "d", upper-cased, padded to four). Literal text
// "_x0041_" becomes "_x005F_x0041_", which decode_escapes reads back as the original, since only
// its first seven characters form an escape.
QString encode_escapes(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A carriage return is escaped too: XML readers turn a raw one into a line feed.
        const bool control = (c < 0x20 && c != u'\t' && c != u'\n') || c >= 0xFFFE;
        if (control) {
            out.append(QStringLiteral("_x%1_").arg(QString::number(c, 16).toUpper(), 4, u'0'));
        } else if (escape_at(text, i)) {
            // Escapes the underscore, so that the text is not read back as an escape.
            out.append(QLatin1String("_x005F_"));
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

void parse(pugi::xml_document& doc, const QByteArray& data, const QString& part) {
    // parse_ws_pcdata_single keeps whitespace-only text that is an element's only child.
    // encoding_auto lets the parser detect the part's encoding from its bytes.
    const unsigned options =
        pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;
    const pugi::xml_parse_result result = doc.load_buffer(
        data.constData(), static_cast<size_t>(data.size()), options, pugi::encoding_auto);
    // A parse that succeeds but yields no root element is an error too, reported with the result's
    // offset.
    if (!result || !doc.document_element()) {
        throw base::Error(
            QStringLiteral("%1 を読めません: %2 (位置 %3)")
                .arg(part, QString::fromUtf8(result ? "要素がありません" : result.description()))
                .arg(result.offset));
    }
}

namespace {

// Gathers pugixml's output into one QByteArray, so callers get the bytes directly.
struct ByteWriter : pugi::xml_writer {
    QByteArray out;
    void write(const void* data, size_t size) override {
        out.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }
};

}  // namespace

QByteArray serialize(pugi::xml_document& doc) {
    // A declaration already in the document is written by save, with its encoding changed to
    // UTF-8. format_no_declaration only stops save adding its own, so there is never a second one.
    if (doc.first_child().type() == pugi::node_declaration) {
        // The text is written as UTF-8 whatever the part was read in.
        set_attr(doc.first_child(), "encoding", "UTF-8");
    }
    ByteWriter writer;
    // Written first rather than prepended: a worksheet of thousands of photos is megabytes
    // of text, and prepending would copy all of it once more.
    if (!doc.first_child() || doc.first_child().type() != pugi::node_declaration) {
        writer.out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    }
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(writer.out);
}

// The same raw UTF-8 formatting as serialize, with no declaration.
QByteArray serialize_node(pugi::xml_node node) {
    ByteWriter writer;
    node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(writer.out);
}

}  // namespace ooxml::xml
