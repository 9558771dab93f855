// The buffer sink: a conversion's constructor arguments written into a
// compact buffer for the Java builder (java/vornimp/internal/ObjectBuilder.java
// reads them back).
//
// The layout is the descriptor table's (descriptors/descriptor_table.h): an
// object is its BUILDER row's constructor arguments, in the order of the row's
// signature, each encoded by its type letter, and nothing else:
//
//   Z, B                  1 byte (a boolean 0 or 1)
//   I                     4 bytes, native order
//   J, D                  8 bytes, native order (a double bit for bit)
//   Ljava/lang/String;    a length (4 bytes), then the text: n > 0, n Latin-1
//                         bytes (every unit below 0x100); n < 0, -n UTF-16
//                         units; 0, the empty text
//   [L...;                its count (4 bytes), then that many objects of the
//                         row the write names, back to back; 0 for an empty
//                         part, which Java receives as null
//
// One array is laid out by columns instead: a part of points
// ([Lmox/graph/PointExt2D;, wherever it occurs) is its count n, then n pairs
// of doubles (x, y: the first two arguments of each point), then the n bytes
// of the third argument, so that the reader copies all doubles in one bulk
// get. It takes exactly as many bytes as n points back to back. The point's
// own write is not used for it: a changed point constructor changes
// BufferSink::array for points and the reader's points() too.
//
// Any other type has no encoding (the build refuses a BUILDER row that has
// one, cmake/CheckBuilderTable.cmake). Chunks hold whole objects back to back.
// Two departures, both of the map object's family:
// - A text object (an element of [Lvorn/common/impexp/kxv/Text;, the base
//   class, which is never constructed) starts with one byte more, its
//   variant's index (TextVariant, the VARIANT row's index), and is then the
//   arguments of that VARIANT row.
// - The map object's B (the flags of edges and hatches without points) sits
//   at its place in the signature, but its value is written after the arrays
//   that follow it (byteLater/setByte), so the buffer holds it in order while
//   the writes do not.
// Each BUILDER row's write is held against its signature by a unit test
// (tests/unit/descriptor_table_test.cpp), and the Java reader's constructor
// calls against the BUILDER rows by the build.
//
// Texts are decoded here, through the code page, exactly as the JNI sink's
// toJavaString decodes them. A write that does not fit, or a text the code
// page cannot decode, fails the sink: the caller rewinds to the start of the
// object and converts it another way (the JNI sink raises what it raises).
//
// A nested array's count comes from the module and may be absurd. Before any
// element is read the count is held against the room left: one that cannot
// fit even at the element's smallest encoding fails the sink at once, so the
// object goes the JNI path's way (which refuses such a count as the JVM does)
// and no record past the answer is read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bridge/cached_java_class.h"
#include "platform/codepage.h"
#include "text/format.h"

namespace vornimp {

class PointExt2DJClass;

// The fewest bytes one record of the descriptor's family takes in the buffer
// (texts empty, arrays empty, the shortest text variant), measured once by
// the family's own write (buffer_sink.cpp). A constant read, not a call: it
// is held against every nested count.
template <typename Descriptor>
struct MinimumEncoded {
    static const size_t bytes;
};

namespace detail {

// Counts what a write puts into the buffer at the least: every text empty,
// every nested array empty. Reads nothing but what chooses a text's variant.
class MeasureSink {
public:
    template <size_t N>
    void text(const char (&)[N]) {
        bytes += 4;
    }
    void array(CachedJavaClass&, const void*, int32_t) { bytes += 4; }
    void variant(int) { bytes += 1; }
    int byteLater() { return bytes += 1, 0; }
    void setByte(int, int8_t) {}
    bool intact() const { return true; }
    void d(const unsigned char*) { bytes += 8; }
    void i(int32_t) { bytes += 4; }
    void j(int64_t) { bytes += 8; }
    void z(bool) { bytes += 1; }
    void b(int8_t) { bytes += 1; }

    size_t bytes = 0;
};

template <typename Descriptor>
size_t measure(const typename Descriptor::Record& record) {
    MeasureSink sink;
    Descriptor::write(sink, record);
    return sink.bytes;
}

template <typename Descriptor>
size_t measureZero() {
    typename Descriptor::Record record;
    std::memset(&record, 0, sizeof record);
    return measure<Descriptor>(record);
}

}  // namespace detail

// Every family: its record with every text and every nested array empty,
// measured by its own write (instantiated where a count is held against it);
// a text: its shortest variant (buffer_sink.cpp).
template <typename Descriptor>
const size_t MinimumEncoded<Descriptor>::bytes = detail::measureZero<Descriptor>();
class TextJClass;
template <>
const size_t MinimumEncoded<TextJClass>::bytes;

class BufferSink {
public:
    BufferSink(unsigned char* begin, size_t capacity)
        : begin_(begin), next_(begin), end_(begin + capacity), limit_(begin + capacity) {}

