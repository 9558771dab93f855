/*
 * Builds test answers as position-independent blocks and turns them into linked native memory. A
 * block holds the bytes of one element and a repeat count; fixups say which block a pointer slot
 * must aim at, and numberings say which text fields get a number per copy. Block 0 is the root,
 * standing for the caller's own record. The builders copy native records into this form and
 * parseWire reads it from bytes. materialize then allocates the other blocks, links them and fills
 * the answer area of the record. It checks no bounds itself, so an answer from parseWire must pass
 * validateAnswer first.
 */
#include "answer.h"

#include <vornimp/module_abi.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace testmodule {

namespace {

constexpr size_t kPointer = sizeof(void*);

// ---- Record layouts with pointers ------------------------------------------

enum class Type {
    // A record without pointers; its size comes from the caller, not from layoutOf.
    Flat,
    Point,
    Attribute,
    Relation,
    Document,
    Edge,
    Hatch,
    Symbol,
    Text,
    Kartex,
    AttributeDefinition,
    RelationDefinition,
    CodeConfiguration,
    CodeDefinition
};

// Byte offsets, within one record, of a pointer and of the 32-bit count that goes with it. `child`
// is the layout of the records the pointer leads to.
struct Pair {
    size_t pointer;
    size_t count;
    Type child;
};

// What deepCopy must know about a record: the step from one to the next, and which fields lead to
// further records.
struct Layout {
    size_t size;
    std::vector<Pair> pairs;
};

// flatSize matters for Flat alone. Each pointer field of a record must be listed here: deepCopy
// copies the raw bytes and clears just the listed pointers, so an unlisted one would keep the
// source's address. Children can have pairs of their own, as in Kartex to Edge to Point.
Layout layoutOf(Type type, size_t flatSize = 0) {
    switch (type) {
        case Type::Flat:
            return {flatSize, {}};
        case Type::Point:
            return {sizeof(PointRecord), {}};
        case Type::Attribute:
            return {sizeof(AttributeRecord), {}};
        case Type::Relation:
            return {sizeof(RelationRecord), {}};
        case Type::Document:
            return {sizeof(DocumentRecord), {}};
        case Type::Symbol:
            return {sizeof(SymbolRecord), {}};
        case Type::AttributeDefinition:
            return {sizeof(AttributeDefinitionRecord), {}};
        case Type::RelationDefinition:
            return {sizeof(RelationDefinitionRecord), {}};
        case Type::CodeConfiguration:
            return {sizeof(CodeConfigurationRecord), {}};
        case Type::Edge:
            return {sizeof(EdgeRecord),
                    {{offsetof(EdgeRecord, points), offsetof(EdgeRecord, pointCount), Type::Point}}};
        case Type::Hatch:
            return {sizeof(HatchRecord),
                    {{offsetof(HatchRecord, points), offsetof(HatchRecord, pointCount), Type::Point}}};
        case Type::Text:
            return {sizeof(TextRecord),
                    {{offsetof(TextRecord, points), offsetof(TextRecord, pointCount), Type::Point}}};
        case Type::Kartex:
            return {
                sizeof(KartexObjectRecord),
                {{offsetof(KartexObjectRecord, attributes), offsetof(KartexObjectRecord, attributeCount),
                  Type::Attribute},
                 {offsetof(KartexObjectRecord, points), offsetof(KartexObjectRecord, pointCount),
                  Type::Point},
                 {offsetof(KartexObjectRecord, relations), offsetof(KartexObjectRecord, relationCount),
                  Type::Relation},
                 {offsetof(KartexObjectRecord, documents), offsetof(KartexObjectRecord, documentCount),
                  Type::Document},
                 {offsetof(KartexObjectRecord, edges), offsetof(KartexObjectRecord, edgeCount), Type::Edge},
                 {offsetof(KartexObjectRecord, hatches), offsetof(KartexObjectRecord, hatchCount),
                  Type::Hatch},
                 {offsetof(KartexObjectRecord, symbols), offsetof(KartexObjectRecord, symbolCount),
                  Type::Symbol},
                 {offsetof(KartexObjectRecord, texts), offsetof(KartexObjectRecord, textCount), Type::Text}}};
        case Type::CodeDefinition:
            return {sizeof(CodeDefinitionRecord),
                    {{offsetof(CodeDefinitionRecord, attributes),
                      offsetof(CodeDefinitionRecord, attributeCount), Type::AttributeDefinition},
                     {offsetof(CodeDefinitionRecord, relations),
                      offsetof(CodeDefinitionRecord, relationCount), Type::RelationDefinition},
                     {offsetof(CodeDefinitionRecord, configurations),
                      offsetof(CodeDefinitionRecord, configurationCount), Type::CodeConfiguration}}};
    }
    // A value outside the enum is treated as a flat record.
    return {flatSize, {}};
}

// Used together with flatSizeOf. The two types with pairs get their size from layoutOf; the others
// become Flat and depend on flatSizeOf.
Type typeOf(ItemType item) {
    switch (item) {
        case ItemType::KartexObject:
            return Type::Kartex;
        case ItemType::CodeDefinition:
            return Type::CodeDefinition;
        default:
            return Type::Flat;
    }
}

size_t flatSizeOf(ItemType item) {
    switch (item) {
        case ItemType::Configuration:
            return sizeof(ConfigurationRecord);
        case ItemType::CodeInfo:
            return sizeof(CodeInfoRecord);
        case ItemType::CodeInfoExt:
            return sizeof(CodeInfoExtRecord);
        case ItemType::ObjectStatus:
            return sizeof(ObjectStatusRecord);
        case ItemType::KartexObject:
            return sizeof(KartexObjectRecord);
        case ItemType::CodeDefinition:
            return sizeof(CodeDefinitionRecord);
        // A size of 0 makes deepCopy produce an empty block, whatever the count.
        case ItemType::None:
            return 0;
    }
    return 0;
}

// These helpers use memcpy instead of a cast because the bytes need not be aligned for the type,
// and a cast would also break the aliasing rules.
void* readPointer(const unsigned char* at) {
    void* p;
    std::memcpy(&p, at, kPointer);
    return p;
}
int32_t readInt(const unsigned char* at) {
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}
void writeInt(unsigned char* at, int32_t v) { std::memcpy(at, &v, 4); }
void writePointer(unsigned char* at, const void* p) { std::memcpy(at, &p, kPointer); }

// Copies `count` records of `type` from `items` into a new block and, for
// every pair they hold, the records the pair points to. Returns the block's
// index. Null pointers stay null (no fixup); counts are copied as they are.
int32_t deepCopy(Answer& answer, Type type, size_t flatSize, const void* items, int64_t count,
                 int64_t repeat = 1) {
    // The block's index is fixed before any child is copied, so a parent comes before its
    // children. Children are copied with a repeat of 1, so the copies of a repeated record have a
    // single set of child records among them.
    const Layout layout = layoutOf(type, flatSize);
    const auto* src = static_cast<const unsigned char*>(items);
    const int32_t index = static_cast<int32_t>(answer.blocks.size());
    answer.blocks.emplace_back();
    {
        // The reference lives in its own scope because the recursion below appends to
        // answer.blocks, which can move the blocks and leave it dangling. Later code goes through
        // the index.
        BlockSpec& block = answer.blocks.back();
        // A negative count copies nothing; the caller's count field still keeps the negative
        // value.
        const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
        block.element.assign(src, src + n * layout.size);
        block.repeat = repeat;
    }
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* rec = src + i * layout.size;
        for (const Pair& pair : layout.pairs) {
            // Read from the source record, since the copy's slot is cleared next.
            const void* child = readPointer(rec + pair.pointer);
            // Clear the copied pointer: only fixups place pointers.
            std::memset(answer.blocks[index].element.data() + i * layout.size + pair.pointer, 0, kPointer);
            if (!child) continue;
            const int32_t childCount = readInt(rec + pair.count);
            // A non-null pointer with a count of 0 still gets a block, an empty one, so it stays
            // distinct from a null pointer.
            const int32_t childIndex = deepCopy(answer, pair.child, 0, child, childCount);
            // The offset is relative to the whole element, which holds all n records. With 40-byte
            // records and a pointer at 16, the slot of record 2 is at 2 * 40 + 16 = 96.
            answer.blocks[index].fixups.push_back(
                {static_cast<int32_t>(i * layout.size + pair.pointer), childIndex, 0});
        }
    }
    return index;
}

