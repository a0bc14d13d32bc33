#pragma once

#include <pugixml.hpp>

#include <QHash>
#include <QString>
#include <vector>

namespace ooxml {

// The shared-strings table of a workbook. Rich-text entries read as the text of their
// runs; phonetic guides are not part of the text.
class SharedStrings {
  public:
    // Reads the table from its XML; doc may be nullptr for a workbook without one.
    void load(pugi::xml_document* doc);
    bool loaded() const { return doc_ != nullptr; }
    // The text of an entry; "" for an index out of range.
    QString text(int index) const;
    // The index of an entry holding exactly this plain text, appended when there is none.
    // Only for a loaded table; the caller marks the part as changed.
    int add(const QString& text);

  private:
    pugi::xml_document* doc_ = nullptr;
    std::vector<QString> texts_;
    QHash<QString, int> plain_;
    bool plain_indexed_ = false;
};

// The text of an <si> or <is> element: its <t>, or the <t> of its runs.
QString rich_text(const pugi::xml_node& node);

}  // namespace ooxml
