#include "builder/graph_compare.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "bridge/local_ref.h"
#include "bridge/native_exception.h"
#include "bridge/text.h"

namespace vornimp::builder {
namespace {

constexpr jint kStatic = 0x0008;
// Room for where the walk is: "field ", a class name of 80 units, ".", a field
// name of 40, in modified UTF-8, and then indices.
constexpr size_t kPlaceBytes = 6 + 80 * 3 + 1 + 40 * 3 + 64;

// A local frame for one level of the graph, so that a deep graph holds few
// references in any frame.
class Frame {
public:
    explicit Frame(JNIEnv* env) : env_(env), pushed_(env->PushLocalFrame(24) == 0) {
        if (!pushed_) clearPendingException(env);
    }
    ~Frame() {
        if (pushed_) env_->PopLocalFrame(nullptr);
    }
    explicit operator bool() const { return pushed_; }

private:
    JNIEnv* env_;
    bool pushed_;
};

// Seventeen significant digits tell any two different finite doubles apart: 0.1 prints as
// 0.10000000000000001. NaNs would all print alike, so their bits are shown.
void formatDouble(char* out, size_t size, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (value != value)
        std::snprintf(out, size, "NaN (bits 0x%016" PRIx64 ")", bits);
    else
        std::snprintf(out, size, "%.17g", value);
}

}  // namespace

GraphComparison::GraphComparison(JNIEnv* env) : env_(env) {
    classClass_ = env->FindClass("java/lang/Class");
    fieldClass_ = env->FindClass("java/lang/reflect/Field");
    stringClass_ = env->FindClass("java/lang/String");
    if (!classClass_ || !fieldClass_ || !stringClass_) {
        clearPendingException(env);
        return;
    }
    stringEquals_ = env->GetMethodID(stringClass_, "equals", "(Ljava/lang/Object;)Z");
    getName_ = env->GetMethodID(classClass_, "getName", "()Ljava/lang/String;");
    getSuperclass_ = env->GetMethodID(classClass_, "getSuperclass", "()Ljava/lang/Class;");
    isPrimitive_ = env->GetMethodID(classClass_, "isPrimitive", "()Z");
    getDeclaredFields_ = env->GetMethodID(classClass_, "getDeclaredFields", "()[Ljava/lang/reflect/Field;");
    fieldModifiers_ = env->GetMethodID(fieldClass_, "getModifiers", "()I");
    fieldType_ = env->GetMethodID(fieldClass_, "getType", "()Ljava/lang/Class;");
    fieldName_ = env->GetMethodID(fieldClass_, "getName", "()Ljava/lang/String;");
    fieldDeclaringClass_ = env->GetMethodID(fieldClass_, "getDeclaringClass", "()Ljava/lang/Class;");
    ready_ = stringEquals_ && getName_ && getSuperclass_ && isPrimitive_ && getDeclaredFields_ &&
             fieldModifiers_ && fieldType_ && fieldName_ && fieldDeclaringClass_;
    if (!ready_) clearPendingException(env);
}

GraphComparison::~GraphComparison() {
    for (int k = 0; k < classCount_; ++k) release(classes_[k]);
    delete[] classes_;
    if (stringClass_) env_->DeleteLocalRef(stringClass_);
    if (fieldClass_) env_->DeleteLocalRef(fieldClass_);
    if (classClass_) env_->DeleteLocalRef(classClass_);
}

bool GraphComparison::start(jobject a, jobject b, const char* what) {
    reason_[0] = '\0';
    const Where root{nullptr, what, nullptr, -1};
    return compareRefs(a, b, nullptr, root, 0);
}

bool GraphComparison::learnUnstable(jobject first, jobject second) {
    learning_ = true;
    const bool whole = start(first, second, "the known objects");
    learning_ = false;
    return whole;
}

bool GraphComparison::same(jobject built, jobject expected, const char* what) {
    return start(built, expected, what);
}

// A jfieldID stands for the field in its declaring class, so a field noted once is skipped in
// every object that has it.
bool GraphComparison::ignored(jfieldID field) const {
    for (int k = 0; k < ignoredCount_; ++k)
        if (ignored_[k] == field) return true;
    return false;
}

// A difference at `owner`: while learning, the field is noted and the
// comparison goes on; otherwise the reason is kept ("<where> differs" and
// `format`) and it stops.
bool GraphComparison::differ(jfieldID owner, const Where& where, const char* format, ...) {
    if (learning_) {
        if (owner && !ignored(owner) && ignoredCount_ < kMaxIgnored) ignored_[ignoredCount_++] = owner;
        return true;
    }
    // Cut at the end only, where the builder's decision trims what it cut.
    describe(where, reason_, sizeof reason_);
    const size_t used = std::strlen(reason_);
    const int n = std::snprintf(reason_ + used, sizeof reason_ - used, " differs");
    if (n > 0 && used + static_cast<size_t>(n) < sizeof reason_) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(reason_ + used + n, sizeof reason_ - used - n, format, args);
        va_end(args);
    }
    return false;
}

