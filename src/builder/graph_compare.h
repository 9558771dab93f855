// Compares two object graphs without the objects' own equality: the same class
// at every node (the same element class in arrays), and every instance field
// of the class and its superclasses read through JNI (which ignores Java's
// access checks, so private and final fields read too): primitives by value,
// doubles and floats by their bits, texts by value, arrays element by element,
// other objects recursively. One object reached from both graphs at the same
// place (a table the server shares) is the same without being walked.
//
// Fields that differ between two builds of the same record through JNI (a
// creation counter, a time stamp) are learnt first and then not compared.
// A field that cannot be read does not count as a difference.
//
// The work is bounded: at most kMaxFields fields and elements over every
// comparison one object makes, at most kMaxDepth levels. A walk that reaches
// a bound, or cannot go on (no memory, a failed read), stops there and counts
// as a difference whose reason says so: nothing left unseen is called the same.
#pragma once
#include <jni.h>

#include <cstddef>

namespace vornimp::builder {

class GraphComparison {
public:
    explicit GraphComparison(JNIEnv* env);
    ~GraphComparison();
    GraphComparison(const GraphComparison&) = delete;
    GraphComparison& operator=(const GraphComparison&) = delete;

    // Whether the reflection it needs was found (false with no exception pending).
    bool ready() const { return ready_; }

    // Notes every field in which two JNI builds of the same records differ.
    // False when the walk stopped short of the end; `reason()` says where.
    bool learnUnstable(jobject first, jobject second);

    // Whether `built` (the builder's) and `expected` (JNI's) are the same
    // graph; when not, `reason()` says where: the class, the field, both values,
    // or the bound the walk reached.
    bool same(jobject built, jobject expected, const char* what);

    const char* reason() const { return reason_; }
    int ignoredFields() const { return ignoredCount_; }

    static constexpr long kMaxFields = 1000000;
    static constexpr int kMaxDepth = 32;

private:
    struct Pair {
        jobject a;
        jobject b;
    };
    // An instance field of a class or of one of its superclasses.
    struct Field {
        jfieldID id;
        jobject reflected;  // global reference to its java.lang.reflect.Field, for its names
        char type;          // the JNI letter of its type: Z B C S I J F D, or L for a reference
    };
    // What the walk needs of one class, learnt once.
    struct ClassInfo {
        jclass cls = nullptr;  // global reference
        char kind = 'L';       // 'T' a text, '[' an array, 'L' any other object
        char element = 0;      // an array's element: its JNI letter, or L for references
        Field* fields = nullptr;
        int fieldCount = 0;
    };
    // Where the walk is, formatted only when a reason needs it: the root (its
    // text), a field, or an element of what `parent` is.
    struct Where {
        const Where* parent;
        const char* text;
        const Field* field;
        jsize index;
    };
    enum class Stop { kFields, kDepth, kMemory, kRead };

    bool compareRefs(jobject a, jobject b, jfieldID owner, const Where& where, int depth);
    bool compareArrays(jobject a, jobject b, const ClassInfo& info, jfieldID owner, const Where& where,
                       int depth);
    bool compareFields(jobject a, jobject b, const ClassInfo& info, int depth);
    bool start(jobject a, jobject b, const char* what);
    bool differ(jfieldID owner, const Where& where, const char* format, ...);
    bool stop(Stop why, const Where& where);
    bool ignored(jfieldID field) const;
    const ClassInfo* classInfo(jclass cls);
    bool learnFields(jclass cls, ClassInfo& info);
    bool learnLevel(jclass level, ClassInfo& info, int& capacity);
    void release(ClassInfo* info);
    void describe(const Where& where, char* out, size_t size);
    void className(jclass cls, char* out, size_t size);
    void textOf(jstring text, char* out, size_t size);

    JNIEnv* env_;
    bool ready_ = false;
    bool learning_ = false;
    long budget_ = kMaxFields;
    jclass stringClass_ = nullptr;
    jmethodID stringEquals_ = nullptr;
    jmethodID getName_ = nullptr;
    jmethodID getSuperclass_ = nullptr;
    jmethodID isPrimitive_ = nullptr;
    jmethodID getDeclaredFields_ = nullptr;
    jmethodID fieldModifiers_ = nullptr;
    jmethodID fieldType_ = nullptr;
    jmethodID fieldName_ = nullptr;
    jmethodID fieldDeclaringClass_ = nullptr;
    jclass fieldClass_ = nullptr;
    jclass classClass_ = nullptr;

    ClassInfo** classes_ = nullptr;
    int classCount_ = 0;
    int classCapacity_ = 0;
    const ClassInfo* lastClass_ = nullptr;

    static constexpr int kMaxIgnored = 64;
    Pair path_[kMaxDepth + 1]{};
    jfieldID ignored_[kMaxIgnored]{};
    int ignoredCount_ = 0;
    char reason_[512] = "";
};

}  // namespace vornimp::builder
