// The buffer sink's chunks: a small pool shared by every thread, taken for
// one conversion and given back at its end. Native memory stays the same for
// any number of threads that ever converted (at most kMaxChunks chunks) and
// any answer size; nothing is tied to a thread, so nothing registers a
// thread-exit destructor that would keep the library mapped after unload.
//
// Taking never waits: when every chunk is in use (more conversions at once
// than chunks, or a server constructor that converts again on the same
// thread while its caller holds one) there is none, and the caller builds
// through JNI.
#pragma once
#include <cstddef>

namespace vornimp::builder {

inline constexpr size_t kChunkBytes = size_t{256} << 10;
inline constexpr int kMaxChunks = 16;

// A free chunk of kChunkBytes, or null when none is free or memory is short.
// The most chunks out at once is the counter kChunkPoolPeak.
unsigned char* takeChunk();
// Gives back a chunk takeChunk handed out.
void giveBackChunk(unsigned char* chunk);
// Frees every chunk; no chunk may be in use (library unload).
void freeChunks();
// How many chunks are allocated (for tests of the bound).
int chunksAllocated();

// A chunk for the scope of a conversion.
class ChunkLease {
public:
    ChunkLease() : bytes_(takeChunk()) {}
    ~ChunkLease() {
        if (bytes_) giveBackChunk(bytes_);
    }
    ChunkLease(const ChunkLease&) = delete;
    ChunkLease& operator=(const ChunkLease&) = delete;
    explicit operator bool() const { return bytes_ != nullptr; }
    unsigned char* bytes() const { return bytes_; }

private:
    unsigned char* bytes_;
};

}  // namespace vornimp::builder