// The walk ends short of its end, learning or not: what is left is not seen,
// so it cannot be called the same.
bool GraphComparison::stop(Stop why, const Where& where) {
    char place[kPlaceBytes];
    describe(where, place, sizeof place);
    switch (why) {
        case Stop::kFields:
            std::snprintf(reason_, sizeof reason_,
                          "the check reached its bound of %ld fields at %s and compared no further",
                          kMaxFields, place);
            break;
        case Stop::kDepth:
            std::snprintf(reason_, sizeof reason_,
                          "the check reached its bound of %d levels at %s and compared no further", kMaxDepth,
                          place);
            break;
        case Stop::kMemory:
            std::snprintf(reason_, sizeof reason_,
                          "the check ran out of memory at %s and compared no further", place);
            break;
        case Stop::kRead:
            std::snprintf(reason_, sizeof reason_, "the check could not read %s and compared no further",
                          place);
            break;
    }
    return false;
}

void GraphComparison::describe(const Where& where, char* out, size_t size) {
    out[0] = '\0';
    if (where.text) {
        std::snprintf(out, size, "%s", where.text);
    } else if (where.field) {
        char owner[80 * 3 + 1] = "";
        char name[40 * 3 + 1] = "";
        LocalRef<jclass> declaring(
            env_, static_cast<jclass>(env_->CallObjectMethod(where.field->reflected, fieldDeclaringClass_)));
        if (!clearPendingException(env_) && declaring) className(declaring.get(), owner, sizeof owner);
        LocalRef<jstring> text(
            env_, static_cast<jstring>(env_->CallObjectMethod(where.field->reflected, fieldName_)));
        if (!clearPendingException(env_) && text) modifiedUtf8Prefix(env_, text.get(), name);
        std::snprintf(out, size, "field %s.%s", owner, name);
    } else if (where.parent) {
        // The index only where it fits whole, so that no character is cut.
        describe(*where.parent, out, size);
        const size_t used = std::strlen(out);
        char index[16];
        const int n = std::snprintf(index, sizeof index, "[%d]", static_cast<int>(where.index));
        if (n > 0 && used + static_cast<size_t>(n) < size)
            std::memcpy(out + used, index, static_cast<size_t>(n) + 1);
    }
}

void GraphComparison::textOf(jstring text, char* out, size_t size) {
    // Modified UTF-8 of at most 40 units: it goes back into a Java string as is.
    char bytes[40 * 3 + 1];
    const bool cut = modifiedUtf8Prefix(env_, text, bytes);
    std::snprintf(out, size, "\"%s\"%s", bytes, cut ? "..." : "");
}

