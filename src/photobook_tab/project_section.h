#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "delivery/delivery_types.h"
#include "photobook_tab/photo_store.h"
#include "photobook_tab/row_state.h"

namespace photobook_tab {

// The photobook work as a project file holds it.
struct SectionData {
    QString root;
    QString title;
    QString out_name;
    int current_row = -1;
    std::vector<RowState> rows;
    PhotoStore photos;
    // Classes and edits of the electronic delivery; a project without them has defaults.
    delivery::DeliveryInputs delivery;
};

// The section as it is written: keys in their fixed order.
nlohmann::ordered_json section_json(const SectionData& data);

// The section read leniently, as earlier versions wrote it: values of the wrong type fall
// back to their defaults, repeated folders and photos count once, a row of kind 0 gets
// default_kind and an empty subtitle the folder's name. None when it is no object or names
// no parent folder. Reads no file.
std::optional<SectionData> parse_section(const nlohmann::ordered_json& section, int default_kind);

}  // namespace photobook_tab
