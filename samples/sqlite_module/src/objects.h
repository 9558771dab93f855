// Map objects read from the database, ready to be handed out as a
// KartexObjectRecord with its parts.
#pragma once
#include <vornimp/module_abi.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "database.h"

namespace samplemodule {

// The header row of one object.
struct ObjectRow {
    int64_t id = 0;
    std::string code;        // UTF-8
    std::string identifier;  // UTF-8
    int32_t status = 1;
    bool fails = false;    // its fetch fails on purpose
    std::string failText;  // UTF-8
};

// The parts of one object laid out as they are handed out: every part array
// in the order of the record's pairs (an empty one takes no room, so the
// first non-empty array starts the block), then the point arrays of edges,
// hatches and texts. Pointers inside are kept as offsets until hand-out.
struct ObjectImage {
    ObjectRow row;
    std::vector<unsigned char> bytes;
    struct Pair {
        uint32_t offset = 0;
        int32_t count = 0;
    } pairs[8];
    std::vector<uint32_t> relocations;  // positions of pointer fields in `bytes`

    // What the parts add to the statistics of a map query.
    int64_t attributeCount = 0, pointCount = 0, edgeCount = 0, hatchCount = 0, symbolCount = 0, textCount = 0;
};

// A zeroed record with its size word set.
template <class R>
R blankRecord() {
    R r;
    std::memset(&r, 0, sizeof r);
    r.size = sizeof r;
    return r;
}

// Empties the eight part pairs of a record.
void clearParts(KartexObjectRecord& record);

// Reads the objects with these ids, in this order, with all their parts.
// Ids not in the database are skipped.
std::vector<ObjectImage> loadObjects(Database& db, const std::vector<int64_t>& ids);

// Hands one object's parts out on `record`: status 1 and the eight pairs, all
// in one block (kind 6). False when memory runs out (record left empty).
bool handOutObject(const ObjectImage& image, KartexObjectRecord& record, int32_t owner);

// Takes back what handOutObject hung on `record`; false on a misuse.
bool takeBackObject(KartexObjectRecord& record);

// One block with an array of `images.size()` records and all their parts, for
// the map object query. Null when memory runs out or there is nothing to hand out.
KartexObjectRecord* handOutAnswer(const std::vector<std::shared_ptr<const ObjectImage>>& images,
                                  int32_t owner);

}  // namespace samplemodule