void GraphComparison::className(jclass cls, char* out, size_t size) {
    out[0] = '\0';
    LocalRef<jstring> name(env_, static_cast<jstring>(env_->CallObjectMethod(cls, getName_)));
    if (clearPendingException(env_) || !name) return;
    char bytes[80 * 3 + 1];
    modifiedUtf8Prefix(env_, name.get(), bytes);
    std::snprintf(out, size, "%s", bytes);
}

// What the walk needs of `cls`, learnt at its first object; null when there
// is no memory for it.
const GraphComparison::ClassInfo* GraphComparison::classInfo(jclass cls) {
    if (lastClass_ && env_->IsSameObject(lastClass_->cls, cls)) return lastClass_;
    for (int k = 0; k < classCount_; ++k)
        if (env_->IsSameObject(classes_[k]->cls, cls)) return lastClass_ = classes_[k];
    if (classCount_ == classCapacity_) {
        const int capacity = classCapacity_ ? 2 * classCapacity_ : 32;
        ClassInfo** grown = new (std::nothrow) ClassInfo*[capacity];
        if (!grown) return nullptr;
        for (int k = 0; k < classCount_; ++k) grown[k] = classes_[k];
        delete[] classes_;
        classes_ = grown;
        classCapacity_ = capacity;
    }
    ClassInfo* info = new (std::nothrow) ClassInfo;
    if (!info) return nullptr;
    info->cls = static_cast<jclass>(env_->NewGlobalRef(cls));
    char name[4];
    if (!info->cls) {
        clearPendingException(env_);
        return release(info), nullptr;
    } else if (env_->IsSameObject(cls, stringClass_)) {
        info->kind = 'T';
    } else if (className(cls, name, sizeof name), name[0] == '[') {
        info->kind = '[';
        info->element = std::strchr("ZBCSIJFD", name[1]) && name[1] ? name[1] : 'L';
    } else if (!learnFields(cls, *info)) {
        return release(info), nullptr;
    }
    classes_[classCount_++] = info;
    return lastClass_ = info;
}

void GraphComparison::release(ClassInfo* info) {
    for (int f = 0; f < info->fieldCount; ++f) env_->DeleteGlobalRef(info->fields[f].reflected);
    delete[] info->fields;
    if (info->cls) env_->DeleteGlobalRef(info->cls);
    delete info;
}

// The instance fields of `cls` and of every superclass below Object, the
// class's own first, each level in the order it declares them. A level whose
// fields the JVM refuses (a module system may), or a field it does not let
// the library read, does not count. False when there is no memory for them.
bool GraphComparison::learnFields(jclass cls, ClassInfo& info) {
    int capacity = 0;
    LocalRef<jclass> level(env_, static_cast<jclass>(env_->NewLocalRef(cls)));
    while (level) {
        if (!learnLevel(level.get(), info, capacity)) return false;
        level.reset(static_cast<jclass>(env_->CallObjectMethod(level.get(), getSuperclass_)));
        if (clearPendingException(env_)) level.reset();
    }
    return true;
}

