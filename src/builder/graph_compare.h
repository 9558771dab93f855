// Compares two object graphs without the objects' own equality: the same class
// at every node (the same element class in arrays), and every instance field
// of the class and its superclasses read through JNI (which ignores Java's
// access checks, so private and final fields read too): primitives by value,
// doubles and floats by their bits, texts by value, arrays element by element,
// other objects recursively.
//
// Fields that differ between two builds of the same record through JNI (a
// creation counter, a time stamp) are learnt first and then not compared.
// A field that cannot be read does not count as a difference.
#pragma once
#include <jni.h>

#include <cstddef>

namespace vornimp::builder {

class GraphComparison {
public:
    explicit GraphComparison(JNIEnv* env);

    // Whether the reflection it needs was found (false with no exception pending).
    bool ready() const { return ready_; }

    // Notes every field in which two JNI builds of the same records differ.
    void learnUnstable(jobject first, jobject second);

    // Whether `built` (the builder's) and `expected` (JNI's) are the same
    // graph; when not, `reason()` says where: the class, the field, both values.
    bool same(jobject built, jobject expected, const char* what);

    const char* reason() const { return reason_; }
    int ignoredFields() const { return ignoredCount_; }

private:
    struct Pair {
        jobject a;
        jobject b;
    };

    bool compareRefs(jobject a, jobject b, jfieldID owner, const char* where, int depth);
    bool compareObjects(jobject a, jobject b, jclass cls, jfieldID owner, const char* where, int depth);
    bool compareArrays(jobject a, jobject b, jclass cls, jfieldID owner, const char* where, int depth);
    bool compareFields(jobject a, jobject b, jclass cls, int depth);
    bool differ(jfieldID owner, const char* format, ...);
    bool ignored(jfieldID field) const;
    void className(jclass cls, char* out, size_t size);
    void textOf(jstring text, char* out, size_t size);

    JNIEnv* env_;
    bool ready_ = false;
    bool learning_ = false;
    long budget_ = 0;
    jclass stringClass_ = nullptr;
    jmethodID stringEquals_ = nullptr;
    jmethodID getName_ = nullptr;
    jmethodID getSuperclass_ = nullptr;
    jmethodID isArray_ = nullptr;
    jmethodID getComponentType_ = nullptr;
    jmethodID isPrimitive_ = nullptr;
    jmethodID getDeclaredFields_ = nullptr;
    jmethodID fieldModifiers_ = nullptr;
    jmethodID fieldType_ = nullptr;
    jmethodID fieldName_ = nullptr;
    jclass fieldClass_ = nullptr;
    jclass classClass_ = nullptr;

    static constexpr int kMaxDepth = 32;
    static constexpr int kMaxIgnored = 64;
    Pair path_[kMaxDepth + 1]{};
    jfieldID ignored_[kMaxIgnored]{};
    int ignoredCount_ = 0;
    char reason_[512] = "";
};

}  // namespace vornimp::builder