// A root block of the area's record size, all zero with a valid size word.
BlockSpec makeRoot(const AnswerArea& area) {
    // The area must be a valid one: the size word takes the first 4 bytes of the record.
    BlockSpec root;
    root.element.assign(area.recordSize, 0);
    writeInt(root.element.data(), static_cast<int32_t>(area.recordSize));
    return root;
}

// Pointer and count of a list answer inside its area.
size_t listPointerOffset(const AnswerArea& area) { return area.offset; }
// The count is expected directly behind the pointer. With 8-byte pointers and an area at offset 8,
// the pointer is at 8 and the count at 16.
size_t listCountOffset(const AnswerArea& area) { return area.offset + kPointer; }

// Writes prefix and number as zero-terminated text. Width 8, prefix "OBJ" and 12 give "OBJ12" and
// three zero bytes. When room is short the prefix goes first and the number loses its last digits:
// width 6 with 1234 also gives "OBJ12".
void formatNumbered(unsigned char* field, int32_t width, const std::string& prefix, int64_t n) {
    // Needed before the subtraction below, where a width of 0 would wrap to a huge size.
    if (width <= 0) return;
    char digits[32];
    const int len = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(n));
    // Clears the entire field, so no template text is left behind a shorter number and the
    // terminator is in place.
    std::memset(field, 0, static_cast<size_t>(width));
    size_t room = static_cast<size_t>(width) - 1;
    size_t p = prefix.size() < room ? prefix.size() : room;
    std::memcpy(field, prefix.data(), p);
    room -= p;
    size_t d = static_cast<size_t>(len) < room ? static_cast<size_t>(len) : room;
    std::memcpy(field + p, digits, d);
}

}  // namespace

