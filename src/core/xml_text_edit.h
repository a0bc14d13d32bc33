#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// Small edits of XML parts as text, for parts whose every other byte must stay as it was.
namespace photobook_core {

// A child element of the root: its name as written (with any prefix) and where its start
// tag begins.
struct XmlChild {
    QByteArray name;
    qsizetype offset = 0;
};

// The outline of a part: the root's start tag, its end tag and its direct children.
struct XmlOutline {
    QByteArray root_name;
    qsizetype root_begin = -1;    // the "<" of the root's start tag
    qsizetype root_tag_end = -1;  // just after the ">" of the root's start tag
    bool root_empty = false;      // written as <root .../>
    qsizetype root_close = -1;    // the "<" of the root's end tag, -1 when root_empty
    std::vector<XmlChild> children;
};

// Outlines a part; skips the declaration, comments, processing instructions and CDATA.
// Throws Error (naming part_name) when the text has no well-formed root.
XmlOutline outline_xml(const QByteArray& xml, const QString& part_name);

// The part with its root written with a start and an end tag, so that children can be
// inserted before the end tag.
QByteArray with_root_end_tag(const QByteArray& xml, const QString& part_name);

// & < > and " written as references, for attribute values.
QString xml_escaped(const QString& text);

}  // namespace photobook_core
