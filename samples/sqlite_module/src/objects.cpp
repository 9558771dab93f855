/*
 * Turns database rows into map objects the caller can read through plain pointers. loadObjects
 * gathers the rows of each requested object in a Parts, then buildImage flattens that into one
 * byte image whose pointer fields hold offsets. handOutObject and handOutAnswer copy images into
 * an allocated block and relocate the copy, so an image itself stays unchanged and can be handed
 * out again. takeBackObject relies on the layout buildImage makes: the first non-empty array lies
 * at the very start of the block.
 */
#include "objects.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "blocks.h"
#include "native_text.h"

namespace samplemodule {
namespace {

// Stands in both reference coordinates of a text that lacks one or both of them in the database.
constexpr double kNoReference = VORN_NO_REFERENCE;

// The eight (pointer, count) pairs of a KartexObjectRecord follow one another.
constexpr std::size_t kPairStride = sizeof(void*) + sizeof(int32_t);
// setPair and pairPointer reach a pair by arithmetic alone, so the pairs must lie without gaps.
// With 8-byte pointers the stride is 12 and `texts` must start 84 bytes after `attributes`;
// otherwise the build stops here.
static_assert(offsetof(KartexObjectRecord, texts) ==
              offsetof(KartexObjectRecord, attributes) + 7 * kPairStride);

// Writes pair `index`, counted from `attributes` as 0 to `texts` as 7; the index is not checked.
// The bytes are copied because a pointer at a stride of 12 is not always aligned.
void setPair(KartexObjectRecord& record, int index, void* pointer, int32_t count) {
    auto* at = reinterpret_cast<unsigned char*>(&record) + offsetof(KartexObjectRecord, attributes) +
               static_cast<std::size_t>(index) * kPairStride;
    std::memcpy(at, &pointer, sizeof pointer);
    std::memcpy(at + sizeof pointer, &count, sizeof count);
}

// The reading counterpart of setPair, with the same index range and the same bytewise copy.
void* pairPointer(const KartexObjectRecord& record, int index) {
    const auto* at = reinterpret_cast<const unsigned char*>(&record) +
                     offsetof(KartexObjectRecord, attributes) + static_cast<std::size_t>(index) * kPairStride;
    void* pointer;
    std::memcpy(&pointer, at, sizeof pointer);
    return pointer;
}

// Everything read for one object, as native records.
struct Parts {
    // Set only when the object row itself is found; loadObjects leaves out entries where it stayed
    // false.
    bool present = false;
    ObjectRow row;
    std::vector<AttributeRecord> attributes;
    std::vector<PointRecord> points;
    std::vector<RelationRecord> relations;
    std::vector<DocumentRecord> documents;
    std::vector<EdgeRecord> edges;
    std::vector<HatchRecord> hatches;
    std::vector<SymbolRecord> symbols;
    std::vector<TextRecord> texts;
    // Sequence numbers of edges, hatches and texts (ascending) and their points.
    std::vector<int64_t> edgeSeq, hatchSeq, textSeq;
    // Parallel to the parts and their sequence numbers: edgePoints[i] belongs to edges[i] and
    // edgeSeq[i], and likewise for hatches and texts.
    std::vector<std::vector<PointRecord>> edgePoints, hatchPoints, textPoints;
};

// The point list of the part with sequence number `seq`, or null.
std::vector<PointRecord>* pointsOf(std::vector<int64_t>& seqs, std::vector<std::vector<PointRecord>>& lists,
                                   int64_t seq) {
    // The binary search needs ascending numbers, which the ORDER BY of the part queries provides.
    // With {1, 3, 4}, looking for 3 gives index 1, while looking for 2 also lands on the 3 and
    // yields null.
    auto it = std::lower_bound(seqs.begin(), seqs.end(), seq);
    if (it == seqs.end() || *it != seq) return nullptr;
    return &lists[static_cast<std::size_t>(it - seqs.begin())];
}

// Copies the records as raw bytes and returns where they begin. An offset is returned because a
// later append may move the buffer, which would leave an address dangling.
template <class R>
uint32_t append(std::vector<unsigned char>& bytes, const std::vector<R>& records) {
    const auto offset = static_cast<uint32_t>(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(records.data());
    bytes.insert(bytes.end(), p, p + records.size() * sizeof(R));
    return offset;
}

// Appends each part's point list and points the part's `points` field at it.
template <class R>
void appendPointLists(ObjectImage& image, uint32_t partsOffset, std::vector<R>& parts,
                      const std::vector<std::vector<PointRecord>>& lists) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto& list = lists[i];
        // An empty list keeps its null pointer and gets no relocation entry; with one, relocate
        // would turn the null into the address of the block.
        if (list.empty()) continue;
        // Position of this part's `points` field within the image: the start of the array, i whole
        // records, then the field's place in the record.
        const uint32_t at = partsOffset + static_cast<uint32_t>(i * sizeof(R) + offsetof(R, points));
        const auto pointsOffset = static_cast<uintptr_t>(append(image.bytes, list));
        // The buffer's address is taken only now, since the append above may have moved it.
        std::memcpy(image.bytes.data() + at, &pointsOffset, sizeof pointsOffset);
        image.relocations.push_back(at);
    }
}

// The point lists' counts go into the parts before the parts are copied.
template <class R>
void setPointCounts(std::vector<R>& parts, const std::vector<std::vector<PointRecord>>& lists) {
    for (std::size_t i = 0; i < parts.size(); ++i)
        parts[i].pointCount = static_cast<int32_t>(lists[i].size());
}

// The order matters: counts are set first because the arrays are copied bytewise, the eight arrays
// follow in pair order, and the point lists come last because they patch pointers in arrays
// already copied. The row is moved out, so `p` is used up afterwards.
ObjectImage buildImage(Parts& p) {
    ObjectImage image;
    image.row = std::move(p.row);
    setPointCounts(p.edges, p.edgePoints);
    setPointCounts(p.hatches, p.hatchPoints);
    setPointCounts(p.texts, p.textPoints);

    auto pair = [&](int index, const auto& records) {
        // An empty array keeps count 0, and that count is what marks it as absent. Its offset 0
        // says nothing, as the first non-empty array has offset 0 too.
        if (records.empty()) return;
        image.pairs[index] = {append(image.bytes, records), static_cast<int32_t>(records.size())};
    };
    pair(0, p.attributes);
    pair(1, p.points);
    pair(2, p.relations);
    pair(3, p.documents);
    pair(4, p.edges);
    pair(5, p.hatches);
    pair(6, p.symbols);
    pair(7, p.texts);
    appendPointLists(image, image.pairs[4].offset, p.edges, p.edgePoints);
    appendPointLists(image, image.pairs[5].offset, p.hatches, p.hatchPoints);
    appendPointLists(image, image.pairs[7].offset, p.texts, p.textPoints);

    image.attributeCount = static_cast<int64_t>(p.attributes.size());
    image.pointCount = static_cast<int64_t>(p.points.size());
    // The points of edges, hatches and texts add to the object's own. An object with 1 point and a
    // hatch of 5 counts 6.
    for (auto* lists : {&p.edgePoints, &p.hatchPoints, &p.textPoints})
        for (const auto& list : *lists) image.pointCount += static_cast<int64_t>(list.size());
    image.edgeCount = static_cast<int64_t>(p.edges.size());
    image.hatchCount = static_cast<int64_t>(p.hatches.size());
    image.symbolCount = static_cast<int64_t>(p.symbols.size());
    image.textCount = static_cast<int64_t>(p.texts.size());
    return image;
}

// Rewrites the offsets kept in pointer fields into addresses inside `base`.
void relocate(unsigned char* block, const std::vector<uint32_t>& relocations, const unsigned char* base) {
    for (uint32_t at : relocations) {
        uintptr_t value;
        std::memcpy(&value, block + at, sizeof value);
        // With the block at 0x1000, a stored offset of 0x60 becomes 0x1060. This may run only once
        // on a fresh copy, since a second pass would add the base again.
        value += reinterpret_cast<uintptr_t>(base);
        std::memcpy(block + at, &value, sizeof value);
    }
}

// Keeps a read transaction (and our writes to the temporary selection) together.
class ReadTransaction {
public:
    // SQLite does not nest BEGIN, so the connection must not be in a transaction already. Within
    // it the queries of loadObjects see one state of the database, even if another connection
    // commits in between.
    explicit ReadTransaction(Database& db) : db_(db) { db_.exec("BEGIN"); }
    ~ReadTransaction() {
        // An exception leaving a destructor would end the program, so a failing COMMIT or ROLLBACK
        // is swallowed.
        try {
            db_.exec(done_ ? "COMMIT" : "ROLLBACK");
        } catch (...) {}
    }
    // Only notes the outcome; the COMMIT itself runs when the object goes out of scope. Leaving
    // early through an exception therefore rolls back.
    void commit() { done_ = true; }

private:
    Database& db_;
    bool done_ = false;
};

}  // namespace

