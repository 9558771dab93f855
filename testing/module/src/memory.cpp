/*
 * Obtains, spoils and returns the memory the module hands out. A guarded block takes whole pages
 * from the system plus an inaccessible one behind them, and its data is pushed up against that
 * last page; a plain block comes from malloc. Platform differences stay in the small page helpers,
 * so the functions after them have one path. A block goes through allocateBlock, if wanted
 * scribbleBlock, and then releaseBlock, which clears the Block.
 */
#include "memory.h"

#include <cstdlib>
#include <cstring>

#include "../testmodule_control.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace testmodule {

namespace {

#if defined(_WIN32)
size_t pageSize() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}
void* mapPages(size_t length) {
    return VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}
bool protectNone(void* start, size_t length) {
    DWORD old = 0;
    return VirtualProtect(start, length, PAGE_NOACCESS, &old) != 0;
}
void unmapPages(void* start, size_t) { VirtualFree(start, 0, MEM_RELEASE); }
#else
size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
void* mapPages(size_t length) {
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}
bool protectNone(void* start, size_t length) { return mprotect(start, length, PROT_NONE) == 0; }
void unmapPages(void* start, size_t length) { munmap(start, length); }
#endif

}  // namespace

bool guardPagesAvailable() { return true; }

bool allocateBlock(size_t length, bool guarded, Block& out) {
    out = Block{};
    if (guarded) {
        const size_t page = pageSize();
        const size_t dataPages = (length + page - 1) / page;
        if (dataPages > (static_cast<size_t>(-1) / page) - 1) return false;
        const size_t total = (dataPages + 1) * page;
        auto* start = static_cast<unsigned char*>(mapPages(total));
        if (!start) return false;
        unsigned char* trap = start + dataPages * page;
        if (!protectNone(trap, page)) {
            unmapPages(start, total);
            return false;
        }
        // With 4096-byte pages and a length of 5000, dataPages is 2, total is 12288 and the data
        // starts at offset 8192 - 5000 = 3192. The first byte past the end then lies in the trap
        // page.
        out.data = trap - length;
        out.length = length;
        out.mapping = start;
        out.mappingLength = total;
        out.guarded = true;
        return true;
    }
    // malloc(0) may return null, which would look like a failure; one byte gives an empty block
    // its own address.
    void* p = std::malloc(length ? length : 1);
    if (!p) return false;
    out.data = static_cast<unsigned char*>(p);
    out.length = length;
    out.mapping = p;
    out.mappingLength = length ? length : 1;
    return true;
}

void scribbleBlock(Block& block) {
    // The pattern goes in first, because writing after the protection would fault.
    if (block.length) std::memset(block.data, TM_PATTERN, block.length);
    if (block.guarded) protectNone(block.mapping, block.mappingLength);
}

void releaseBlock(Block& block) {
    if (!block.mapping) return;
    if (block.guarded) {
        unmapPages(block.mapping, block.mappingLength);
    } else {
        std::free(block.mapping);
    }
    block = Block{};
}

}  // namespace testmodule
