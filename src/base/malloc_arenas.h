#pragma once

namespace base {

// Caps glibc's malloc arenas; called first thing in main, before any thread starts.
void limit_malloc_arenas();

}  // namespace base
