/*
 * Opens zlib at run time and fills a static table with the four functions an entry reader needs,
 * handing the table out only once every one of them has resolved.
 */
#include "zlib_binding.h"

#include <dlfcn.h>

static ZlibFunctions functions;
// Set only after both the open and the binding succeeded, so a failure leaves it false and the
// next call tries again.
static bool loaded = false;

static bool Bind(void *library) {
    functions.crc32 = reinterpret_cast<decltype(functions.crc32)>(dlsym(library, "crc32"));
    functions.inflateInit2_ = reinterpret_cast<decltype(functions.inflateInit2_)>(dlsym(library, "inflateInit2_"));
    functions.inflate = reinterpret_cast<decltype(functions.inflate)>(dlsym(library, "inflate"));
    functions.inflateEnd = reinterpret_cast<decltype(functions.inflateEnd)>(dlsym(library, "inflateEnd"));
    // A partly filled table counts as failure, and callers get null.
    return functions.crc32 != nullptr && functions.inflateInit2_ != nullptr && functions.inflate != nullptr &&
           functions.inflateEnd != nullptr;
}

const ZlibFunctions *zlib_functions(void) {
    if (!loaded) {
        // The library stays open for the life of the process; a failed open is tried again next time.
        void *library = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
        loaded = library != nullptr && Bind(library);
    }
    return loaded ? &functions : nullptr;
}