// The instance fields `level` declares, added to `info`.
bool GraphComparison::learnLevel(jclass level, ClassInfo& info, int& capacity) {
    Frame frame(env_);
    if (!frame) return false;
    jobjectArray fields = static_cast<jobjectArray>(env_->CallObjectMethod(level, getDeclaredFields_));
    const jsize count = clearPendingException(env_) || !fields ? 0 : env_->GetArrayLength(fields);
    for (jsize k = 0; k < count; ++k) {
        LocalRef<jobject> field(env_, env_->GetObjectArrayElement(fields, k));
        if (clearPendingException(env_) || !field) continue;
        const jint modifiers = env_->CallIntMethod(field.get(), fieldModifiers_);
        if (clearPendingException(env_) || (modifiers & kStatic)) continue;
        jfieldID id = env_->FromReflectedField(field.get());
        if (clearPendingException(env_) || !id) continue;
        LocalRef<jclass> type(env_, static_cast<jclass>(env_->CallObjectMethod(field.get(), fieldType_)));
        if (clearPendingException(env_) || !type) continue;
        const jboolean primitive = env_->CallBooleanMethod(type.get(), isPrimitive_);
        if (clearPendingException(env_)) continue;
        char letter = 'L';
        if (primitive) {
            char typeName[16];
            className(type.get(), typeName, sizeof typeName);
            static constexpr struct {
                const char* name;
                char letter;
            } kPrimitives[] = {{"boolean", 'Z'}, {"byte", 'B'}, {"char", 'C'},  {"short", 'S'},
                               {"int", 'I'},     {"long", 'J'}, {"float", 'F'}, {"double", 'D'}};
            letter = 0;
            for (const auto& p : kPrimitives)
                if (!std::strcmp(typeName, p.name)) letter = p.letter;
            if (!letter) continue;
        }
        if (info.fieldCount == capacity) {
            const int grownCapacity = capacity ? 2 * capacity : 16;
            Field* grown = new (std::nothrow) Field[grownCapacity];
            if (!grown) return false;
            for (int f = 0; f < info.fieldCount; ++f) grown[f] = info.fields[f];
            delete[] info.fields;
            info.fields = grown;
            capacity = grownCapacity;
        }
        jobject reflected = env_->NewGlobalRef(field.get());
        if (!reflected) return clearPendingException(env_), false;
        info.fields[info.fieldCount++] = {id, reflected, letter};
    }
    return true;
}

bool GraphComparison::compareRefs(jobject a, jobject b, jfieldID owner, const Where& where, int depth) {
    if (!a && !b) return true;
    if (!a || !b) {
        if (learning_) return differ(owner, where, "");
        char name[256], shown[280];
        LocalRef<jclass> cls(env_, env_->GetObjectClass(a ? a : b));
        if (env_->IsSameObject(cls.get(), stringClass_)) {
            textOf(static_cast<jstring>(a ? a : b), shown, sizeof shown);
        } else {
            className(cls.get(), name, sizeof name);
            std::snprintf(shown, sizeof shown, "an object of %s", name);
        }
        return a ? differ(owner, where, ": builder %s, JNI null", shown)
                 : differ(owner, where, ": builder null, JNI %s", shown);
    }
    // The same object from both sides (data the server shares): nothing to walk.
    if (env_->IsSameObject(a, b)) return true;
    if (depth > kMaxDepth) return stop(Stop::kDepth, where);
    for (int k = 0; k < depth; ++k)
        if (env_->IsSameObject(path_[k].a, a) && env_->IsSameObject(path_[k].b, b)) return true;  // a cycle
    Frame frame(env_);
    if (!frame) return stop(Stop::kMemory, where);
    LocalRef<jclass> ca(env_, env_->GetObjectClass(a));
    LocalRef<jclass> cb(env_, env_->GetObjectClass(b));
    if (!ca || !cb) return clearPendingException(env_), stop(Stop::kRead, where);
    if (!env_->IsSameObject(ca.get(), cb.get())) {
        if (learning_) return differ(owner, where, "");
        char na[256], nb[256];
        className(ca.get(), na, sizeof na);
        className(cb.get(), nb, sizeof nb);
        return differ(owner, where, ": builder an object of %s, JNI of %s", na, nb);
    }
    const ClassInfo* info = classInfo(ca.get());
    if (!info) return stop(Stop::kMemory, where);
    path_[depth] = {a, b};
    if (info->kind == 'T') {
        const jboolean equal = env_->CallBooleanMethod(a, stringEquals_, b);
        if (clearPendingException(env_)) return stop(Stop::kRead, where);
        if (equal) return true;
        if (learning_) return differ(owner, where, "");
        char ta[200], tb[200];
        textOf(static_cast<jstring>(a), ta, sizeof ta);
        textOf(static_cast<jstring>(b), tb, sizeof tb);
        return differ(owner, where, ": builder %s, JNI %s", ta, tb);
    }
    if (info->kind == '[') return compareArrays(a, b, *info, owner, where, depth);
    return compareFields(a, b, *info, depth);
}

