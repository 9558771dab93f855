// A memory barrier on every running thread of the process, for handshakes in
// which one side runs on every object and the other only when it is about to
// sleep or to end something: the frequent side then needs no fence of its own.
#pragma once

namespace vornimp::platform {

// Whether processBarrier() is available: asked of the system once (on Linux
// the process registers for it then). False where the system has no such
// call or refuses it.
bool processBarrierAvailable();

// Returns once every thread of this process that was running has passed a
// full memory barrier, so that a store any of them made before is visible to
// the caller, and the caller's stores are visible to their later loads. Only
// where processBarrierAvailable() is true.
void processBarrier();

}  // namespace vornimp::platform
