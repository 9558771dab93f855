// A JNIEnv that counts the local references made through it.
//
// A CountingEnv is handed to a native method in place of the JVM's own
// environment. Its function table forwards every call to the real
// environment (HotSpot finds the calling thread from the environment pointer,
// so the real functions always get the real one) and keeps score on the way:
// every function that returns a new local reference adds one, DeleteLocalRef
// and PopLocalFrame take them away again. The tally knows which function made
// each live reference, so a reference that is never deleted can be named.
//
// One CountingEnv serves one native call on the calling thread; it lives on
// that call's stack.
#pragma once
#include <jni.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace localrefs {

// Everything one call did with references.
struct Summary {
    int64_t highWater = 0;       // most local references alive at once
    int64_t live = 0;            // alive when the call returned, the result included
    bool resultIsLocal = false;  // the result is one of the live references
    int64_t created = 0;         // local references made
    int64_t deleted = 0;         // ... and deleted (DeleteLocalRef or PopLocalFrame)
    int64_t foreignDeletes = 0;  // DeleteLocalRef of a reference the call did not make
    int64_t globalsMade = 0;     // NewGlobalRef and NewWeakGlobalRef
    int64_t globalsDeleted = 0;  // DeleteGlobalRef and DeleteWeakGlobalRef
    int64_t unbalancedPops = 0;  // PopLocalFrame without a PushLocalFrame of the call
    std::string detail;          // by function: at the high-water mark, and left at return
};

class Tally {
public:
    Tally();

    void made(jobject ref, int creator);
    void deleted(jobject ref);
    void pushedFrame();
    void poppedFrame();  // frees what the innermost frame made
    void madeGlobal(jobject ref) {
        if (ref) ++globalsMade_;
    }
    void deletedGlobal(jobject ref) {
        if (ref) ++globalsDeleted_;
    }

    Summary summary(jobject result) const;

private:
    struct Origin {
        int creator;
        int frame;
    };
    void forget(std::unordered_map<jobject, Origin>::iterator it);

    std::unordered_map<jobject, Origin> refs_;
    std::vector<int64_t> liveBy_;
    std::vector<int64_t> createdBy_;
    std::vector<int64_t> atHighWater_;
    int64_t live_ = 0;
    int64_t highWater_ = 0;
    int64_t created_ = 0;
    int64_t deleted_ = 0;
    int64_t foreignDeletes_ = 0;
    int64_t globalsMade_ = 0;
    int64_t globalsDeleted_ = 0;
    int64_t unbalancedPops_ = 0;
    int frame_ = 0;
};

// Standard layout, the JNIEnv first: a CountingEnv* is a valid JNIEnv*.
struct CountingEnv {
    JNIEnv jni;
    JNIEnv* real;
    Tally* tally;

    // Null (and a Java error thrown through `real`) when the table cannot be
    // built, which only a jni.h with functions this file does not know causes.
    static const JNINativeInterface_* table(JNIEnv* real);

    CountingEnv(JNIEnv* realEnv, const JNINativeInterface_* functions, Tally* t) : real(realEnv), tally(t) {
        jni.functions = functions;
    }
    JNIEnv* env() { return &jni; }
};

}  // namespace localrefs