// Tells which bytes of a command's record the answer may overwrite. materialize leaves everything
// outside the area as the caller set it.
AnswerArea answerAreaForCommand(int32_t command) {
    AnswerArea a;
    // `end` is exclusive, so the length is end minus offset.
    auto set = [&a](size_t offset, size_t end, size_t size) {
        a.offset = offset;
        a.length = end - offset;
        a.recordSize = size;
        a.valid = true;
    };
    switch (command) {
        case VORN_CMD_CONFIGURATIONS:
        case VORN_CMD_CODE_INFOS:
        case VORN_CMD_CODE_INFOS_EXT:
            set(offsetof(ListRecord, items), sizeof(ListRecord), sizeof(ListRecord));
            break;
        // The area starts at the first pointer, so the fields before it keep the caller's values.
        case VORN_CMD_CODE_DEFINITION:
            set(offsetof(CodeDefinitionRecord, attributes), sizeof(CodeDefinitionRecord),
                sizeof(CodeDefinitionRecord));
            break;
        case VORN_CMD_FETCH_OBJECT:
            set(offsetof(KartexObjectRecord, status), sizeof(KartexObjectRecord), sizeof(KartexObjectRecord));
            break;
        case VORN_CMD_OBJECT_STATUS:
            set(offsetof(StatusQueryRecord, results), sizeof(StatusQueryRecord), sizeof(StatusQueryRecord));
            break;
        // Here and for the deletions the area ends before a field that follows the results, so
        // that field survives the answer.
        case VORN_CMD_LIST_OBJECTS:
            set(offsetof(ObjectFilterRecord, list), offsetof(ObjectFilterRecord, parameter),
                sizeof(ObjectFilterRecord));
            break;
        case VORN_CMD_DELETIONS:
            set(offsetof(DeletionQueryRecord, results), offsetof(DeletionQueryRecord, selector),
                sizeof(DeletionQueryRecord));
            break;
        // An unlisted command gets the area without the valid mark that set() gives;
        // validateAnswer refuses an area that is not valid.
        default:
            break;
    }
    return a;
}

// The same area as for the commands that use a ListRecord, for a call that has no command number
// to look up.
AnswerArea answerAreaForObjects() {
    AnswerArea a;
    a.offset = offsetof(ListRecord, items);
    a.length = sizeof(ListRecord) - a.offset;
    a.recordSize = sizeof(ListRecord);
    a.valid = true;
    return a;
}