    template <size_t N>
    void text(const char (&field)[N]) {
        // Bytes below 0x80 are the same characters in every code page the
        // library runs with: they travel as they are, Latin-1 for Java. With
        // room for the whole field, its bytes are copied while the terminator
        // is looked for (texts are short: one pass, no call).
        if (room(4 + N)) {
            unsigned char* out = next_ + 4;
            unsigned char any = 0;
            size_t n = 0;
            for (; n < N; ++n) {
                const unsigned char c = static_cast<unsigned char>(field[n]);
                if (c == 0) break;
                out[n] = c;
                any |= c;
            }
            if (any < 0x80) {
                const int32_t length = static_cast<int32_t>(n);
                std::memcpy(next_, &length, 4);
                next_ = out + n;
                return;
            }
            return decoded(field, n);
        }
        if (failed_) return;
        const size_t n = fieldLength(field, N);
        if (n == 0) {
            i(0);
            return;
        }
        unsigned char any = 0;
        for (size_t k = 0; k < n; ++k) any |= static_cast<unsigned char>(field[k]);
        if (any < 0x80) {
            if (!room(4 + n)) return fail();
            put(static_cast<int32_t>(n));
            std::memcpy(next_, field, n);
            next_ += n;
            return;
        }
        decoded(field, n);
    }

    template <typename Descriptor>
    void array(Descriptor&, const void* records, int32_t count) {
        using Record = typename Descriptor::Record;
        if (count <= 0 || !records) {
            i(0);
            return;
        }
        const size_t left = static_cast<size_t>(end_ - next_);
        // A count below 2^31 times a size below 2^32 fits 64 bits.
        if (failed_ || left < 4 ||
            static_cast<uint64_t>(count) * MinimumEncoded<Descriptor>::bytes > left - 4)
            return fail();
        i(count);
        for (int32_t k = 0; k < count && !failed_; ++k)
            Descriptor::write(*this, *static_cast<const Record*>(recordAt(records, k, sizeof(Record))));
    }

    // A part of points, by columns (see above): one check of room, the
    // doubles copied without a write of their own.
    void array(PointExt2DJClass&, const void* records, int32_t count);

    // A byte whose value is set later (setByte); null when it does not fit.
    unsigned char* byteLater() {
        unsigned char* slot = next_;
        b(0);
        return failed_ ? nullptr : slot;
    }
    void setByte(unsigned char* slot, int8_t value) {
        if (slot && !failed_) std::memcpy(slot, &value, 1);
    }
    bool intact() const { return !failed_; }

    void variant(int value) { b(static_cast<int8_t>(value)); }
    void d(const unsigned char* bytes) { putBytes(bytes, 8); }
    void i(int32_t value) { put(value); }
    void j(int64_t value) { put(value); }
    void z(bool value) { b(value ? 1 : 0); }
    void b(int8_t value) { put(value); }

    // Bytes another sink wrote (an object converted ahead), as they are.
    void copy(const unsigned char* bytes, size_t n) { putBytes(bytes, n); }

    bool failed() const { return failed_; }
    size_t used() const { return static_cast<size_t>(next_ - begin_); }
    unsigned char* begin() const { return begin_; }
    // Back to `mark` (a value of used()), and no longer failed.
    void rewind(size_t mark) {
        next_ = begin_ + mark;
        end_ = limit_;
        failed_ = false;
    }

private:
    // The `n` bytes of a field of width N, not all below 0x80, decoded.
    template <size_t N>
    void decoded(const char (&field)[N], size_t n) {
        // A byte never decodes to more than one unit, so N units are room
        // enough; more would be a code page this sink does not know.
        const size_t m = platform::decodedLength(field, n);
        if (m == 0 || m > N || !room(4 + 2 * m)) return fail();
        char16_t units[N];
        const size_t written = platform::decode(field, n, units, m);
        if (written == 0) return fail();
        char16_t high = 0;
        for (size_t k = 0; k < written; ++k) high |= units[k];
        if (high < 0x100) {
            put(static_cast<int32_t>(written));
            for (size_t k = 0; k < written; ++k) next_[k] = static_cast<unsigned char>(units[k]);
            next_ += written;
            return;
        }
        put(-static_cast<int32_t>(written));
        std::memcpy(next_, units, 2 * written);
        next_ += 2 * written;
    }

    // Once failed, no room is left: every later write fails on the one check
    // of room it makes anyway.
    bool room(size_t n) const { return static_cast<size_t>(end_ - next_) >= n; }
    void fail() {
        failed_ = true;
        end_ = next_;
    }

    template <typename T>
    void put(T value) {
        putBytes(&value, sizeof value);
    }

    void putBytes(const void* bytes, size_t n) {
        if (!room(n)) return fail();
        std::memcpy(next_, bytes, n);
        next_ += n;
    }

    unsigned char* begin_;
    unsigned char* next_;
    unsigned char* end_;    // next_ once failed
    unsigned char* limit_;  // the capacity's end
    bool failed_ = false;
};

}  // namespace vornimp
