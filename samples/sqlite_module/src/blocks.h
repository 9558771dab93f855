// Memory the module hands to the library. Every array hung on a record, every
// map-query answer and every error text is one block; the library gives each
// back exactly once, through the release call of the command that made it.
// A block carries a small header in front of what the library sees, so a
// release can check that it got a block of this module, of the right kind.
#pragma once
#include <cstddef>
#include <cstdint>

namespace samplemodule {

// Kinds of block: the command code for arrays hung on command records, and
// two kinds of our own.
enum class BlockKind : uint32_t { MapAnswer = 100, ErrorText = 200 };
inline BlockKind commandBlock(int32_t command) { return static_cast<BlockKind>(command); }

// A zeroed block of `bytes` (at least 1). `owner` is the connection it belongs
// to (0 for none). Null when memory runs out.
void* allocateBlock(std::size_t bytes, BlockKind kind, int32_t owner);

// The connection recorded for a block, or 0 when `payload` is no live block of
// that kind.
int32_t blockOwner(const void* payload, BlockKind kind);

// Gives a block back: checks it, overwrites it with a pattern so that a read
// after the hand-back shows, and frees it. False (and nothing freed) when
// `payload` is not a live block of that kind.
bool releaseBlock(void* payload, BlockKind kind);

// An error text for the library (native text), handed back through EDIFree.
char* allocateText(const char* native);

// Blocks handed out and not yet given back.
int32_t outstandingBlocks();

// Reports a misuse by the caller on standard error (never with record or login
// contents).
void reportMisuse(const char* what, int32_t command);

}  // namespace samplemodule