bool GraphComparison::compareArrays(jobject a, jobject b, const ClassInfo& info, jfieldID owner,
                                    const Where& where, int depth) {
    const jsize na = env_->GetArrayLength(static_cast<jarray>(a));
    const jsize nb = env_->GetArrayLength(static_cast<jarray>(b));
    if (na != nb) return differ(owner, where, ": builder %d elements, JNI %d", na, nb);
    if (info.element == 'L') {
        for (jsize k = 0; k < na; ++k) {
            const Where element{&where, nullptr, nullptr, k};
            if (--budget_ < 0) return stop(Stop::kFields, element);
            LocalRef<jobject> ea(env_, env_->GetObjectArrayElement(static_cast<jobjectArray>(a), k));
            LocalRef<jobject> eb(env_, env_->GetObjectArrayElement(static_cast<jobjectArray>(b), k));
            if (clearPendingException(env_)) return stop(Stop::kRead, element);
            if (!compareRefs(ea.get(), eb.get(), owner, element, depth + 1)) return false;
        }
        return true;
    }
    // Primitive elements, by their bytes (doubles by their bits).
    size_t width = 0;
    switch (info.element) {
        case 'Z':
        case 'B':
            width = 1;
            break;
        case 'C':
        case 'S':
            width = 2;
            break;
        case 'I':
        case 'F':
            width = 4;
            break;
        default:
            width = 8;
            break;
    }
    for (jsize k = 0; k < na;) {
        constexpr jsize kBlock = 64;
        const jsize n = na - k < kBlock ? na - k : kBlock;
        if (budget_ < n)
            return stop(Stop::kFields, Where{&where, nullptr, nullptr, k + static_cast<jsize>(budget_)});
        budget_ -= n;
        jlong ba[kBlock], bb[kBlock];
        jarray xa = static_cast<jarray>(a), xb = static_cast<jarray>(b);
        switch (info.element) {
            case 'Z':
                env_->GetBooleanArrayRegion(static_cast<jbooleanArray>(xa), k, n,
                                            reinterpret_cast<jboolean*>(ba));
                env_->GetBooleanArrayRegion(static_cast<jbooleanArray>(xb), k, n,
                                            reinterpret_cast<jboolean*>(bb));
                break;
            case 'B':
                env_->GetByteArrayRegion(static_cast<jbyteArray>(xa), k, n, reinterpret_cast<jbyte*>(ba));
                env_->GetByteArrayRegion(static_cast<jbyteArray>(xb), k, n, reinterpret_cast<jbyte*>(bb));
                break;
            case 'C':
                env_->GetCharArrayRegion(static_cast<jcharArray>(xa), k, n, reinterpret_cast<jchar*>(ba));
                env_->GetCharArrayRegion(static_cast<jcharArray>(xb), k, n, reinterpret_cast<jchar*>(bb));
                break;
            case 'S':
                env_->GetShortArrayRegion(static_cast<jshortArray>(xa), k, n, reinterpret_cast<jshort*>(ba));
                env_->GetShortArrayRegion(static_cast<jshortArray>(xb), k, n, reinterpret_cast<jshort*>(bb));
                break;
            case 'I':
                env_->GetIntArrayRegion(static_cast<jintArray>(xa), k, n, reinterpret_cast<jint*>(ba));
                env_->GetIntArrayRegion(static_cast<jintArray>(xb), k, n, reinterpret_cast<jint*>(bb));
                break;
            case 'F':
                env_->GetFloatArrayRegion(static_cast<jfloatArray>(xa), k, n, reinterpret_cast<jfloat*>(ba));
                env_->GetFloatArrayRegion(static_cast<jfloatArray>(xb), k, n, reinterpret_cast<jfloat*>(bb));
                break;
            case 'J':
                env_->GetLongArrayRegion(static_cast<jlongArray>(xa), k, n, ba);
                env_->GetLongArrayRegion(static_cast<jlongArray>(xb), k, n, bb);
                break;
            default:
                env_->GetDoubleArrayRegion(static_cast<jdoubleArray>(xa), k, n,
                                           reinterpret_cast<jdouble*>(ba));
                env_->GetDoubleArrayRegion(static_cast<jdoubleArray>(xb), k, n,
                                           reinterpret_cast<jdouble*>(bb));
                break;
        }
        if (clearPendingException(env_)) return stop(Stop::kRead, Where{&where, nullptr, nullptr, k});
        for (jsize e = 0; e < n; ++e) {
            if (std::memcmp(reinterpret_cast<char*>(ba) + e * width, reinterpret_cast<char*>(bb) + e * width,
                            width) != 0)
                return differ(owner, where, " at element %d", k + e);
        }
        k += n;
    }
    return true;
}