ItemType listItemType(int32_t command) {
    switch (command) {
        case VORN_CMD_CONFIGURATIONS:
            return ItemType::Configuration;
        case VORN_CMD_CODE_INFOS:
            return ItemType::CodeInfo;
        case VORN_CMD_CODE_INFOS_EXT:
            return ItemType::CodeInfoExt;
        case VORN_CMD_OBJECT_STATUS:
        case VORN_CMD_LIST_OBJECTS:
        case VORN_CMD_DELETIONS:
            return ItemType::ObjectStatus;
        // The one value here that is not a named command; it selects full object records where the
        // cases above select status records.
        case -1:
            return ItemType::KartexObject;
        // Includes the code definition and fetch commands, whose areas lie in a single record
        // rather than a list.
        default:
            return ItemType::None;
    }
}

// Returns the first problem found as text, or an empty string when materialize can work with the
// answer.
std::string validateAnswer(const Answer& answer, const AnswerArea& area) {
    char msg[200];
    if (!area.valid) return "this call hangs no answer on its record";
    if (answer.blocks.empty()) return "an answer needs a root block";
    const BlockSpec& root = answer.blocks[0];
    // The root is written once, into the caller's record, so there is no place for further copies.
    if (root.repeat != 1) return "the root block cannot be repeated";
    // materialize copies the area from the same offsets in the root, so the root must reach the
    // area's end even if the bytes before it go unused.
    if (root.element.size() < area.offset + area.length) {
        std::snprintf(msg, sizeof msg, "the root block has %zu bytes; this call's answer record needs %zu",
                      root.element.size(), area.offset + area.length);
        return msg;
    }
    // Total sizes, for target offsets and overflow checks.
    std::vector<unsigned long long> totals(answer.blocks.size());
    // Sizes are computed in a pass of their own because a fixup may target a block that comes
    // later.
    for (size_t i = 0; i < answer.blocks.size(); ++i) {
        const BlockSpec& b = answer.blocks[i];
        if (b.repeat < 1) return "a block's repeat count must be 1 or more";
        const unsigned long long total =
            static_cast<unsigned long long>(b.element.size()) * static_cast<unsigned long long>(b.repeat);
        // Dividing back exposes a wrapped product: 16 bytes times 2^60 copies wraps to 0, and 0 /
        // 16 is not 2^60. Empty elements are left out to avoid dividing by zero.
        if (b.element.size() && total / b.element.size() != static_cast<unsigned long long>(b.repeat))
            return "a block is too large";
        // The limit is half the range of size_t, which also catches totals that fit 64 bits but
        // not a 32-bit target.
        if (total > (static_cast<size_t>(-1) >> 1)) return "a block is too large for this target";
        totals[i] = total;
    }
    for (size_t i = 0; i < answer.blocks.size(); ++i) {
        const BlockSpec& b = answer.blocks[i];
        for (const Fixup& f : b.fixups) {
            // The whole pointer must fit: with 8-byte pointers, a 24-byte element accepts offset
            // 16 but not 17.
            if (f.offset < 0 || static_cast<size_t>(f.offset) + kPointer > b.element.size()) {
                std::snprintf(msg, sizeof msg, "block %zu: pointer at %d lies outside its %zu-byte element",
                              i, f.offset, b.element.size());
                return msg;
            }
            // Target 0 is refused as well, because the root gets no allocation that a pointer
            // could aim at.
            if (f.target < 1 || static_cast<size_t>(f.target) >= answer.blocks.size()) {
                std::snprintf(msg, sizeof msg, "block %zu: pointer at %d targets unknown block %d", i,
                              f.offset, f.target);
                return msg;
            }
            // An offset equal to the total is accepted, so a pointer may stand just past the
            // target's last byte.
            if (f.targetOffset < 0 ||
                static_cast<unsigned long long>(f.targetOffset) > totals[static_cast<size_t>(f.target)]) {
                std::snprintf(msg, sizeof msg, "block %zu: pointer at %d points past block %d", i, f.offset,
                              f.target);
                return msg;
            }
            const BlockSpec& target = answer.blocks[static_cast<size_t>(f.target)];
            // An empty target (a valid pointer for a count of 0) is shared by all copies.
            if (b.perCopy && !target.element.empty() &&
                (target.repeat < b.repeat || static_cast<size_t>(f.targetOffset) > target.element.size())) {
                std::snprintf(msg, sizeof msg, "block %zu: pointer at %d has no copy of its own in block %d",
                              i, f.offset, f.target);
                return msg;
            }
        }
        // The field must fit within one element, as materialize writes it anew in each copy.
        for (const Numbering& n : b.numberings) {
            if (n.offset < 0 || n.width <= 0 ||
                static_cast<size_t>(n.offset) + static_cast<size_t>(n.width) > b.element.size()) {
                std::snprintf(msg, sizeof msg, "block %zu: numbered field at %d lies outside its element", i,
                              n.offset);
                return msg;
            }
        }
    }
    return {};
}

