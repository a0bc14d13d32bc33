#include "base/malloc_arenas.h"

// Any C library header defines __GLIBC__ when the C library is glibc.
#include <cstdlib>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace base {

void limit_malloc_arenas() {
#ifdef __GLIBC__
    // glibc gives threads that allocate at once arenas of their own, up to eight per core,
    // and an arena keeps the large blocks handed back to it (a decoded strip of a photo, a
    // compressed picture) for later use by whichever thread it serves. The build prepares
    // pictures on every core, so its peak grew by about 50 MB of such idle blocks; two
    // arenas shared by all threads keep it flat, at no cost in speed (the pictures' large
    // buffers are few). A limit the user set in the environment is theirs to choose.
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (std::getenv("MALLOC_ARENA_MAX") == nullptr &&
        (tunables == nullptr || std::strstr(tunables, "arena_max") == nullptr)) {
        mallopt(M_ARENA_MAX, 2);
    }
#endif
    // Windows has no per-thread arenas: the C runtime allocates from the one process heap,
    // whose small blocks come from shared low-fragmentation buckets and whose large ones
    // are mapped apart and returned when freed.
}

}  // namespace base