bool GraphComparison::compareFields(jobject a, jobject b, const ClassInfo& info, int depth) {
    for (int k = 0; k < info.fieldCount; ++k) {
        const Field& field = info.fields[k];
        if (ignored(field.id)) continue;
        const Where where{nullptr, nullptr, &field, -1};
        if (--budget_ < 0) return stop(Stop::kFields, where);
        if (field.type == 'L') {
            LocalRef<jobject> va(env_, env_->GetObjectField(a, field.id));
            LocalRef<jobject> vb(env_, env_->GetObjectField(b, field.id));
            if (clearPendingException(env_)) return stop(Stop::kRead, where);
            if (!compareRefs(va.get(), vb.get(), field.id, where, depth + 1)) return false;
            continue;
        }
        char va[64], vb[64];
        bool equal = true;
        switch (field.type) {
            case 'D': {
                const jdouble x = env_->GetDoubleField(a, field.id), y = env_->GetDoubleField(b, field.id);
                equal = std::memcmp(&x, &y, sizeof x) == 0;
                if (!equal) formatDouble(va, sizeof va, x), formatDouble(vb, sizeof vb, y);
                break;
            }
            case 'F': {
                const jfloat x = env_->GetFloatField(a, field.id), y = env_->GetFloatField(b, field.id);
                equal = std::memcmp(&x, &y, sizeof x) == 0;
                if (!equal) formatDouble(va, sizeof va, x), formatDouble(vb, sizeof vb, y);
                break;
            }
            case 'Z': {
                const jboolean x = env_->GetBooleanField(a, field.id), y = env_->GetBooleanField(b, field.id);
                equal = x == y;
                if (!equal)
                    std::snprintf(va, sizeof va, "%s", x ? "true" : "false"),
                        std::snprintf(vb, sizeof vb, "%s", y ? "true" : "false");
                break;
            }
            default: {
                long long x = 0, y = 0;
                switch (field.type) {
                    case 'J':
                        x = env_->GetLongField(a, field.id), y = env_->GetLongField(b, field.id);
                        break;
                    case 'I':
                        x = env_->GetIntField(a, field.id), y = env_->GetIntField(b, field.id);
                        break;
                    case 'B':
                        x = env_->GetByteField(a, field.id), y = env_->GetByteField(b, field.id);
                        break;
                    case 'S':
                        x = env_->GetShortField(a, field.id), y = env_->GetShortField(b, field.id);
                        break;
                    default:
                        x = env_->GetCharField(a, field.id), y = env_->GetCharField(b, field.id);
                        break;
                }
                equal = x == y;
                if (!equal) std::snprintf(va, sizeof va, "%lld", x), std::snprintf(vb, sizeof vb, "%lld", y);
                break;
            }
        }
        if (clearPendingException(env_)) return stop(Stop::kRead, where);
        if (!equal && !differ(field.id, where, ": builder %s, JNI %s", va, vb)) return false;
    }
    return true;
}

}  // namespace vornimp::builder
