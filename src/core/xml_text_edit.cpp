/*
 * Outlines and edits XML as raw bytes without building a tree, so untouched bytes are written back
 * exactly. outline_xml scans tags using tag_end, tag_name and skip_non_element, tracking depth to
 * find the root's start and end tags and its direct children. with_root_end_tag uses that outline
 * to expand a self-closed root. xml_escaped stands apart and escapes text for attribute values.
 * Each malformation outline_xml finds ends in an Error naming the part.
 */
#include "core/xml_text_edit.h"

#include "core/error.h"

namespace photobook_core {

namespace {

[[noreturn]] void fail_malformed(const QString& part_name) {
    throw Error(QStringLiteral("「%1」の形式が正しくありません。").arg(part_name));
}

// The end of a start or end tag: just after its ">", with ">" inside quoted attribute
// values skipped.
qsizetype tag_end(const QByteArray& xml, qsizetype from) {
    // quote holds the open quote character, or 0 outside a value. Only the same character closes
    // it, so ' inside "..." is plain text.
    char quote = 0;
    for (qsizetype i = from; i < xml.size(); ++i) {
        const char c = xml.at(i);
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    // -1 means the text ended before the tag closed; outline_xml treats this as malformed.
    return -1;
}

QByteArray tag_name(const QByteArray& xml, qsizetype name_begin) {
    qsizetype end = name_begin;
    while (end < xml.size()) {
        const char c = xml.at(end);
        // The name runs up to white space, '/' or '>', so <a:b x="1"/> gives "a:b" with its prefix
        // kept.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>') {
            break;
        }
        ++end;
    }
    return xml.mid(name_begin, end - name_begin);
}

// Skips markup that is not an element: returns the position after it, or -1 when the
// text at pos is not such markup.
qsizetype skip_non_element(const QByteArray& xml, qsizetype pos) {
    struct Skip {
        const char* open;
        const char* close;
    };
    // Order matters here. "<!--" and "<![CDATA[" are tried before the general "<!", which would
    // otherwise end at the first ">" inside a comment or CDATA.
    static constexpr Skip skips[] = {
        {"<?", "?>"}, {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<!", ">"}};
    for (const Skip& skip : skips) {
        if (xml.mid(pos, qstrlen(skip.open)) == skip.open) {
            const qsizetype close = xml.indexOf(skip.close, pos + qstrlen(skip.open));
            // Unclosed markup runs to the end of the text. The outer loop then finds no more '<'
            // and reports the part as malformed unless the root had already closed.
            return close < 0 ? xml.size() : close + qstrlen(skip.close);
        }
    }
    return -1;
}

}  // namespace

XmlOutline outline_xml(const QByteArray& xml, const QString& part_name) {
    XmlOutline outline;
    int depth = 0;
    qsizetype pos = 0;
    // depth counts open elements: 0 before the root's start tag, 1 inside the root.
    while ((pos = xml.indexOf('<', pos)) >= 0) {
        if (const qsizetype after = skip_non_element(xml, pos); after >= 0) {
            pos = after;
            continue;
        }
        const qsizetype end = tag_end(xml, pos);
        if (end < 0) {
            fail_malformed(part_name);
        }
        // For an end tag, returning to depth 0 closes the root, and its name must match the root's
        // start tag. The scan stops there, so bytes after the root are never examined.
        if (xml.at(pos + 1) == '/') {
            --depth;
            if (depth < 0) {
                fail_malformed(part_name);
            }
            if (depth == 0) {
                if (tag_name(xml, pos + 2) != outline.root_name) {
                    fail_malformed(part_name);
                }
                outline.root_close = pos;
                return outline;
            }
            pos = end;
            continue;
        }
        // The character just before '>' is '/' for a self-closed tag such as <x/> or <x a="1" />.
        const bool empty = xml.at(end - 2) == '/';
        const QByteArray name = tag_name(xml, pos + 1);
        if (name.isEmpty()) {
            fail_malformed(part_name);
        }
        if (depth == 0) {
            // A second element at depth 0 means the text has two roots.
            if (outline.root_begin >= 0) {
                fail_malformed(part_name);
            }
            outline.root_name = name;
            outline.root_begin = pos;
            outline.root_tag_end = end;
            outline.root_empty = empty;
            if (empty) {
                return outline;
            }
        } else if (depth == 1) {
            // Only the root's direct children are recorded, each at the offset of its '<'. Deeper
            // elements only change depth.
            outline.children.push_back({name, pos});
        }
        if (!empty) {
            ++depth;
        }
        pos = end;
    }
    // Reached when no root start tag was found or the root never closed.
    fail_malformed(part_name);
}

QByteArray with_root_end_tag(const QByteArray& xml, const QString& part_name) {
    const XmlOutline outline = outline_xml(xml, part_name);
    if (!outline.root_empty) {
        return xml;
    }
    // "<root a="1"/>" becomes "<root a="1"></root>"; white space before the "/" may stay.
    QByteArray result = xml;
    // root_tag_end - 2 is the '/' of "/>". For "<r/>", root_tag_end is 4 and slash is 2, so the
    // bytes "/>" become "></r>".
    const qsizetype slash = outline.root_tag_end - 2;
    result.replace(slash, 2, ">" + QByteArray("</") + outline.root_name + ">");
    return result;
}

QString xml_escaped(const QString& text) {
    QString out;
    // The input size is the least the result can be; each reference only adds to it.
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
            case '&':
                out += QLatin1String("&amp;");
                break;
            case '<':
                out += QLatin1String("&lt;");
                break;
            case '>':
                out += QLatin1String("&gt;");
                break;
            case '"':
                out += QLatin1String("&quot;");
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace photobook_core
