/*
 * Compares two Java object graphs through JNI reflection and keeps the first difference as text.
 * compareRefs settles nulls, cycles, classes and strings and passes the rest to compareArrays or
 * compareObjects, which come back to it for elements and reference fields, so the walk is depth
 * first. learnUnstable runs the same walk to collect fields that differ between two given objects,
 * and later calls of same skip them. What cannot be read counts as equal, and its exception is
 * cleared. The walk uses the method IDs the constructor looks up, so it needs an instance whose
 * ready_ was set.
 */
#include "builder/graph_compare.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bridge/local_ref.h"

namespace vornimp::builder {
namespace {

// The STATIC bit of java.lang.reflect.Modifier.
constexpr jint kStatic = 0x0008;
// Objects visited in one comparison at most; a graph larger than that (the
// known graph is some dozens) is compared as far as that and no further.
constexpr long kBudget = 100000;

// Tells whether an exception was pending and takes it away. It follows the calls that can throw,
// because most JNI functions must not be called with an exception pending.
bool clear(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}

// A local frame for one level of the graph, so that a deep graph holds few
// references in any frame.
class Frame {
public:
    // A refused frame leaves an OutOfMemoryError pending, which is dropped; the holder then tests
    // the frame and gives up on that part of the graph.
    explicit Frame(JNIEnv* env) : env_(env), pushed_(env->PushLocalFrame(24) == 0) {
        if (!pushed_) clear(env);
    }
    ~Frame() {
        // Popping without a successful push would release the frame of the caller. Null means that
        // no reference is carried out of the frame.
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

// The classes are held as local references, so the object serves only the thread that made it, and
// only while those references live.
GraphComparison::GraphComparison(JNIEnv* env) : env_(env) {
    classClass_ = env->FindClass("java/lang/Class");
    fieldClass_ = env->FindClass("java/lang/reflect/Field");
    stringClass_ = env->FindClass("java/lang/String");
    if (!classClass_ || !fieldClass_ || !stringClass_) {
        clear(env);
        return;
    }
    stringEquals_ = env->GetMethodID(stringClass_, "equals", "(Ljava/lang/Object;)Z");
    getName_ = env->GetMethodID(classClass_, "getName", "()Ljava/lang/String;");
    getSuperclass_ = env->GetMethodID(classClass_, "getSuperclass", "()Ljava/lang/Class;");
    isArray_ = env->GetMethodID(classClass_, "isArray", "()Z");
    getComponentType_ = env->GetMethodID(classClass_, "getComponentType", "()Ljava/lang/Class;");
    isPrimitive_ = env->GetMethodID(classClass_, "isPrimitive", "()Z");
    getDeclaredFields_ = env->GetMethodID(classClass_, "getDeclaredFields", "()[Ljava/lang/reflect/Field;");
    fieldModifiers_ = env->GetMethodID(fieldClass_, "getModifiers", "()I");
    fieldType_ = env->GetMethodID(fieldClass_, "getType", "()Ljava/lang/Class;");
    fieldName_ = env->GetMethodID(fieldClass_, "getName", "()Ljava/lang/String;");
    ready_ = stringEquals_ && getName_ && getSuperclass_ && isArray_ && getComponentType_ && isPrimitive_ &&
             getDeclaredFields_ && fieldModifiers_ && fieldType_ && fieldName_;
    if (!ready_) clear(env);
}

// Walks both graphs with differ set to note fields instead of stopping, so one run can find many
// of them and the result of compareRefs says nothing. The list is not emptied first: a second call
// adds to it.
void GraphComparison::learnUnstable(jobject first, jobject second) {
    learning_ = true;
    budget_ = kBudget;
    compareRefs(first, second, nullptr, "the known objects", 0);
    learning_ = false;
}

// True leaves the reason empty. False comes only from differ, so a reason has then been written.
bool GraphComparison::same(jobject built, jobject expected, const char* what) {
    budget_ = kBudget;
    reason_[0] = '\0';
    return compareRefs(built, expected, nullptr, what, 0);
}

// A jfieldID stands for the field in its declaring class, so a field noted once is skipped in
// every object that has it.
bool GraphComparison::ignored(jfieldID field) const {
    for (int k = 0; k < ignoredCount_; ++k)
        if (ignored_[k] == field) return true;
    return false;
}

// A difference at `owner`: while learning, the field is noted and the
// comparison goes on; otherwise the reason is kept and it stops.
bool GraphComparison::differ(jfieldID owner, const char* format, ...) {
    if (learning_) {
        // There is no owner for the root or for the elements of a root array, so a difference
        // there is not noted. Once the list is full, further fields are not noted either and will
        // count in same.
        if (owner && !ignored(owner) && ignoredCount_ < kMaxIgnored) ignored_[ignoredCount_++] = owner;
        return true;
    }
    va_list args;
    va_start(args, format);
    // A message longer than reason_ is cut, not overrun.
    std::vsnprintf(reason_, sizeof reason_, format, args);
    va_end(args);
    return false;
}

void GraphComparison::textOf(jstring text, char* out, size_t size) {
    // Modified UTF-8 of at most 40 units: it goes back into a Java string as is.
    const jsize length = env_->GetStringLength(text);
    const jsize shown = length < 40 ? length : 40;
    // A UTF-16 unit takes at most 3 bytes in modified UTF-8, so 40 units need 120 bytes and a
    // terminator.
    char bytes[40 * 3 + 1] = "";
    env_->GetStringUTFRegion(text, 0, shown, bytes);
    if (clear(env_)) bytes[0] = '\0';
    std::snprintf(out, size, "\"%s\"%s", bytes, shown < length ? "..." : "");
}

// Leaves out empty when the name cannot be had, so callers may print it either way. An array class
// gives its JVM form, such as "[D" for double[], on which compareArrays relies.
void GraphComparison::className(jclass cls, char* out, size_t size) {
    out[0] = '\0';
    LocalRef<jstring> name(env_, static_cast<jstring>(env_->CallObjectMethod(cls, getName_)));
    if (clear(env_) || !name) return;
    const jsize length = env_->GetStringLength(name.get());
    const jsize shown = length < 80 ? length : 80;
    char bytes[80 * 3 + 1] = "";
    env_->GetStringUTFRegion(name.get(), 0, shown, bytes);
    if (clear(env_)) return;
    std::snprintf(out, size, "%s", bytes);
}

bool GraphComparison::compareRefs(jobject a, jobject b, jfieldID owner, const char* where, int depth) {
    if (!a && !b) return true;
    if (!a || !b) {
        char name[256], shown[280];
        // Exactly one side is null here; the other one is described, a string by its text and
        // anything else by its class.
        LocalRef<jclass> cls(env_, env_->GetObjectClass(a ? a : b));
        if (env_->IsSameObject(cls.get(), stringClass_)) {
            textOf(static_cast<jstring>(a ? a : b), shown, sizeof shown);
        } else {
            className(cls.get(), name, sizeof name);
            // The 13 characters of the prefix and at most 255 of the name fit into 280.
            std::snprintf(shown, sizeof shown, "an object of %s", name);
        }
        return a ? differ(owner, "%s differs: builder %s, JNI null", where, shown)
                 : differ(owner, "%s differs: builder null, JNI %s", where, shown);
    }
    // Past either limit the pair counts as equal. The depth test also keeps the index into path_
    // at kMaxDepth or below, so it must come before path_ is written. The budget lets 100000 pairs
    // through; the next one brings it to -1.
    if (depth > kMaxDepth || --budget_ < 0) return true;
    // The same pair is already being compared further up, and any difference in it is found there.
    // path_ holds only the pairs above this one, so an object shared by two branches is compared
    // once for each.
    for (int k = 0; k < depth; ++k)
        if (env_->IsSameObject(path_[k].a, a) && env_->IsSameObject(path_[k].b, b)) return true;  // a cycle
    // Releases this level's references on every return. The references in path_ belong to frames
    // further out, so they stay valid while deeper levels run.
    Frame frame(env_);
    if (!frame) return true;
    LocalRef<jclass> ca(env_, env_->GetObjectClass(a));
    LocalRef<jclass> cb(env_, env_->GetObjectClass(b));
    // The classes must be the very same: a subclass, or a class of the same name from another
    // loader, is a difference.
    if (!env_->IsSameObject(ca.get(), cb.get())) {
        char na[256], nb[256];
        className(ca.get(), na, sizeof na);
        className(cb.get(), nb, sizeof nb);
        return differ(owner, "%s differs: builder an object of %s, JNI of %s", where, na, nb);
    }
    path_[depth] = {a, b};
    // Strings are compared by equals and not by their fields, because String caches its hash on
    // first use and equal strings can differ in that field.
    if (env_->IsSameObject(ca.get(), stringClass_)) {
        const jboolean equal = env_->CallBooleanMethod(a, stringEquals_, b);
        if (clear(env_) || equal) return true;
        char ta[200], tb[200];
        textOf(static_cast<jstring>(a), ta, sizeof ta);
        textOf(static_cast<jstring>(b), tb, sizeof tb);
        return differ(owner, "%s differs: builder %s, JNI %s", where, ta, tb);
    }
    const jboolean array = env_->CallBooleanMethod(ca.get(), isArray_);
    if (clear(env_)) return true;
    if (array) return compareArrays(a, b, ca.get(), owner, where, depth);
    return compareObjects(a, b, ca.get(), owner, where, depth);
}

// Compares the lengths first, then the elements: references one by one through compareRefs,
// primitives in blocks of raw bytes. The owner is passed on to the elements, so while learning an
// unstable element marks the field that holds the array.
bool GraphComparison::compareArrays(jobject a, jobject b, jclass cls, jfieldID owner, const char* where,
                                    int depth) {
    const jsize na = env_->GetArrayLength(static_cast<jarray>(a));
    const jsize nb = env_->GetArrayLength(static_cast<jarray>(b));
    if (na != nb) return differ(owner, "%s differs: builder %d elements, JNI %d", where, na, nb);
    LocalRef<jclass> component(env_, static_cast<jclass>(env_->CallObjectMethod(cls, getComponentType_)));
    if (clear(env_) || !component) return true;
    const jboolean primitive = env_->CallBooleanMethod(component.get(), isPrimitive_);
    if (clear(env_)) return true;
    if (!primitive) {
        char element[200];
        for (jsize k = 0; k < na; ++k) {
            LocalRef<jobject> ea(env_, env_->GetObjectArrayElement(static_cast<jobjectArray>(a), k));
            LocalRef<jobject> eb(env_, env_->GetObjectArrayElement(static_cast<jobjectArray>(b), k));
            if (clear(env_)) return true;
            // The cut at 150 characters leaves room in 200 for the brackets and an index of up to
            // 10 digits, even for arrays nested in arrays.
            std::snprintf(element, sizeof element, "%.150s[%d]", where, k);
            if (!compareRefs(ea.get(), eb.get(), owner, element, depth + 1)) return false;
        }
        return true;
    }
    // Primitive elements, by their bytes (doubles by their bits).
    char name[16];
    // The name of a primitive array class is a bracket and one type letter, so name[1] gives the
    // element type: "[I" for int[].
    className(cls, name, sizeof name);
    size_t width = 0;
    switch (name[1]) {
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
        case 'J':
        case 'D':
            width = 8;
            break;
        default:
            return true;
    }
    // Copies at most 64 elements at a time, so an array of any length needs only the two fixed
    // buffers: 150 elements go as 64, 64 and 22. The buffers are of jlong to be wide enough and
    // aligned for every primitive type; narrower elements lie packed at the front.
    for (jsize k = 0; k < na;) {
        constexpr jsize kBlock = 64;
        const jsize n = na - k < kBlock ? na - k : kBlock;
        jlong ba[kBlock], bb[kBlock];
        jarray xa = static_cast<jarray>(a), xb = static_cast<jarray>(b);
        switch (name[1]) {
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
            // Only 'D' comes here, since the first switch has returned for a letter that neither
            // switch names.
            default:
                env_->GetDoubleArrayRegion(static_cast<jdoubleArray>(xa), k, n,
                                           reinterpret_cast<jdouble*>(ba));
                env_->GetDoubleArrayRegion(static_cast<jdoubleArray>(xb), k, n,
                                           reinterpret_cast<jdouble*>(bb));
                break;
        }
        if (clear(env_)) return true;
        for (jsize e = 0; e < n; ++e) {
            // Element e starts at byte e * width, so int 5 is at byte 20. By their bytes 0.0 and
            // -0.0 differ, while two NaNs with the same bits are equal.
            if (std::memcmp(reinterpret_cast<char*>(ba) + e * width, reinterpret_cast<char*>(bb) + e * width,
                            width) != 0)
                return differ(owner, "%s differs at element %d", where, k + e);
        }
        k += n;
    }
    return true;
}

// getDeclaredFields gives only what a class declares itself, private fields included, so each
// superclass gets its own turn. The loop ends when getSuperclass returns null, which it does for
// Object.
bool GraphComparison::compareObjects(jobject a, jobject b, jclass cls, jfieldID owner, const char* where,
                                     int depth) {
    (void)owner;
    (void)where;
    // The class and every superclass below Object.
    LocalRef<jclass> level(env_, static_cast<jclass>(env_->NewLocalRef(cls)));
    while (level) {
        if (!compareFields(a, b, level.get(), depth)) return false;
        level.reset(static_cast<jclass>(env_->CallObjectMethod(level.get(), getSuperclass_)));
        if (clear(env_)) return true;
    }
    return true;
}

// Compares the instance fields that one class declares. A field that reflection cannot describe is
// skipped and the others are still compared.
bool GraphComparison::compareFields(jobject a, jobject b, jclass cls, int depth) {
    Frame frame(env_);
    if (!frame) return true;
    // A module system may refuse the class's fields: they do not count.
    LocalRef<jobjectArray> fields(env_,
                                  static_cast<jobjectArray>(env_->CallObjectMethod(cls, getDeclaredFields_)));
    if (clear(env_) || !fields) return true;
    char owner[200];
    className(cls, owner, sizeof owner);
    const jsize count = env_->GetArrayLength(fields.get());
    for (jsize k = 0; k < count; ++k) {
        // One frame a field: the raw references made below are released at each turn, on every
        // continue and return, so a class with many fields does not pile them up.
        Frame inner(env_);
        if (!inner) return true;
        jobject field = env_->GetObjectArrayElement(fields.get(), k);
        if (clear(env_) || !field) continue;
        const jint modifiers = env_->CallIntMethod(field, fieldModifiers_);
        // Both objects share a static field, so it cannot differ between them.
        if (clear(env_) || (modifiers & kStatic)) continue;
        // JNI reads a field through its ID whatever its access, so private fields need no
        // setAccessible. The ID is also what the ignored list is searched by.
        jfieldID id = env_->FromReflectedField(field);
        if (clear(env_) || !id || ignored(id)) continue;
        jclass type = static_cast<jclass>(env_->CallObjectMethod(field, fieldType_));
        if (clear(env_) || !type) continue;
        jstring nameText = static_cast<jstring>(env_->CallObjectMethod(field, fieldName_));
        if (clear(env_) || !nameText) continue;
        char fieldName[40 * 3 + 1] = "";
        env_->GetStringUTFRegion(nameText, 0,
                                 env_->GetStringLength(nameText) < 40 ? env_->GetStringLength(nameText) : 40,
                                 fieldName);
        if (clear(env_)) continue;
        char where[360];
        // At most 6 + 199 + 1 + 120 characters, which fit into 360. The text names this field
        // alone, not the way to it from the root.
        std::snprintf(where, sizeof where, "field %s.%s", owner, fieldName);
        const jboolean primitive = env_->CallBooleanMethod(type, isPrimitive_);
        if (clear(env_)) continue;
        if (!primitive) {
            jobject va = env_->GetObjectField(a, id);
            jobject vb = env_->GetObjectField(b, id);
            if (clear(env_)) continue;
            // This field becomes the owner: a null, another class or another string in it is noted
            // against it, while a difference inside the object it refers to goes to that object's
            // own field.
            if (!compareRefs(va, vb, id, where, depth + 1)) return false;
            continue;
        }
        // The longest name of a primitive type, "boolean", fits with room to spare.
        char typeName[16];
        className(type, typeName, sizeof typeName);
        char va[64], vb[64];
        bool equal = true;
        if (!std::strcmp(typeName, "double")) {
            const jdouble x = env_->GetDoubleField(a, id), y = env_->GetDoubleField(b, id);
            // By bits, because == would call a NaN different from itself and 0.0 the same as -0.0.
            equal = std::memcmp(&x, &y, sizeof x) == 0;
            if (!equal) formatDouble(va, sizeof va, x), formatDouble(vb, sizeof vb, y);
        } else if (!std::strcmp(typeName, "float")) {
            const jfloat x = env_->GetFloatField(a, id), y = env_->GetFloatField(b, id);
            equal = std::memcmp(&x, &y, sizeof x) == 0;
            // Widening a float to double is exact, so two floats that differ in value still print
            // differently. For a NaN the bits shown are those of the widened double.
            if (!equal) formatDouble(va, sizeof va, x), formatDouble(vb, sizeof vb, y);
        } else if (!std::strcmp(typeName, "long")) {
            const jlong x = env_->GetLongField(a, id), y = env_->GetLongField(b, id);
            equal = x == y;
            std::snprintf(va, sizeof va, "%lld", static_cast<long long>(x));
            std::snprintf(vb, sizeof vb, "%lld", static_cast<long long>(y));
        } else if (!std::strcmp(typeName, "boolean")) {
            const jboolean x = env_->GetBooleanField(a, id), y = env_->GetBooleanField(b, id);
            equal = x == y;
            std::snprintf(va, sizeof va, "%s", x ? "true" : "false");
            std::snprintf(vb, sizeof vb, "%s", y ? "true" : "false");
        } else {
            // The remaining types all fit into long long, so one comparison and one format serve
            // them; a char prints as its number, 65 for 'A'. A type name that matches none leaves
            // both values 0, which is equal.
            long long x = 0, y = 0;
            if (!std::strcmp(typeName, "int"))
                x = env_->GetIntField(a, id), y = env_->GetIntField(b, id);
            else if (!std::strcmp(typeName, "byte"))
                x = env_->GetByteField(a, id), y = env_->GetByteField(b, id);
            else if (!std::strcmp(typeName, "short"))
                x = env_->GetShortField(a, id), y = env_->GetShortField(b, id);
            else if (!std::strcmp(typeName, "char"))
                x = env_->GetCharField(a, id), y = env_->GetCharField(b, id);
            equal = x == y;
            std::snprintf(va, sizeof va, "%lld", x);
            std::snprintf(vb, sizeof vb, "%lld", y);
        }
        // Before the verdict, so that values from a failed read are never reported as a
        // difference.
        if (clear(env_)) continue;
        // While learning differ returns true and the loop goes on to the next field. Otherwise the
        // false travels up through every level to same and ends the walk.
        if (!equal && !differ(id, "%s differs: builder %s, JNI %s", where, va, vb)) return false;
    }
    return true;
}

}  // namespace vornimp::builder
