/*
 * Holds the parts of the buffer sink that differ from its generic templates: points are written by
 * columns instead of through their own write, and the smallest encoding of a text is the least
 * over its variants, which bounds the counts of nested text arrays.
 */
#include "builder/buffer_sink.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "descriptors/import_records.h"
#include "descriptors/map_objects.h"
#include "descriptors/registry.h"

namespace vornimp {
namespace {

// The shortest of the eight variants.
size_t measureTexts() {
    size_t least = SIZE_MAX;
    for (const TextVariantFlags& variant : kTextVariantFlags) {
        TextRecord record;
        std::memset(&record, 0, sizeof record);
        // One point is enough to select a curved variant: the measuring sink adds 4 bytes for an
        // array and reads no element.
        record.pointCount = variant.curved ? 1 : 0;
        record.referenceY = variant.referenced ? 0.0 : VORN_NO_REFERENCE;
        record.referenceX = variant.referenced ? 0.0 : VORN_NO_REFERENCE;
        record.noPadding = variant.padded ? 0 : 1;
        least = std::min(least, detail::measure<TextJClass>(record));
    }
    return least;
}

}  // namespace

void BufferSink::array(PointExt2DJClass&, const void* records, int32_t count) {
    if (count <= 0 || !records) {
        i(0);
        return;
    }
    // Two doubles and a byte a point, exactly what a point's own write puts.
    const size_t perPoint = 2 * 8 + 1;
    // Room is checked once for the whole part, before any record is read: 3 points need 4 + 3 * 17
    // = 55 bytes.
    const size_t left = static_cast<size_t>(end_ - next_);
    // A count below 2^31 times 17 fits 64 bits.
    if (failed_ || left < 4 || static_cast<uint64_t>(count) * perPoint > left - 4) return fail();
    i(count);
    const size_t n = static_cast<size_t>(count);
    const unsigned char* in = static_cast<const unsigned char*>(records);
    unsigned char* xy = next_;
    // The third column starts behind all the pairs: for 3 points at byte 48 after the count,
    // ending at 51.
    unsigned char* kinds = next_ + 16 * n;
    for (size_t k = 0; k < n; ++k, in += sizeof(PointRecord), xy += 16) {
        std::memcpy(xy, in + offsetof(PointRecord, x), 8);
        std::memcpy(xy + 8, in + offsetof(PointRecord, y), 8);
        int32_t kind;
        std::memcpy(&kind, in + offsetof(PointRecord, kind), 4);
        kinds[k] = static_cast<unsigned char>(kind & 0xFF);
    }
    next_ = kinds + n;
}

template <>
const size_t MinimumEncoded<TextJClass>::bytes = measureTexts();

}  // namespace vornimp
