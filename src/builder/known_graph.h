// A small map object with every part, every text variant and the doubles that
// are easiest to get wrong: what the self-check at load builds both ways, as
// map objects and (the first) as the stream's map object and Zento object.
// Between them they hold an object of every BUILDER row of the descriptor
// table (unit.DescriptorTable.KnownGraphBuildsEveryBuiltRow fails otherwise).
#pragma once
#include <vornimp/module_abi.h>

namespace vornimp::builder {

// Two objects: one with every part, one with none.
const KartexObjectRecord* knownObjects();
inline constexpr int32_t kKnownObjectCount = 2;

}  // namespace vornimp::builder
