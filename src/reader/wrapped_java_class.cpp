// Placeholder until the boundary reader lands.
#include "wrapped_java_class.h"

namespace vornimp {

jclass WrappedJavaClass::getWeakGlobalClassRef(JNIEnv*) { return nullptr; }
bool WrappedJavaClass::readBoundaries(JNIEnv*, jobjectArray, BoundaryRecord*, jsize) { return false; }
void WrappedJavaClass::releaseClassRef(JNIEnv*) {}

}  // namespace vornimp
