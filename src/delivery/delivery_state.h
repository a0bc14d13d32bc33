#pragma once

#include <nlohmann/json.hpp>

#include "delivery/delivery_types.h"

namespace delivery {

// The delivery's part of a project: the standard, the DTD and target chosen, the classes
// set per folder and the edits per photo (folder and photo paths as keys, so that
// relinking a project moves them with the rest). Only what differs from the defaults is
// written.
nlohmann::ordered_json inputs_json(const DeliveryInputs& inputs);

// Read leniently: what is missing or of another type keeps its default.
DeliveryInputs parse_inputs(const nlohmann::ordered_json& value);

}  // namespace delivery
