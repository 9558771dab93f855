// Blocks of memory the test module hands out: plain heap blocks, or blocks
// placed so that they end exactly at an inaccessible page.
#pragma once
#include <cstddef>

namespace testmodule {

struct Block {
    unsigned char* data = nullptr;  // first byte handed out
    size_t length = 0;              // bytes handed out (may be 0)
    void* mapping = nullptr;        // guarded: the whole mapping; else the heap pointer
    size_t mappingLength = 0;
    bool guarded = false;
};

// Allocates `length` bytes (any length, 0 included: the address is still
// unique). Guarded blocks end at a page that traps on any access; where the
// platform offers no such page the block is a plain one. False when out of
// memory.
bool allocateBlock(size_t length, bool guarded, Block& out);

// Overwrites the block with the pattern and makes it unusable: a guarded
// block's pages become inaccessible, a plain block keeps its memory (see
// releaseBlock) so that later reads show the pattern.
void scribbleBlock(Block& block);

// Returns the memory to the system.
void releaseBlock(Block& block);

bool guardPagesAvailable();

}  // namespace testmodule