// Writes the ids with their positions into temp.selection and joins each part table to it, so one
// query per table serves all objects. The position, always column 0, is the index into `all`.
std::vector<ObjectImage> loadObjects(Database& db, const std::vector<int64_t>& ids) {
    std::vector<Parts> all(ids.size());
    ReadTransaction transaction(db);
    // The selection outlives a committed call, so the rows of the previous one have to go first.
    db.query("DELETE FROM temp.selection").run();
    for (std::size_t i = 0; i < ids.size(); ++i)
        db.query("INSERT INTO temp.selection (pos, id) VALUES (?1, ?2)")
            .bind(1, static_cast<int64_t>(i))
            .bind(2, ids[i])
            .run();

    auto at = [&](const Query& q) -> Parts& { return all[static_cast<std::size_t>(q.int64(0))]; };
    {
        auto q = db.query(
            "SELECT s.pos, o.id, o.code, o.identifier, o.status, o.fail_text FROM temp.selection s "
            "JOIN object o ON o.id = s.id ORDER BY s.pos");
        while (q.next()) {
            Parts& p = at(q);
            p.present = true;
            p.row.id = q.int64(1);
            p.row.code = q.text(2);
            p.row.identifier = q.text(3);
            p.row.status = q.int32(4);
            // A fail_text that is not null marks the object as failing, even when the text is
            // empty.
            p.row.fails = !q.isNull(5);
            p.row.failText = q.text(5);
        }
    }
    {
        auto q = db.query(
            "SELECT s.pos, a.name, a.value FROM temp.selection s JOIN attribute a ON a.object_id = s.id "
            "ORDER BY s.pos, a.seq");
        while (q.next()) {
            auto r = blankRecord<AttributeRecord>();
            setField(r.text1, q.text(1));
            setField(r.text2, q.text(2));
            at(q).attributes.push_back(r);
        }
    }
    {
        auto q = db.query(
            "SELECT s.pos, r.text1, r.code, r.identifier FROM temp.selection s "
            "JOIN relation r ON r.object_id = s.id ORDER BY s.pos, r.seq");
        while (q.next()) {
            auto r = blankRecord<RelationRecord>();
            // The related object's code and identifier travel in text2 and text3.
            setField(r.text1, q.text(1));
            setField(r.text2, q.text(2));
            setField(r.text3, q.text(3));
            at(q).relations.push_back(r);
        }
    }
    {
        auto q = db.query(
            "SELECT s.pos, d.text1, d.text2, d.text3, d.text4, d.text5 FROM temp.selection s "
            "JOIN document d ON d.object_id = s.id ORDER BY s.pos, d.seq");
        while (q.next()) {
            auto r = blankRecord<DocumentRecord>();
            setField(r.text1, q.text(1));
            setField(r.text2, q.text(2));
            setField(r.text3, q.text(3));
            setField(r.text4, q.text(4));
            setField(r.text5, q.text(5));
            at(q).documents.push_back(r);
        }
    }
    {
        auto q = db.query(
            "SELECT s.pos, e.seq, e.text1, e.number2, e.number3, e.text4, e.number5, e.value6, e.value7, "
            "e.flag8 FROM temp.selection s JOIN edge e ON e.object_id = s.id ORDER BY s.pos, e.seq");
        while (q.next()) {
            auto r = blankRecord<EdgeRecord>();
            setField(r.text1, q.text(2));
            r.number2 = q.int32(3);
            r.number3 = q.int32(4);
            setField(r.text4, q.text(5));
            r.number5 = q.int32(6);
            r.value6 = q.real(7);
            r.value7 = q.real(8);
            r.flag8 = q.int32(9) != 0 ? 1 : 0;
            Parts& p = at(q);
            p.edges.push_back(r);
            p.edgeSeq.push_back(q.int64(1));
            // Added even for an edge that turns out to have no points; otherwise the lists would
            // no longer match the edges by index.
            p.edgePoints.emplace_back();
        }
    }
    {
        auto q = db.query(
            "SELECT s.pos, h.seq, h.text1, h.number2, h.number3, h.text4, h.value5, h.value6, h.value7 "
            "FROM temp.selection s JOIN hatch h ON h.object_id = s.id ORDER BY s.pos, h.seq");
        while (q.next()) {
            auto r = blankRecord<HatchRecord>();
            setField(r.text1, q.text(2));
            r.number2 = q.int32(3);
            r.number3 = q.int32(4);
            setField(r.text4, q.text(5));
            r.value5 = q.real(6);
            r.value6 = q.real(7);
            r.value7 = q.real(8);
            Parts& p = at(q);
            p.hatches.push_back(r);
            p.hatchSeq.push_back(q.int64(1));
            p.hatchPoints.emplace_back();
        }
    }
    {
        auto q = db.query(
            "SELECT s.pos, y.text1, y.number2, y.number3, y.text4, y.value5, y.value6, y.value7, y.value8, "
            "y.value9 FROM temp.selection s JOIN symbol y ON y.object_id = s.id ORDER BY s.pos, y.seq");
        while (q.next()) {
            auto r = blankRecord<SymbolRecord>();
            setField(r.text1, q.text(1));
            r.number2 = q.int32(2);
            r.number3 = q.int32(3);
            setField(r.text4, q.text(4));
            r.value5 = q.real(5);
            r.value6 = q.real(6);
            r.value7 = q.real(7);
            r.value8 = q.real(8);
            r.value9 = q.real(9);
            at(q).symbols.push_back(r);
        }
    }
    {
        auto q = db.query(
            "SELECT s.pos, t.seq, t.text1, t.number2, t.number3, t.text4, t.displayed, t.number6, t.value7, "
            "t.anchor_x, t.anchor_y, t.after_anchor, t.reference_x, t.reference_y, t.padding "
            "FROM temp.selection s JOIN text t ON t.object_id = s.id ORDER BY s.pos, t.seq");
        while (q.next()) {
            auto r = blankRecord<TextRecord>();
            setField(r.text1, q.text(2));
            r.number2 = q.int32(3);
            r.number3 = q.int32(4);
            setField(r.text4, q.text(5));
            setField(r.displayed, q.text(6));
            r.number6 = q.int32(7);
            r.value7 = q.real(8);
            r.anchorX = q.real(9);
            r.anchorY = q.real(10);
            r.afterAnchor = q.real(11);
            // A reference counts only with both coordinates: if x is 5 and y is null, both fields
            // get kNoReference.
            const bool referenced = !q.isNull(12) && !q.isNull(13);
            r.referenceX = referenced ? q.real(12) : kNoReference;
            r.referenceY = referenced ? q.real(13) : kNoReference;
            // A null padding sets noPadding to 1, which keeps it apart from a stored padding of 0,
            // where noPadding is 0.
            r.noPadding = q.isNull(14) ? 1 : 0;
            r.padding = q.isNull(14) ? 0 : q.int32(14);
            Parts& p = at(q);
            p.texts.push_back(r);
            p.textSeq.push_back(q.int64(1));
            p.textPoints.emplace_back();
        }
    }
    {
        // Runs after the edge, hatch and text queries, because pointsOf looks up the sequence
        // numbers they collected. Ordering by p.seq last keeps the points of each list in drawing
        // order of their numbers.
        auto q = db.query(
            "SELECT s.pos, p.part, p.part_seq, p.x, p.y, p.z, p.kind FROM temp.selection s "
            "JOIN point p ON p.object_id = s.id ORDER BY s.pos, p.part, p.part_seq, p.seq");
        while (q.next()) {
            auto r = blankRecord<PointRecord>();
            r.x = q.real(3);
            r.y = q.real(4);
            r.z = q.real(5);
            r.kind = q.int32(6);
            Parts& p = at(q);
            const std::string_view part = q.text(1);
            std::vector<PointRecord>* list = nullptr;
            if (part == "object")
                list = &p.points;
            else if (part == "edge")
                list = pointsOf(p.edgeSeq, p.edgePoints, q.int64(2));
            else if (part == "hatch")
                list = pointsOf(p.hatchSeq, p.hatchPoints, q.int64(2));
            else if (part == "text")
                list = pointsOf(p.textSeq, p.textPoints, q.int64(2));
            // A point whose part name is none of the four, or whose part_seq matches no part, is
            // left out.
            if (list) list->push_back(r);
        }
    }
    transaction.commit();

    std::vector<ObjectImage> images;
    images.reserve(all.size());
    // The result can be shorter than `ids`, so match images to ids by row.id and not by index.
    for (Parts& p : all)
        if (p.present) images.push_back(buildImage(p));
    return images;
}

