#pragma once

namespace photobook_core {

// Whether every compile and free of libvips' vector code goes through one lock in this
// process, which makes that code safe to use on several threads.
bool orc_code_serialized();

}  // namespace photobook_core