// ---- Wire format -------------------------------------------------------------

namespace {

// Reads values in host byte order. A failed read returns 0 or false, moves nothing and clears
// `ok`, which is never set again, so a caller can read a whole group and check once. With 5 bytes
// left, i64 fails; a following i32 would succeed, but `ok` stays false.
struct Reader {
    const unsigned char* p;
    const unsigned char* end;
    bool ok = true;
    int32_t i32() {
        // Compares the bytes left instead of forming p + 4, which could point beyond the buffer.
        if (end - p < 4) {
            ok = false;
            return 0;
        }
        int32_t v;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    int64_t i64() {
        if (end - p < 8) {
            ok = false;
            return 0;
        }
        int64_t v;
        std::memcpy(&v, p, 8);
        p += 8;
        return v;
    }
    bool bytes(size_t n, std::vector<unsigned char>& out) {
        if (static_cast<size_t>(end - p) < n) return ok = false;
        out.assign(p, p + n);
        p += n;
        return true;
    }
};

constexpr int32_t kWireMagic = 0x424D5456;  // "VTMB"
constexpr int32_t kWireVersion = 1;

}  // namespace

// Reads magic, version and block count, then for each block a header, its fixups, its numberings
// and last its element bytes. Returns null with `error` set on failure. Just the framing is
// checked here; offsets, targets and repeat counts are left to validateAnswer.
std::shared_ptr<Answer> parseWire(const unsigned char* data, size_t length, std::string& error) {
    Reader r{data, data + length};
    if (r.i32() != kWireMagic || !r.ok) {
        error = "not an answer in the wire format (bad magic)";
        return nullptr;
    }
    if (r.i32() != kWireVersion) {
        error = "unsupported wire format version";
        return nullptr;
    }
    const int32_t blockCount = r.i32();
    // The cap of 16,777,216 blocks is tested before the resize, so a damaged count cannot ask for
    // more.
    if (!r.ok || blockCount < 1 || blockCount > (1 << 24)) {
        error = "bad block count";
        return nullptr;
    }
    auto answer = std::make_shared<Answer>();
    answer->blocks.resize(static_cast<size_t>(blockCount));
    for (auto& b : answer->blocks) {
        const int32_t elementLength = r.i32();
        b.repeat = r.i64();
        const int32_t flags = r.i32();
        const int32_t fixups = r.i32();
        const int32_t numberings = r.i32();
        // Each fixup or numbering takes more than one byte, so a count above the input's length
        // must be wrong; testing it here bounds the resizes below. The element length needs no
        // such test, as bytes() compares it with what is left before copying.
        if (!r.ok || elementLength < 0 || fixups < 0 || numberings < 0 ||
            static_cast<size_t>(fixups) > length || static_cast<size_t>(numberings) > length) {
            error = "truncated or malformed block header";
            return nullptr;
        }
        // Bit 0 is guarded and bit 1 perCopy, so flags of 3 set both. Other bits are ignored.
        b.guarded = (flags & 1) != 0;
        b.perCopy = (flags & 2) != 0;
        b.fixups.resize(static_cast<size_t>(fixups));
        // Not checked one by one: a truncated fixup reads as zeros, and the cleared `ok` is caught
        // before the block is accepted.
        for (auto& f : b.fixups) {
            f.offset = r.i32();
            f.target = r.i32();
            f.targetOffset = r.i32();
        }
        b.numberings.resize(static_cast<size_t>(numberings));
        for (auto& n : b.numberings) {
            n.offset = r.i32();
            n.width = r.i32();
            n.start = r.i64();
            const int32_t prefixLength = r.i32();
            std::vector<unsigned char> prefix;
            if (!r.ok || prefixLength < 0 || !r.bytes(static_cast<size_t>(prefixLength), prefix)) {
                error = "truncated numbering";
                return nullptr;
            }
            n.prefix.assign(prefix.begin(), prefix.end());
        }
        if (!r.ok || !r.bytes(static_cast<size_t>(elementLength), b.element)) {
            error = "truncated block";
            return nullptr;
        }
    }
    // Input must be used up exactly, so a wrong length or count that still parsed does not pass
    // unnoticed.
    if (r.p != r.end) {
        error = "trailing bytes after the last block";
        return nullptr;
    }
    return answer;
}

// ---- Builders from native records --------------------------------------------

std::shared_ptr<Answer> listAnswer(const AnswerArea& area, ItemType type, const void* items, int32_t count) {
    // The count is written as given, even if it disagrees with the items. Null items with a count
    // of 5 give a null pointer and a 5; a count of -1 with items gives an empty block and a -1.
    auto answer = std::make_shared<Answer>();
    answer->blocks.push_back(makeRoot(area));
    if (items) {
        // The root is already in place, so the list becomes block 1 and its children follow.
        const int32_t index = deepCopy(*answer, typeOf(type), flatSizeOf(type), items, count);
        answer->blocks[0].fixups.push_back({static_cast<int32_t>(listPointerOffset(area)), index, 0});
    }
    writeInt(answer->blocks[0].element.data() + listCountOffset(area), count);
    return answer;
}

// Stores the item once with a repeat count, so 1000 copies cost one element until materialize
// writes them out. With 0 or fewer copies the pointer stays null and the count is 0; otherwise the
// item must not be null.
std::shared_ptr<Answer> copiesAnswer(const AnswerArea& area, ItemType type, const void* item,
                                     int32_t copies) {
    auto answer = std::make_shared<Answer>();
    answer->blocks.push_back(makeRoot(area));
    if (copies > 0) {
        const int32_t index = deepCopy(*answer, typeOf(type), flatSizeOf(type), item, 1, copies);
        answer->blocks[0].fixups.push_back({static_cast<int32_t>(listPointerOffset(area)), index, 0});
    }
    writeInt(answer->blocks[0].element.data() + listCountOffset(area), copies > 0 ? copies : 0);
    return answer;
}

std::shared_ptr<Answer> recordAnswer(const AnswerArea& area, ItemType type, const void* record) {
    auto answer = std::make_shared<Answer>();
    // The record itself becomes the root: copy it as a one-element list and
    // move that block to the front.
    Answer tmp;
    // Keeps the numbering of the other builders: deepCopy then puts the record at 1 and its
    // children from 2 on.
    tmp.blocks.emplace_back();  // placeholder root
    deepCopy(tmp, typeOf(type), flatSizeOf(type), record, 1);
    BlockSpec root = std::move(tmp.blocks[1]);
    tmp.blocks[0] = std::move(root);
    // With attributes at 2, edges at 3 and the edges' points at 4, the erase leaves them at 1, 2
    // and 3. The fixups still hold the old numbers, so each target must drop by one too.
    tmp.blocks.erase(tmp.blocks.begin() + 1);
    // Block indexes above 1 moved down by one.
    for (auto& b : tmp.blocks)
        for (auto& f : b.fixups) f.target -= 1;
    // Pads a record type that is shorter than the area's record, so the root reaches the end of
    // the area.
    if (tmp.blocks[0].element.size() < area.recordSize) tmp.blocks[0].element.resize(area.recordSize, 0);
    *answer = std::move(tmp);
    return answer;
}

std::shared_ptr<Answer> statusListAnswer(const AnswerArea& area, int32_t count, const char* code,
                                         const char* identifierPrefix, int32_t status, bool numberCodes) {
    auto answer = std::make_shared<Answer>();
    answer->blocks.push_back(makeRoot(area));
    // For a count of 0 or less no list is made and the pointer stays null, but the count is still
    // written below as given.
    if (count > 0) {
        BlockSpec list;
        ObjectStatusRecord rec;
        // Clears padding as well as fields, because the record is copied as raw bytes.
        std::memset(&rec, 0, sizeof rec);
        rec.size = sizeof rec;
        if (code) std::snprintf(rec.code, sizeof rec.code, "%s", code);
        rec.status = status;
        const auto* bytes = reinterpret_cast<const unsigned char*>(&rec);
        list.element.assign(bytes, bytes + sizeof rec);
        list.repeat = count;
        // Numbers start at 0, so with prefix "ID" the copies are named ID0, ID1, ID2 and so on.
        list.numberings.push_back({static_cast<int32_t>(offsetof(ObjectStatusRecord, identifier)),
                                   static_cast<int32_t>(sizeof rec.identifier), 0,
                                   identifierPrefix ? identifierPrefix : ""});
        // Replaces the fixed code text in each copy: code "A" becomes A0, A1, A2.
        if (numberCodes)
            list.numberings.push_back({static_cast<int32_t>(offsetof(ObjectStatusRecord, code)),
                                       static_cast<int32_t>(sizeof rec.code), 0, code ? code : ""});
        answer->blocks.push_back(std::move(list));
        // The target is 1 because the list is the only block after the root.
        answer->blocks[0].fixups.push_back({static_cast<int32_t>(listPointerOffset(area)), 1, 0});
    }
    writeInt(answer->blocks[0].element.data() + listCountOffset(area), count);
    return answer;
}

// ---- Materialization ------------------------------------------------------------

bool materialize(const Answer* answer, const AnswerArea& area, bool guardAll, unsigned char* record,
                 Materialized& out) {
    out = Materialized{};
    // No answer means an empty one: the area is zeroed, nothing is allocated and the call
    // succeeds.
    if (!answer) {
        std::memset(record + area.offset, 0, area.length);
        return true;
    }
    const size_t n = answer->blocks.size();
    out.blocks.resize(n);  // [0] unused (the root lives in the record)
    for (size_t i = 1; i < n; ++i) {
        const BlockSpec& block = answer->blocks[i];
        // The product cannot overflow for an answer that passed validateAnswer.
        const size_t length = block.element.size() * static_cast<size_t>(block.repeat);
        if (!allocateBlock(length, block.guarded || guardAll, out.blocks[i])) {
            // Releases the blocks made so far. The record has not been touched yet, since the root
            // is written last.
            for (size_t j = 1; j < i; ++j) releaseBlock(out.blocks[j]);
            out = Materialized{};
            return false;
        }
        out.bytes += length;
    }
    // Without perCopy all copies point to the same place. With it, copy k points into element k of
    // the target: for 24-byte elements, offset 8 and copy 2 the result is 8 + 2 * 24 = 56 bytes
    // into the block.
    auto pointerTo = [&out, answer](const Fixup& f, bool perCopy, int64_t copy) -> const void* {
        const size_t target = static_cast<size_t>(f.target);
        const size_t step = perCopy ? answer->blocks[target].element.size() : 0;
        return out.blocks[target].data + f.targetOffset + static_cast<size_t>(copy) * step;
    };
    // Filling starts after all allocations because a fixup needs the final address of its target,
    // which may be a later block.
    for (size_t i = 1; i < n; ++i) {
        const BlockSpec& block = answer->blocks[i];
        const size_t elementLength = block.element.size();
        if (!elementLength) continue;
        unsigned char* base = out.blocks[i].data;
        for (int64_t copy = 0; copy < block.repeat; ++copy) {
            unsigned char* element = base + static_cast<size_t>(copy) * elementLength;
            // The template goes in first; the pointers and numbers then overwrite their slots in
            // it.
            std::memcpy(element, block.element.data(), elementLength);
            for (const Fixup& f : block.fixups)
                writePointer(element + f.offset, pointerTo(f, block.perCopy, copy));
            for (const Numbering& num : block.numberings)
                formatNumbered(element + num.offset, num.width, num.prefix, num.start + copy);
        }
    }
    const BlockSpec& root = answer->blocks[0];
    // Just the area is copied, so a root holding a complete record does not disturb the caller's
    // other fields.
    std::memcpy(record + area.offset, root.element.data() + area.offset, area.length);
    for (const Fixup& f : root.fixups) {
        const size_t at = static_cast<size_t>(f.offset);
        // A root pointer outside the area is skipped, since that slot belongs to the caller.
        // recordAnswer can produce such fixups, as it follows every listed pair of the record.
        if (at >= area.offset && at + kPointer <= area.offset + area.length)
            writePointer(record + at, pointerTo(f, false, 0));
    }
    // The blocks vector keeps index 0 empty; drop it for the ledger.
    out.blocks.erase(out.blocks.begin());
    return true;
}

}  // namespace testmodule
