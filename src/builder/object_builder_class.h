// The builder's class file, embedded at build time (EmbedBytes.cmake).
#pragma once
#include <cstddef>

namespace vornimp::builder {

inline constexpr const char* kBuilderClassName = "vornimp/internal/ObjectBuilder";
inline constexpr const char* kBuilderJavaName = "vornimp.internal.ObjectBuilder";
extern const unsigned char kBuilderClass[];
extern const size_t kBuilderClassSize;

}  // namespace vornimp::builder