void clearParts(KartexObjectRecord& record) {
    for (int i = 0; i < 8; ++i) setPair(record, i, nullptr, 0);
}

bool handOutObject(const ObjectImage& image, KartexObjectRecord& record, int32_t owner) {
    // The record may arrive with arbitrary bytes. Emptying it first means a failed allocation, or
    // an object without parts, leaves null pairs behind.
    clearParts(record);
    record.status = 1;
    if (image.bytes.empty()) return true;
    auto* block = static_cast<unsigned char*>(
        allocateBlock(image.bytes.size(), commandBlock(VORN_CMD_FETCH_OBJECT), owner));
    if (!block) return false;
    std::memcpy(block, image.bytes.data(), image.bytes.size());
    relocate(block, image.relocations, block);
    for (int i = 0; i < 8; ++i)
        if (image.pairs[i].count > 0) setPair(record, i, block + image.pairs[i].offset, image.pairs[i].count);
    return true;
}

bool takeBackObject(KartexObjectRecord& record) {
    // The first part array of an object starts its block.
    for (int i = 0; i < 8; ++i) {
        if (void* pointer = pairPointer(record, i)) {
            // When the release is refused the pairs stay as they were.
            if (!releaseBlock(pointer, commandBlock(VORN_CMD_FETCH_OBJECT))) return false;
            break;
        }
    }
    clearParts(record);
    return true;
}

