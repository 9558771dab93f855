// The builder's buffer sink: an object is written byte for byte the same
// wherever it falls in a chunk (with room to spare or with exactly its own
// size left), a write that does not fit fails, and a sink rewound after a
// failure writes again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "builder/buffer_sink.h"
#include "descriptors/import_records.h"
#include "descriptors/map_objects.h"

namespace vornimp {
namespace {

template <size_t N>
void fill(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(std::strlen(text), N));
}

// Texts of every kind the sink tells apart: empty, ASCII, a field filled to
// its last byte without a terminator, Latin-1 after decoding (0xF3, ó) and
// beyond Latin-1 (0xB9 0xEA, ąę in Windows-1250).
struct Sample {
    AttributeRecord attributes[2]{};
    PointRecord points[2]{};
    TextRecord texts[1]{};
    KartexObjectRecord object{};

    Sample() {
        fill(object.code, "PTWP_A");
        std::memset(object.identifier, 'i', sizeof object.identifier);
        object.status = 1;
        fill(attributes[0].text1, "RODZAJ");
        fill(attributes[0].text2, "jezioro \xB9\xEA");
        std::memset(attributes[1].text1, 'x', sizeof attributes[1].text1);
        fill(attributes[1].text2, "\xF3");
        object.attributes = attributes;
        object.attributeCount = 2;
        for (int k = 0; k < 2; ++k) {
            points[k].x = 1.5 * k;
            points[k].y = -2.0 * k;
            points[k].kind = k;
        }
        object.points = points;
        object.pointCount = 2;
        // Near a chunk's end the last texts have less room than their
        // fields: an ASCII one there takes the sink's other way.
        fill(texts[0].text4, "Z\xF3\xB3w");
        fill(texts[0].displayed, "Jezioro Wielkie, 12");
        texts[0].referenceX = VORN_NO_REFERENCE;
        texts[0].referenceY = VORN_NO_REFERENCE;
        texts[0].noPadding = 1;
        object.texts = texts;
        object.textCount = 1;
    }
};

std::vector<unsigned char> written(const KartexObjectRecord& object, size_t capacity, size_t offset = 0) {
    std::vector<unsigned char> chunk(offset + capacity, 0xEE);
    BufferSink sink(chunk.data(), chunk.size());
    sink.rewind(0);
    for (size_t k = 0; k < offset; ++k) sink.b(0x11);
    KartexObjectJClass::write(sink, object);
    if (sink.failed()) return {};
    return std::vector<unsigned char>(chunk.begin() + static_cast<std::ptrdiff_t>(offset),
                                      chunk.begin() + static_cast<std::ptrdiff_t>(sink.used()));
}

TEST(BufferSink, AnObjectIsWrittenTheSameWithRoomToSpareOrExactlyItsOwn) {
    const Sample sample;
    const std::vector<unsigned char> reference = written(sample.object, 1 << 16);
    ASSERT_FALSE(reference.empty());
    // With exactly its size left, every text near the end has less room than
    // its whole field: the sink must still write the same bytes.
    for (size_t offset : {size_t{0}, size_t{1}, size_t{3}, size_t{1000}})
        EXPECT_EQ(written(sample.object, reference.size(), offset), reference) << "offset " << offset;
    for (size_t shortBy = 1; shortBy <= 3; ++shortBy)
        EXPECT_TRUE(written(sample.object, reference.size() - shortBy).empty()) << "short by " << shortBy;
}

TEST(BufferSink, ARewoundSinkWritesAgain) {
    const Sample sample;
    const std::vector<unsigned char> reference = written(sample.object, 1 << 16);
    ASSERT_FALSE(reference.empty());
    std::vector<unsigned char> chunk(reference.size() + reference.size() / 2);
    BufferSink sink(chunk.data(), chunk.size());
    KartexObjectJClass::write(sink, sample.object);
    ASSERT_FALSE(sink.failed());
    const size_t mark = sink.used();
    KartexObjectJClass::write(sink, sample.object);
    ASSERT_TRUE(sink.failed());
    sink.i(7);
    EXPECT_TRUE(sink.failed()) << "a failed sink took a write";
    // Back to the end of the first object, every byte after it is room again.
    sink.rewind(mark);
    EXPECT_EQ(sink.used(), mark);
    for (size_t k = mark; k < chunk.size(); ++k) sink.b(1);
    EXPECT_FALSE(sink.failed()) << "the rewound sink refused bytes that fit";
    EXPECT_EQ(sink.used(), chunk.size());
    sink.b(1);
    EXPECT_TRUE(sink.failed());
    sink.rewind(0);
    KartexObjectJClass::write(sink, sample.object);
    ASSERT_FALSE(sink.failed()) << "the rewound sink refused a write that fits";
    EXPECT_EQ(
        std::vector<unsigned char>(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(sink.used())),
        reference);
}

// A part of points travels by columns (every x and y, then every kind byte),
// the layout the Java reader copies in one bulk get. With one byte too few
// left it fails and writes nothing past its room.
TEST(BufferSink, PointsTravelByColumnsAndFailWithOneByteTooFew) {
    PointRecord points[3]{};
    for (int k = 0; k < 3; ++k) {
        points[k].x = 0.25 + k;
        points[k].y = -1.0 - k;
        points[k].z = 99.0;
        points[k].kind = 0x100 + k;
    }
    const size_t size = 4 + 3 * 17;
    std::vector<unsigned char> expected(size);
    const int32_t count = 3;
    std::memcpy(expected.data(), &count, 4);
    for (int k = 0; k < 3; ++k) {
        std::memcpy(&expected[4 + 16 * k], &points[k].x, 8);
        std::memcpy(&expected[4 + 16 * k + 8], &points[k].y, 8);
        expected[4 + 48 + k] = static_cast<unsigned char>(k);
    }
    for (size_t room : {size, size - 1}) {
        std::vector<unsigned char> chunk(size + 8, 0xEE);
        BufferSink sink(chunk.data(), room);
        sink.array(pointExt2DJClass, points, 3);
        if (room == size) {
            ASSERT_FALSE(sink.failed());
            EXPECT_EQ(
                std::vector<unsigned char>(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(size)),
                expected);
        } else {
            EXPECT_TRUE(sink.failed());
        }
        for (size_t k = room; k < chunk.size(); ++k)
            EXPECT_EQ(chunk[k], 0xEE) << "byte " << k << " of room " << room;
    }
}

}  // namespace
}  // namespace vornimp
