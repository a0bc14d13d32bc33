/* bcryptprimitives.dll for the wine prefix the tests run in, never shipped: wine 8.0 lacks
 * it and libvips-42.dll imports ProcessPrng from it (Windows 10 and later have the real
 * one). RtlGenRandom (advapi32's SystemFunction036) gives the same kind of bytes. */
#include <windows.h>
#include <ntsecapi.h>

BOOL WINAPI ProcessPrng(PBYTE data, SIZE_T size) {
    while (size > 0) {
        const ULONG chunk = size > 0x10000000 ? 0x10000000 : (ULONG)size;
        if (!RtlGenRandom(data, chunk)) {
            return FALSE;
        }
        data += chunk;
        size -= chunk;
    }
    return TRUE;
}
