/*
 * Puts a 16-byte header with a magic number, a kind, an owner and a size in front of each payload
 * and hands out only the payload's address. Lookup and release step back from that address to the
 * header and act only when the magic and the kind match. An atomic counter, raised on allocation
 * and lowered on release, tells how many blocks are out.
 */
#include "blocks.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace samplemodule {
namespace {

constexpr uint32_t kLiveMagic = 0x53414D50;  // "SAMP"
constexpr uint32_t kDeadMagic = 0xDEADB10C;

// 16 bytes: keeps the payload as aligned as malloc's result.
struct Header {
    uint32_t magic;
    uint32_t kind;
    int32_t owner;
    uint32_t bytes;
};
static_assert(sizeof(Header) == 16);

std::atomic<int32_t> outstanding{0};

Header* headerOf(const void* payload) {
    if (!payload) return nullptr;
    auto* h = reinterpret_cast<Header*>(
        const_cast<unsigned char*>(static_cast<const unsigned char*>(payload)) - sizeof(Header));
    return h;
}

}  // namespace

void* allocateBlock(std::size_t bytes, BlockKind kind, int32_t owner) {
    if (bytes == 0) bytes = 1;
    // The header's size field has 32 bits, and this bound keeps header and payload together within
    // that range too.
    if (bytes > UINT32_MAX - sizeof(Header)) return nullptr;
    auto* h = static_cast<Header*>(std::calloc(1, sizeof(Header) + bytes));
    if (!h) return nullptr;
    h->magic = kLiveMagic;
    h->kind = static_cast<uint32_t>(kind);
    h->owner = owner;
    h->bytes = static_cast<uint32_t>(bytes);
    outstanding.fetch_add(1, std::memory_order_relaxed);
    // Pointer arithmetic on Header: one step is 16 bytes, so this is the payload's first byte.
    return h + 1;
}

int32_t blockOwner(const void* payload, BlockKind kind) {
    const Header* h = headerOf(payload);
    if (!h || h->magic != kLiveMagic || h->kind != static_cast<uint32_t>(kind)) return 0;
    return h->owner;
}

bool releaseBlock(void* payload, BlockKind kind) {
    Header* h = headerOf(payload);
    if (!h || h->magic != kLiveMagic || h->kind != static_cast<uint32_t>(kind)) return false;
    h->magic = kDeadMagic;
    // bytes leaves out the header, so the pattern covers exactly the payload.
    std::memset(payload, 0xDD, h->bytes);
    std::free(h);
    outstanding.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

char* allocateText(const char* native) {
    const std::size_t n = std::strlen(native);
    auto* text = static_cast<char*>(allocateBlock(n + 1, BlockKind::ErrorText, 0));
    if (text) std::memcpy(text, native, n + 1);
    return text;
}

int32_t outstandingBlocks() { return outstanding.load(std::memory_order_relaxed); }

void reportMisuse(const char* what, int32_t command) {
    std::fprintf(stderr, "samplemodule: %s (command %d)\n", what, static_cast<int>(command));
}

}  // namespace samplemodule
