#pragma once

#include <pugixml.hpp>

#include <map>
#include <string>

#include "core/ooxml/worksheet.h"

namespace ooxml {

// The cell formats of a workbook's styles part, for giving cells new borders. Borders and
// cell formats are reused when an equal one exists, so repeated edits do not grow the part.
class Styles {
  public:
    void load(pugi::xml_document* doc);
    bool loaded() const { return doc_ != nullptr; }
    int cell_format_count() const;
    // The cell format that equals format xf_index with the given border; the caller marks
    // the part as changed.
    int with_border(int xf_index, const Border& border);

  private:
    int border_id(const Border& border);
    int cell_format(pugi::xml_node xf);

    pugi::xml_document* doc_ = nullptr;
    std::map<std::string, int> borders_;
    std::map<std::string, int> formats_;
    bool indexed_ = false;
};

// A minimal styles part: one font, the two fills every workbook carries, one empty border
// and one cell format.
void init_styles(pugi::xml_document& doc);

}  // namespace ooxml