KartexObjectRecord* handOutAnswer(const std::vector<std::shared_ptr<const ObjectImage>>& images,
                                  int32_t owner) {
    if (images.empty()) return nullptr;
    // The block holds all records first, then the part bytes of each image in the same order. For
    // two images of 300 and 200 bytes, the parts begin after two records, and the second image's
    // 300 bytes further on.
    std::size_t total = images.size() * sizeof(KartexObjectRecord);
    for (const auto& image : images) total += image->bytes.size();
    auto* block = static_cast<unsigned char*>(allocateBlock(total, BlockKind::MapAnswer, owner));
    if (!block) return nullptr;
    auto* records = reinterpret_cast<KartexObjectRecord*>(block);
    std::size_t at = images.size() * sizeof(KartexObjectRecord);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const ObjectImage& image = *images[i];
        KartexObjectRecord& r = records[i];
        r.size = sizeof(KartexObjectRecord);
        setField(r.code, image.row.code);
        setField(r.identifier, image.row.identifier);
        r.status = image.row.status;
        unsigned char* parts = block + at;
        std::memcpy(parts, image.bytes.data(), image.bytes.size());
        // Offsets count from the start of their own image, so each copy is relocated against its
        // own `parts` address and not against the block.
        relocate(parts, image.relocations, parts);
        for (int k = 0; k < 8; ++k)
            if (image.pairs[k].count > 0) setPair(r, k, parts + image.pairs[k].offset, image.pairs[k].count);
        at += image.bytes.size();
    }
    return records;
}

}  // namespace samplemodule
