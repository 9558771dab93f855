/*
 * Finds the fewest bytes a record of each nested family can take, and writes arrays of points by
 * columns. The minimum comes from running the descriptor's own write on a zeroed record against a
 * sink that only counts, so it follows the write when that changes. The results become the
 * MinimumEncoded values that BufferSink::array multiplies by a nested count before it reads an
 * element.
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
    // Takes the place of the slot pointer BufferSink returns; the byte is counted here, so setByte
    // adds nothing.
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
    // Zeroed, so that a write which looks at a field to choose its course finds a defined value.
    std::memset(&record, 0, sizeof record);
    return measure<Descriptor>(record);
}

// The shortest of the eight variants.
size_t measureTexts() {
    size_t least = SIZE_MAX;
    // v runs through every combination of the three choices: v = 6 gives one point, a reference (6
    // % 4 = 2) and noPadding 0.
    for (int v = 0; v < kTextVariantCount; ++v) {
        TextRecord record;
        std::memset(&record, 0, sizeof record);
        record.pointCount = v < 4 ? 0 : 1;
        const bool referenced = v % 4 == 1 || v % 4 == 2;
        record.referenceY = referenced ? 0.0 : VORN_NO_REFERENCE;
        record.referenceX = referenced ? 0.0 : VORN_NO_REFERENCE;
        record.noPadding = v % 4 >= 2 ? 0 : 1;
        least = std::min(least, measure<TextJClass>(record));
    }
    return least;
}

// These constants stay above the MinimumEncoded definitions that copy them: a file's variables are
// initialized in order of definition, and a minimum of 0 would let every count pass.
const size_t kAttribute = measureZero<ZentoAttrDataJClass>();
const size_t kRelation = measureZero<RelDataJClass>();
const size_t kDocument = measureZero<ImpexpDocumentJClass>();
const size_t kPoint = measureZero<PointExt2DJClass>();
const size_t kEdge = measureZero<EdgeJClass>();
const size_t kHatch = measureZero<HatchJClass>();
const size_t kSymbol = measureZero<SymbolJClass>();
const size_t kText = measureTexts();
const size_t kVertex = measureZero<VertexJClass>();
const size_t kDescription = measureZero<DescriptionJClass>();

}  // namespace

void BufferSink::array(PointExt2DJClass&, const void* records, int32_t count) {
    if (count <= 0 || !records) {
        i(0);
        return;
    }
    // Two doubles and a byte a point, exactly what a point's own write puts.
    const size_t perPoint = 2 * 8 + 1;
    const size_t left = static_cast<size_t>(end_ - next_);
    // A count below 2^31 times 17 fits 64 bits.
    if (failed_ || left < 4 || static_cast<uint64_t>(count) * perPoint > left - 4) return fail();
    i(count);
    const size_t n = static_cast<size_t>(count);
    const unsigned char* in = static_cast<const unsigned char*>(records);
    unsigned char* xy = next_;
    // For n = 3 the pairs fill bytes 0 to 47 after the count and the kinds bytes 48 to 50.
    unsigned char* kinds = next_ + 16 * n;
    for (size_t k = 0; k < n; ++k, in += sizeof(PointRecord), xy += 16) {
        // Copied by memcpy because texts and single bytes written earlier can leave xy at an
        // address not aligned for a double.
        std::memcpy(xy, in + offsetof(PointRecord, x), 8);
        std::memcpy(xy + 8, in + offsetof(PointRecord, y), 8);
        int32_t kind;
        std::memcpy(&kind, in + offsetof(PointRecord, kind), 4);
        kinds[k] = static_cast<unsigned char>(kind & 0xFF);
    }
    next_ = kinds + n;
}

// clang-format off
template <> const size_t MinimumEncoded<ZentoAttrDataJClass>::bytes = kAttribute;
template <> const size_t MinimumEncoded<RelDataJClass>::bytes = kRelation;
template <> const size_t MinimumEncoded<ImpexpDocumentJClass>::bytes = kDocument;
template <> const size_t MinimumEncoded<PointExt2DJClass>::bytes = kPoint;
template <> const size_t MinimumEncoded<EdgeJClass>::bytes = kEdge;
template <> const size_t MinimumEncoded<HatchJClass>::bytes = kHatch;
template <> const size_t MinimumEncoded<SymbolJClass>::bytes = kSymbol;
template <> const size_t MinimumEncoded<TextJClass>::bytes = kText;
template <> const size_t MinimumEncoded<VertexJClass>::bytes = kVertex;
template <> const size_t MinimumEncoded<DescriptionJClass>::bytes = kDescription;
// clang-format on

}  // namespace vornimp
