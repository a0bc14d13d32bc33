#include <vips/version.h>

#include "core/orc_code_lock.h"

// libvips before 8.15 compiles its vector loops (the vertical Lanczos shrink, among
// others) with orc, once for every picture's pipeline, and frees them when the pipeline
// goes. orc hands out and takes back pieces of its executable memory outside its own lock:
// it marks a free piece used after unlocking, and merges freed pieces with no lock at all.
// Pictures prepared on several threads at once now and then corrupted the heap that way.
// Those two calls are libvips' only way into orc's code memory, and libvips reaches them
// through the dynamic linker: the definitions below, exported by the program, are found
// first, and hand each call on to orc under one lock. Everything else in orc (running
// the compiled loops) needs no lock. The Windows build has a libvips with other vector
// code and links it statically: there is nothing to do.
#if defined(__linux__) && VIPS_MAJOR_VERSION == 8 && VIPS_MINOR_VERSION < 15
#define KANAMIRU_ORC_CODE_LOCK 1
#endif

#ifdef KANAMIRU_ORC_CODE_LOCK
#include <dlfcn.h>

#include <mutex>

namespace {

// Opaque here: only the pointer passes through. OrcCompileResult is a C enum, an int.
using CompileFunction = int (*)(void*);
using FreeFunction = void (*)(void*);

// Recursive, in case orc calls one of the two itself on the way.
std::recursive_mutex& orc_code_mutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

CompileFunction orc_compile() {
    static const auto next =
        reinterpret_cast<CompileFunction>(dlsym(RTLD_NEXT, "orc_program_compile"));
    return next;
}

FreeFunction orc_free() {
    static const auto next = reinterpret_cast<FreeFunction>(dlsym(RTLD_NEXT, "orc_program_free"));
    return next;
}

}  // namespace

extern "C" {

int orc_program_compile(void* program) {
    const std::lock_guard lock(orc_code_mutex());
    return orc_compile()(program);
}

void orc_program_free(void* program) {
    const std::lock_guard lock(orc_code_mutex());
    orc_free()(program);
}

}  // extern "C"
#endif

namespace photobook_core {

bool orc_code_serialized() {
#ifdef KANAMIRU_ORC_CODE_LOCK
    // The definitions above are used only when the program exports them (a dynamically
    // linked libvips refers to orc from outside) and orc is there to hand on to.
    return orc_compile() != nullptr && orc_free() != nullptr &&
           reinterpret_cast<CompileFunction>(dlsym(RTLD_DEFAULT, "orc_program_compile")) ==
               &orc_program_compile &&
           reinterpret_cast<FreeFunction>(dlsym(RTLD_DEFAULT, "orc_program_free")) ==
               &orc_program_free;
#else
    return false;
#endif
}

}  // namespace photobook_core
