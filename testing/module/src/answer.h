// Scripted answers: a description of the arrays a call hands out, built once
// when a test scripts it and turned into fresh memory on every call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "memory.h"

namespace testmodule {

// A pointer written into a block element (or the root) at `offset`, pointing
// `targetOffset` bytes into block `target` (1 or more; block 0 is the root).
struct Fixup {
    int32_t offset = 0;
    int32_t target = 0;
    int32_t targetOffset = 0;
};

// A text field numbered per copy: prefix followed by start + copy index.
struct Numbering {
    int32_t offset = 0;
    int32_t width = 0;
    int64_t start = 0;
    std::string prefix;
};

struct BlockSpec {
    std::vector<unsigned char> element;  // one element's bytes
    int64_t repeat = 1;                  // copies of the element, one after another
    std::vector<Fixup> fixups;           // applied to every copy
    std::vector<Numbering> numberings;
    bool guarded = false;
    // Each copy's fix-ups point into the same-numbered copy of their target
    // (targetOffset + copy x the target's element length): every copy gets
    // parts of its own instead of sharing one set.
    bool perCopy = false;
};

// blocks[0] is the root: an image of the command's answer record (the request
// record type of the command; a ListRecord for EDIVornGetObjectsExt). Only
// the command's answer fields are taken from it.
struct Answer {
    std::vector<BlockSpec> blocks;
};

// Where a call's answer goes in its request record.
struct AnswerArea {
    size_t offset = 0;
    size_t length = 0;
    size_t recordSize = 0;  // the root's expected size
    bool valid = false;
};

// The answer fields of EDIVorn command `command`; EDIVornGetObjectsExt uses
// answerAreaForObjects().
AnswerArea answerAreaForCommand(int32_t command);
AnswerArea answerAreaForObjects();

// Checks an answer against the area it is for; empty string when it fits.
std::string validateAnswer(const Answer& answer, const AnswerArea& area);

// Parses the wire format; on failure returns null and sets `error`.
std::shared_ptr<Answer> parseWire(const unsigned char* data, size_t length, std::string& error);

// Builders from native records (deep copies of everything they point to).
enum class ItemType {
    None,
    Configuration,
    CodeInfo,
    CodeInfoExt,
    ObjectStatus,
    KartexObject,
    CodeDefinition
};
// The item type of a list answer for a command (-1: EDIVornGetObjectsExt).
ItemType listItemType(int32_t command);
std::shared_ptr<Answer> listAnswer(const AnswerArea& area, ItemType type, const void* items, int32_t count);
std::shared_ptr<Answer> copiesAnswer(const AnswerArea& area, ItemType type, const void* item, int32_t copies);
std::shared_ptr<Answer> recordAnswer(const AnswerArea& area, ItemType type, const void* record);
std::shared_ptr<Answer> statusListAnswer(const AnswerArea& area, int32_t count, const char* code,
                                         const char* identifierPrefix, int32_t status,
                                         bool numberCodes = false);

// Fresh memory of one answer.
struct Materialized {
    std::vector<Block> blocks;
    size_t bytes = 0;
};

// Allocates the blocks of `answer` (guarded when asked for), fills them, and
// writes the area of the root into `record` (which holds at least
// area.offset + area.length bytes). With no answer the area is cleared.
// False when out of memory (nothing is written then and `out` is empty).
bool materialize(const Answer* answer, const AnswerArea& area, bool guardAll, unsigned char* record,
                 Materialized& out);

}  // namespace testmodule
