// Natives of the stream benchmarks' baselines (class vorn.bench.stream.BenchNatives).
// None of the library's code is in here: the benchmarks measure the library
// through its Java classes, and these are what they compare it with.
//
// - The records of three sample objects, built once in one contiguous block
//   each, so that plain Java can read the very same bytes through a direct
//   buffer, and that the module answers with.
// - A hand-written conversion of the module's map query answer that makes
//   exactly the JNI calls the conversion needs and nothing else: the floor.
// - The module's own loops: command 6 and its hand-back, the map query and its
//   hand-back, nothing else.
// - Counting the local references of the calling thread's JNI calls.
// - The CPU time of the process and of the calling thread.
// - Scripting of the test module and the benchmark module.
#include <jni.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include <unistd.h>

#include <vornimp/module_abi.h>

#include <dlfcn.h>

#include "../../../testing/module/testmodule_control.h"
#include "platform/cp1250_table.h"

namespace {

// The module the benchmark drives: the test module or the benchmark's own
// module, mapped by path (the same mapping the library uses).
struct Module {
    // Slots are filled by name in attach, and a symbol the library lacks leaves its slot null.
    // Which slots are null is how later calls tell the test module from the benchmark module.
    EDIVornFn vorn = nullptr;
    EDIFreeVornCookieFn freeCookie = nullptr;
    EDIGetLastErrorFn lastError = nullptr;
    EDIFreeFn freeText = nullptr;
    EDIVornGetObjectsExtFn getObjectsExt = nullptr;
    EDIFreeVornGetObjectsFn freeGetObjects = nullptr;
    // The test module's control functions.
    decltype(&tm_reset) reset = nullptr;
    // decltype takes the signature from the control header without using the function itself, so a
    // changed declaration shows up when this is compiled and nothing here has to link against the
    // test module.
    decltype(&tm_set_call_log_limit) setLogLimit = nullptr;
    decltype(&tm_script_for) scriptFor = nullptr;
    decltype(&tm_set_answer_status_list) answerStatusList = nullptr;
    decltype(&tm_set_answer_record) answerRecord = nullptr;
    decltype(&tm_set_delay_us) setDelay = nullptr;
    decltype(&tm_ledger_balanced) ledgerBalanced = nullptr;
    decltype(&tm_ledger_report) ledgerReport = nullptr;
    // The benchmark module's.
    void (*configure)(int32_t, const KartexObjectRecord*, int64_t) = nullptr;
    // When this is set, ledgerBalanced and ledgerReport use its count instead of the test module's
    // ledger.
    int64_t (*outstanding)() = nullptr;
};
// One module at a time for the whole process, read without a lock, so attach must not run while
// another call is using it.
Module module;

// The function type comes from the slot, and nothing compares it with what the library really
// exports under that name: a slot of the wrong type still binds and fails when it is called. A
// missing name stores null.
template <typename F>
void bind(void* library, F& slot, const char* name) {
    slot = reinterpret_cast<F>(dlsym(library, name));
}

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a run cannot bend the figure.
jlong nanosSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

// ---- Sample records ------------------------------------------------------------

class Block {
public:
    // calloc matters here: the builders set just the fields they need, and the rest must read as
    // zero or null, which the conversion takes as "no such parts". Blocks are not released, so
    // addresses given to Java and to the module stay valid for the life of the process.
    explicit Block(size_t size) : base_(static_cast<unsigned char*>(std::calloc(1, size))), size_(size) {}
    template <typename T>
    T* take(int32_t count = 1) {
        // Rounds the offset up to a multiple of 8 so that doubles and pointers in the next array
        // are aligned. With 13 bytes used, 13 + 7 = 20 and clearing the low three bits gives 16;
        // an offset of 16 stays 16.
        used_ = (used_ + 7) & ~size_t{7};
        T* result = reinterpret_cast<T*>(base_ + used_);
        used_ += sizeof(T) * static_cast<size_t>(count);
        // Stops the process before the caller can write past the block. A sample that outgrows its
        // block therefore needs a larger size at its construction; the block cannot grow, because
        // pointers into it have already been given out.
        if (used_ > size_) std::abort();
        return result;
    }
    unsigned char* base() const { return base_; }
    // The end of the last array taken, alignment gaps included. It becomes the capacity of the
    // buffer that Java reads.
    size_t used() const { return used_; }

private:
    unsigned char* base_;
    size_t size_;
    size_t used_ = 0;
};

// Takes the array by reference so that N is the real field size. A text of N or more bytes is cut
// to N - 1 and terminated; a shorter one has the rest of the field filled with zeros by strncpy.
template <size_t N>
void put(char (&field)[N], const char* text) {
    std::strncpy(field, text, N - 1);
    field[N - 1] = 0;
}

void fillPoints(PointRecord* points, int32_t count, double origin) {
    for (int32_t i = 0; i < count; ++i) {
        points[i].size = sizeof(PointRecord);
        points[i].y = origin + i * 0.5;
        points[i].x = origin * 2 + i * 0.25;
        points[i].z = 0;
        points[i].kind = i % 3;
    }
}

// Repeats four name and value pairs, so attribute 4 is like attribute 0 again. The fourth pair
// holds the one non-ASCII letter: the small object, with three attributes, does not reach it,
// while the huge one does.
void fillAttributes(AttributeRecord* attributes, int32_t count) {
    static const char* const names[] = {"NAZWA", "RODZAJ", "UWAGI", "STATUS"};
    static const char* const values[] = {"Droga gminna", "asfalt", "brak uwag", "istniejący"};
    for (int32_t i = 0; i < count; ++i) {
        attributes[i].size = sizeof(AttributeRecord);
        put(attributes[i].text1, names[i % 4]);
        put(attributes[i].text2, values[i % 4]);
    }
}

// The record is the first thing taken from its block, so its address is also the block's base. A
// reader of the bytes can rely on the object record being at offset 0.
struct Sample {
    KartexObjectRecord* record = nullptr;
    Block* block = nullptr;
};

// Status 1 is what minimalObject turns into a false first constructor argument; other values give
// true.
void header(KartexObjectRecord* o, const char* identifier) {
    o->size = sizeof(KartexObjectRecord);
    put(o->code, "DROGA_GMINNA");
    put(o->identifier, identifier);
    o->status = 1;
}

// The typical object is the one bench_map uses too (TypicalObject.java): the
// Java side scripts it as the test module's answer to a map query, and
// copyTypical copies that answer's first record, parts and all, into a block
// of its own, so that the benchmark module can answer with it.
Sample typicalSample;

// Copies one array flat: pointers inside the copied elements still lead to the source. The caller
// has to replace them, as copyDeep does for the points of edges, hatches and texts. An absent or
// empty source gives null and takes no room.
template <typename T>
T* copyOf(Block* block, const T* from, int32_t count) {
    if (!from || count <= 0) return nullptr;
    T* to = block->take<T>(count);
    std::memcpy(static_cast<void*>(to), static_cast<const void*>(from),
                sizeof(T) * static_cast<size_t>(count));
    return to;
}

// Copies the object record whole first, which brings the counts and plain fields, then replaces
// the part pointers one by one with copies in the same block. A pointer left as it was would lead
// into an answer that copyTypical hands back right afterwards. An object whose parts need more
// than 64 KiB ends in the abort of Block::take.
Sample copyDeep(const KartexObjectRecord& from) {
    Block* block = new Block(64 * 1024);
    auto* o = block->take<KartexObjectRecord>();
    std::memcpy(static_cast<void*>(o), static_cast<const void*>(&from), sizeof from);
    o->status = 1;  // an object the stream fetches
    o->attributes = copyOf(block, from.attributes, from.attributeCount);
    o->points = copyOf(block, from.points, from.pointCount);
    o->relations = copyOf(block, from.relations, from.relationCount);
    o->documents = copyOf(block, from.documents, from.documentCount);
    o->symbols = copyOf(block, from.symbols, from.symbolCount);
    o->edges = copyOf(block, from.edges, from.edgeCount);
    // The flat copy left each edge pointing at the source's points, so they get their own copies.
    // The null test is needed because the count comes from the source and may be positive where
    // the array is null.
    for (int32_t i = 0; o->edges && i < o->edgeCount; ++i)
        o->edges[i].points = copyOf(block, from.edges[i].points, from.edges[i].pointCount);
    o->hatches = copyOf(block, from.hatches, from.hatchCount);
    for (int32_t i = 0; o->hatches && i < o->hatchCount; ++i)
        o->hatches[i].points = copyOf(block, from.hatches[i].points, from.hatches[i].pointCount);
    o->texts = copyOf(block, from.texts, from.textCount);
    for (int32_t i = 0; o->texts && i < o->textCount; ++i)
        o->texts[i].points = copyOf(block, from.texts[i].points, from.texts[i].pointCount);
    return {o, block};
}

// A few attributes and no geometry.
Sample buildSmall() {
    // Room for the object record and three attributes; used() reports what they really take, so
    // the spare bytes are not shown to Java.
    Block* block = new Block(4096);
    auto* o = block->take<KartexObjectRecord>();
    header(o, "PL.0012.00001.01");
    o->attributes = block->take<AttributeRecord>(3);
    o->attributeCount = 3;
    fillAttributes(o->attributes, 3);
    return {o, block};
}

// Thousands of parts of every kind, for the local-reference count.
Sample buildHuge() {
    constexpr int32_t kAttributes = 5000, kEdges = 2000, kTexts = 1000, kPoints = 50;
    // The sum of all arrays taken below, plus slack: each take can lose up to 7 bytes to
    // alignment, which the 16 per edge and per text cover, and the last 4096 holds the object
    // record and the gaps before the large arrays. Adding parts below without adding them here
    // leads to the abort in take.
    Block* block = new Block(static_cast<size_t>(kAttributes) * sizeof(AttributeRecord) +
                             kEdges * (sizeof(EdgeRecord) + kPoints * sizeof(PointRecord) + 16) +
                             kTexts * (sizeof(TextRecord) + 10 * sizeof(PointRecord) + 16) + 4096);
    auto* o = block->take<KartexObjectRecord>();
    header(o, "PL.HUGE");
    o->attributes = block->take<AttributeRecord>(kAttributes);
    o->attributeCount = kAttributes;
    fillAttributes(o->attributes, kAttributes);
    o->edges = block->take<EdgeRecord>(kEdges);
    o->edgeCount = kEdges;
    for (int32_t i = 0; i < kEdges; ++i) {
        EdgeRecord& e = o->edges[i];
        e.size = sizeof e;
        put(e.text1, "KRAWEDZ");
        put(e.text4, "linia");
        e.points = block->take<PointRecord>(kPoints);
        e.pointCount = kPoints;
        // The edge's index is the origin, so edges differ: edge 7 starts at y = 7, x = 14.
        fillPoints(e.points, kPoints, i);
    }
    o->texts = block->take<TextRecord>(kTexts);
    o->textCount = kTexts;
    for (int32_t i = 0; i < kTexts; ++i) {
        TextRecord& t = o->texts[i];
        t.size = sizeof t;
        put(t.text1, "OPIS");
        put(t.displayed, "tekst");
        // With no reference, no padding and ten points, these texts take variant 4 in the
        // conversion, the plain curved one.
        t.referenceY = VORN_NO_REFERENCE;
        t.referenceX = VORN_NO_REFERENCE;
        t.noPadding = 1;
        t.points = block->take<PointRecord>(10);
        t.pointCount = 10;
        fillPoints(t.points, 10, i);
    }
    return {o, block};
}

// Built at the first call and kept; the language makes this initialisation run once even when
// threads meet here. The first call is slow and enlarges the process, so it does not belong inside
// a timed stretch or between two memory readings.
Sample& huge() {
    static Sample sample = buildHuge();
    return sample;
}

// Its record and block are null until copyTypical has succeeded, unlike the other two samples,
// which build themselves when asked for.
Sample& typical() { return typicalSample; }

Sample& small() {
    static Sample sample = buildSmall();
    return sample;
}

// Compares addresses and does not follow the argument. Listing the three samples also builds the
// small and the huge one if they do not exist yet, whichever address is asked for.
Sample* sampleAt(jlong address) {
    for (Sample* s : {&typical(), &small(), &huge()})
        if (reinterpret_cast<jlong>(s->record) == address) return s;
    return nullptr;
}

// ---- The floor: a hand-written conversion -----------------------------------------

// The classes the conversion builds, and their constructors.
namespace java {
constexpr const char* kKartexObject = "vorn/eservice/impexp/KartexObject";
// Twelve parameters, in the order of k[0] to k[11] in minimalObject. The arguments go through
// untyped jvalue slots, so a change of order or type here must be made there too; no compiler
// check links the two.
constexpr const char* kKartexObjectNew =
    "(ZLjava/lang/String;Ljava/lang/String;B[Lvorn/eservice/impexp/AttrData;[Lvorn/eservice/impexp/RelData;"
    "[Lvorn/eservice/impexp/Document;[Lmox/graph/PointExt2D;[Lvorn/common/impexp/kxv/Edge;"
    "[Lvorn/common/impexp/kxv/Hatch;[Lvorn/common/impexp/kxv/Symbol;[Lvorn/common/impexp/kxv/Text;)V";
// The array is made of this class but passed where the constructor declares AttrData[]. That works
// through Java's array covariance and needs this class to be a subtype of AttrData.
constexpr const char* kAttr = "vorn/eservice/impexp/ZentoAttrData";
constexpr const char* kAttrNew = "(Ljava/lang/String;Ljava/lang/String;)V";
constexpr const char* kRel = "vorn/eservice/impexp/RelData";
constexpr const char* kRelNew = "(Ljava/lang/String;Ljava/lang/String;)V";
constexpr const char* kPoint = "mox/graph/PointExt2D";
constexpr const char* kPointNew = "(DDB)V";
constexpr const char* kEdge = "vorn/common/impexp/kxv/Edge";
constexpr const char* kEdgeNew = "(Ljava/lang/String;IILjava/lang/String;IDDZ[Lmox/graph/PointExt2D;)V";
constexpr const char* kHatch = "vorn/common/impexp/kxv/Hatch";
constexpr const char* kHatchNew = "(Ljava/lang/String;IILjava/lang/String;DDD[Lmox/graph/PointExt2D;)V";
constexpr const char* kSymbol = "vorn/common/impexp/kxv/Symbol";
constexpr const char* kSymbolNew = "(Ljava/lang/String;IILjava/lang/String;DDDDD)V";
// The element class of the texts array. The elements themselves are instances of the variant
// classes below.
constexpr const char* kText = "vorn/common/impexp/kxv/Text";
// The seven parameters that all text variants begin with. The literal is left open: each variant's
// own literal joins it and closes the parameter list.
#define VORNIMP_TEXT_HEAD "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID"
// Indexed by linear (0) or curved (4), + 1 when referenced, + 2 when padded.
constexpr const char* kVariants[8][2] = {
    {"vorn/common/impexp/kxv/Text$Linear", VORNIMP_TEXT_HEAD "DDD)V"},
    {"vorn/common/impexp/kxv/Text$Linear$Referenced", VORNIMP_TEXT_HEAD "DDDDD)V"},
    {"vorn/common/impexp/kxv/Text$Linear$Padded", VORNIMP_TEXT_HEAD "DDDI)V"},
    {"vorn/common/impexp/kxv/Text$Linear$Referenced$Padded", VORNIMP_TEXT_HEAD "DDDDDI)V"},
    {"vorn/common/impexp/kxv/Text$Curved", VORNIMP_TEXT_HEAD "[Lmox/graph/PointExt2D;)V"},
    {"vorn/common/impexp/kxv/Text$Curved$Referenced", VORNIMP_TEXT_HEAD "[Lmox/graph/PointExt2D;DD)V"},
    {"vorn/common/impexp/kxv/Text$Curved$Padded", VORNIMP_TEXT_HEAD "[Lmox/graph/PointExt2D;I)V"},
    {"vorn/common/impexp/kxv/Text$Curved$Referenced$Padded",
     VORNIMP_TEXT_HEAD "[Lmox/graph/PointExt2D;DDI)V"},
};
#undef VORNIMP_TEXT_HEAD
}  // namespace java

// The classes are global references because local ones end when the native method returns, while
// this is kept between calls. Holding the classes also keeps them loaded, which the method IDs
// depend on.
struct Minimal {
    bool ready = false;
    jclass kartex, attr, rel, point, edge, hatch, symbol, text, variant[8];
    jmethodID kartexNew, attrNew, relNew, pointNew, edgeNew, hatchNew, symbolNew, variantNew[8];
};
Minimal minimal;

// Returns null with the exception pending when the class is not found. The local reference is
// deleted at once, so the lookups leave nothing behind in the reference count of the calling
// thread.
jclass globalClass(JNIEnv* env, const char* name) {
    jclass local = env->FindClass(name);
    if (!local) return nullptr;
    jclass global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    return global;
}

// Looks everything up once, so that later conversions pay for object creation alone. The first
// floorQuery carries this cost and should be a warm-up call. On failure the exception is left
// pending for the Java caller.
bool prepareMinimal(JNIEnv* env) {
    if (minimal.ready) return true;
    Minimal& m = minimal;
    m.kartex = globalClass(env, java::kKartexObject);
    m.attr = globalClass(env, java::kAttr);
    m.rel = globalClass(env, java::kRel);
    m.point = globalClass(env, java::kPoint);
    m.edge = globalClass(env, java::kEdge);
    m.hatch = globalClass(env, java::kHatch);
    m.symbol = globalClass(env, java::kSymbol);
    m.text = globalClass(env, java::kText);
    // A class that was not found is null here, and GetMethodID must not be given a null class.
    if (env->ExceptionCheck()) return false;
    m.kartexNew = env->GetMethodID(m.kartex, "<init>", java::kKartexObjectNew);
    m.attrNew = env->GetMethodID(m.attr, "<init>", java::kAttrNew);
    m.relNew = env->GetMethodID(m.rel, "<init>", java::kRelNew);
    m.pointNew = env->GetMethodID(m.point, "<init>", java::kPointNew);
    m.edgeNew = env->GetMethodID(m.edge, "<init>", java::kEdgeNew);
    m.hatchNew = env->GetMethodID(m.hatch, "<init>", java::kHatchNew);
    m.symbolNew = env->GetMethodID(m.symbol, "<init>", java::kSymbolNew);
    // Fills both variant arrays with the same index, so a class and its constructor stay paired.
    // The loop ends at the first variant that raises an exception.
    for (int i = 0; i < 8 && !env->ExceptionCheck(); ++i) {
        m.variant[i] = globalClass(env, java::kVariants[i][0]);
        if (m.variant[i]) m.variantNew[i] = env->GetMethodID(m.variant[i], "<init>", java::kVariants[i][1]);
    }
    // Set last, so a partly filled structure is not taken as ready and the next call looks
    // everything up again.
    m.ready = !env->ExceptionCheck();
    return m.ready;
}

// A text's reference coordinate is one unless it is the "no reference" value
// (so NaN counts as one, as the library has it).
bool isReference(double value) { return !(value == VORN_NO_REFERENCE); }

// Decodes a CP1250 field. Each byte becomes exactly one UTF-16 unit, so a buffer of N units is
// enough. An empty field gives an empty string, not null.
template <size_t N>
jstring text(JNIEnv* env, const char (&field)[N]) {
    jchar units[N];
    size_t n = 0;
    // The bound is tested before the byte, so a field filled to its last byte without a terminator
    // is read to its end and no further.
    for (; n < N && field[n]; ++n) {
        // Plain char may be signed, and a high byte would then be a negative index. As unsigned,
        // byte 0xB9 reads table entry 0xB9 - 0x80 = 0x39; bytes below 0x80 are their own code and
        // skip the table.
        const auto b = static_cast<unsigned char>(field[n]);
        units[n] = b < 0x80 ? b : static_cast<jchar>(vornimp::platform::kCp1250High[b - 0x80]);
    }
    return env->NewString(units, static_cast<jsize>(n));
}

template <size_t N>
jstring utf(JNIEnv* env, const char (&field)[N]) {
    return env->NewStringUTF(field);  // the samples' identifiers and codes are terminated ASCII
}

// Gives null, not an empty array, when there are no points; the callers pass that null on to the
// constructors and test for it before deleting. The array is a local reference that the caller has
// to delete.
jobjectArray points(JNIEnv* env, const PointRecord* p, int32_t n) {
    if (!p || n <= 0) return nullptr;
    jobjectArray array = env->NewObjectArray(n, minimal.point, nullptr);
    for (int32_t i = 0; i < n; ++i) {
        jvalue a[3];
        // The constructor takes x before y. Both are doubles, so a swap would go unnoticed by the
        // compiler and by JNI.
        a[0].d = p[i].x;
        a[1].d = p[i].y;
        a[2].b = static_cast<jbyte>(p[i].kind);
        jobject o = env->NewObjectA(minimal.point, minimal.pointNew, a);
        env->SetObjectArrayElement(array, i, o);
        // The array now keeps the point alive. JNI guarantees room for just 16 local references
        // unless more are asked for, and one edge of the huge object already has 50 points.
        env->DeleteLocalRef(o);
    }
    return array;
}

// Deletes slots from `from` up to but not including `to`. The range may hold only object slots:
// jvalue is a union, and a number read as a reference would hand the JVM a meaningless pointer.
void dropRefs(JNIEnv* env, const jvalue* a, int from, int to) {
    for (int i = from; i < to; ++i)
        if (a[i].l) env->DeleteLocalRef(a[i].l);
}

// Works from the leaves up: strings and point arrays first, then the part that takes them, then
// the array of parts, and last the object. What a finished part has taken in is deleted at once,
// so the number of live references does not grow with the number of parts. The returned local
// reference belongs to the caller.
jobject minimalObject(JNIEnv* env, const KartexObjectRecord& r) {
    jvalue k[12];
    k[0].z = r.status != 1;
    k[1].l = utf(env, r.identifier);
    k[2].l = utf(env, r.code);
    // Bit 1 is set when some edge has no points array, bit 2 when some hatch has none; an object
    // with both gets 3. The test is on the pointer, not on the count.
    jbyte flags = 0;
    for (int32_t i = 0; r.edges && i < r.edgeCount; ++i)
        if (!r.edges[i].points) flags |= 1;
    for (int32_t i = 0; r.hatches && i < r.hatchCount; ++i)
        if (!r.hatches[i].points) flags |= 2;
    k[3].b = flags;
    // k starts uninitialised, so a slot without parts must be set to null explicitly: the
    // constructor receives it, and dropRefs tests it at the end.
    k[4].l = nullptr;
    if (r.attributes && r.attributeCount > 0) {
        jobjectArray array = env->NewObjectArray(r.attributeCount, minimal.attr, nullptr);
        for (int32_t i = 0; i < r.attributeCount; ++i) {
            jvalue a[2];
            a[0].l = text(env, r.attributes[i].text1);
            a[1].l = text(env, r.attributes[i].text2);
            jobject o = env->NewObjectA(minimal.attr, minimal.attrNew, a);
            // Two strings and one object are made per attribute and dropped again in the same
            // turn. The 5000 attributes of the huge object thus make 15000 references, with no
            // more than three of them live at once beside the array.
            dropRefs(env, a, 0, 2);
            env->SetObjectArrayElement(array, i, o);
            env->DeleteLocalRef(o);
        }
        k[4].l = array;
    }
    k[5].l = nullptr;
    if (r.relations && r.relationCount > 0) {
        jobjectArray array = env->NewObjectArray(r.relationCount, minimal.rel, nullptr);
        for (int32_t i = 0; i < r.relationCount; ++i) {
            jvalue a[2];
            a[0].l = text(env, r.relations[i].text1);
            a[1].l = text(env, r.relations[i].text3);
            jobject o = env->NewObjectA(minimal.rel, minimal.relNew, a);
            dropRefs(env, a, 0, 2);
            env->SetObjectArrayElement(array, i, o);
            env->DeleteLocalRef(o);
        }
        k[5].l = array;
    }
    k[6].l = nullptr;  // the samples have no documents
    k[7].l = points(env, r.points, r.pointCount);
    k[8].l = nullptr;
    if (r.edges && r.edgeCount > 0) {
        jobjectArray array = env->NewObjectArray(r.edgeCount, minimal.edge, nullptr);
        for (int32_t i = 0; i < r.edgeCount; ++i) {
            const EdgeRecord& e = r.edges[i];
            jvalue a[9];
            a[0].l = text(env, e.text1);
            a[1].i = e.number2;
            a[2].i = e.number3;
            a[3].l = text(env, e.text4);
            a[4].i = e.number5;
            a[5].d = e.value6;
            a[6].d = e.value7;
            // Reduced to the two JNI constants because jboolean has 8 bits: a wider value such as
            // 256 would otherwise be cut to 0.
            a[7].z = e.flag8 ? JNI_TRUE : JNI_FALSE;
            a[8].l = points(env, e.points, e.pointCount);
            jobject o = env->NewObjectA(minimal.edge, minimal.edgeNew, a);
            // The references are deleted by slot, not with dropRefs over the whole array, because
            // the slots between them hold numbers.
            env->DeleteLocalRef(a[0].l);
            env->DeleteLocalRef(a[3].l);
            // points gives null for an edge without points, so there may be nothing to delete.
            if (a[8].l) env->DeleteLocalRef(a[8].l);
            env->SetObjectArrayElement(array, i, o);
            env->DeleteLocalRef(o);
        }
        k[8].l = array;
    }
    k[9].l = nullptr;
    if (r.hatches && r.hatchCount > 0) {
        jobjectArray array = env->NewObjectArray(r.hatchCount, minimal.hatch, nullptr);
        for (int32_t i = 0; i < r.hatchCount; ++i) {
            const HatchRecord& h = r.hatches[i];
            jvalue a[8];
            a[0].l = text(env, h.text1);
            a[1].i = h.number2;
            a[2].i = h.number3;
            a[3].l = text(env, h.text4);
            a[4].d = h.value5;
            a[5].d = h.value6;
            a[6].d = h.value7;
            // A hatch has its points in slot 7, one earlier than an edge; its three doubles come
            // before them.
            a[7].l = points(env, h.points, h.pointCount);
            jobject o = env->NewObjectA(minimal.hatch, minimal.hatchNew, a);
            env->DeleteLocalRef(a[0].l);
            env->DeleteLocalRef(a[3].l);
            if (a[7].l) env->DeleteLocalRef(a[7].l);
            env->SetObjectArrayElement(array, i, o);
            env->DeleteLocalRef(o);
        }
        k[9].l = array;
    }
    k[10].l = nullptr;
    if (r.symbols && r.symbolCount > 0) {
        jobjectArray array = env->NewObjectArray(r.symbolCount, minimal.symbol, nullptr);
        for (int32_t i = 0; i < r.symbolCount; ++i) {
            const SymbolRecord& s = r.symbols[i];
            jvalue a[9];
            a[0].l = text(env, s.text1);
            a[1].i = s.number2;
            a[2].i = s.number3;
            a[3].l = text(env, s.text4);
            a[4].d = s.value5;
            a[5].d = s.value6;
            a[6].d = s.value7;
            a[7].d = s.value8;
            a[8].d = s.value9;
            jobject o = env->NewObjectA(minimal.symbol, minimal.symbolNew, a);
            env->DeleteLocalRef(a[0].l);
            env->DeleteLocalRef(a[3].l);
            env->SetObjectArrayElement(array, i, o);
            env->DeleteLocalRef(o);
        }
        k[10].l = array;
    }
    k[11].l = nullptr;
    if (r.texts && r.textCount > 0) {
        jobjectArray array = env->NewObjectArray(r.textCount, minimal.text, nullptr);
        for (int32_t i = 0; i < r.textCount; ++i) {
            const TextRecord& t = r.texts[i];
            // The count alone decides between linear and curved. A text with a positive count but
            // no points array is still curved and passes a null curve.
            const bool linear = t.pointCount == 0;
            // Both coordinates must be real ones; if either holds the "no reference" value, the
            // text counts as unreferenced and neither is passed.
            const bool referenced = isReference(t.referenceY) && isReference(t.referenceX);
            // Ten points, a reference and noPadding 0 give 4 + 1 + 2 = 7, the last row of
            // kVariants; no points, no reference and noPadding 1 give 0, the first row.
            const int v = (linear ? 0 : 4) + (referenced ? 1 : 0) + (t.noPadding == 0 ? 2 : 0);
            // The longest list is that of variant 3, linear, referenced and padded: 7 common
            // arguments, 3 for the anchor, 2 for the reference and 1 for the padding make 13.
            jvalue a[13];
            int n = 0;
            a[n++].l = text(env, t.text1);
            a[n++].i = t.number2;
            a[n++].i = t.number3;
            a[n++].l = text(env, t.text4);
            a[n++].l = text(env, t.displayed);
            a[n++].i = t.number6;
            a[n++].d = t.value7;
            // Kept apart from the slots because slot 7 holds the curve for a curved text but a
            // double for a linear one, so it cannot be tested for null later.
            jobject curve = nullptr;
            if (linear) {
                a[n++].d = t.anchorX;
                a[n++].d = t.anchorY;
                a[n++].d = t.afterAnchor;
            } else {
                a[n++].l = curve = points(env, t.points, t.pointCount);
            }
            // The optional arguments are appended in the order of the signatures: anchor or curve,
            // then reference, then padding. The conditions must be the ones v was computed from,
            // or the arguments would not fit the chosen constructor.
            if (referenced) {
                a[n++].d = t.referenceX;
                a[n++].d = t.referenceY;
            }
            if (t.noPadding == 0) a[n++].i = t.padding;
            jobject o = env->NewObjectA(minimal.variant[v], minimal.variantNew[v], a);
            env->DeleteLocalRef(a[0].l);
            env->DeleteLocalRef(a[3].l);
            env->DeleteLocalRef(a[4].l);
            if (curve) env->DeleteLocalRef(curve);
            env->SetObjectArrayElement(array, i, o);
            env->DeleteLocalRef(o);
        }
        k[11].l = array;
    }
    jobject object = env->NewObjectA(minimal.kartex, minimal.kartexNew, k);
    // Slot 0 is a boolean and slot 3 a byte, so the references lie in 1 to 2 and 4 to 11, which
    // takes two ranges.
    dropRefs(env, k, 1, 3);
    dropRefs(env, k, 4, 12);
    return object;
}

// ---- Counting local references ------------------------------------------------------
//
// The calling thread's JNI function table is replaced by a copy whose
// reference-making functions count what they make; DeleteLocalRef counts what
// goes. References a native method returns are freed by the JVM, uncounted.

const JNINativeInterface_* originalTable = nullptr;
// A full copy of the table, so functions that are not replaced still lead straight into the JVM.
JNINativeInterface_ countingTable;
// Plain integers, as counting is meant for one thread: the switch, the counted calls and the
// reading of the results belong on the same one.
int64_t refsMade = 0, refsDeleted = 0, refsPeak = 0;

// A null result is a failed creation or, for some functions, "nothing there", and takes up no
// reference. With 10 made and 7 deleted, 3 are live, and the peak rises only if it was below 3.
void made(const void* ref) {
    if (!ref) return;
    ++refsMade;
    if (refsMade - refsDeleted > refsPeak) refsPeak = refsMade - refsDeleted;
}

// Calls through the saved table. Going through env would come back to this function, since env
// uses the counting table while counting is on.
jobject JNICALL countedNewObjectA(JNIEnv* env, jclass c, jmethodID m, const jvalue* a) {
    jobject r = originalTable->NewObjectA(env, c, m, a);
    made(r);
    return r;
}
jstring JNICALL countedNewString(JNIEnv* env, const jchar* u, jsize n) {
    jstring r = originalTable->NewString(env, u, n);
    made(r);
    return r;
}
jstring JNICALL countedNewStringUTF(JNIEnv* env, const char* t) {
    jstring r = originalTable->NewStringUTF(env, t);
    made(r);
    return r;
}
jobjectArray JNICALL countedNewObjectArray(JNIEnv* env, jsize n, jclass c, jobject init) {
    jobjectArray r = originalTable->NewObjectArray(env, n, c, init);
    made(r);
    return r;
}
jclass JNICALL countedFindClass(JNIEnv* env, const char* name) {
    jclass r = originalTable->FindClass(env, name);
    made(r);
    return r;
}
jobject JNICALL countedNewLocalRef(JNIEnv* env, jobject o) {
    jobject r = originalTable->NewLocalRef(env, o);
    made(r);
    return r;
}
jthrowable JNICALL countedExceptionOccurred(JNIEnv* env) {
    // With no exception pending this gives null, which made ignores, so a plain check does not
    // raise the count.
    jthrowable r = originalTable->ExceptionOccurred(env);
    made(r);
    return r;
}
jobject JNICALL countedGetObjectArrayElement(JNIEnv* env, jobjectArray a, jsize i) {
    jobject r = originalTable->GetObjectArrayElement(env, a, i);
    made(r);
    return r;
}
jobject JNICALL countedGetObjectField(JNIEnv* env, jobject o, jfieldID f) {
    jobject r = originalTable->GetObjectField(env, o, f);
    made(r);
    return r;
}
jobject JNICALL countedNewDirectByteBuffer(JNIEnv* env, void* address, jlong capacity) {
    jobject r = originalTable->NewDirectByteBuffer(env, address, capacity);
    made(r);
    return r;
}
// What a call into Java returns is a new local reference too (the library's
// Java builder hands its objects back this way).
jobject JNICALL countedCallStaticObjectMethodV(JNIEnv* env, jclass c, jmethodID m, va_list args) {
    jobject r = originalTable->CallStaticObjectMethodV(env, c, m, args);
    made(r);
    return r;
}
// Variable arguments cannot be handed on to another variadic function, so they go as a va_list to
// the V form, which also does the counting. Counting here as well would count the reference twice.
jobject JNICALL countedCallStaticObjectMethod(JNIEnv* env, jclass c, jmethodID m, ...) {
    va_list args;
    va_start(args, m);
    jobject r = countedCallStaticObjectMethodV(env, c, m, args);
    va_end(args);
    return r;
}
jobject JNICALL countedCallStaticObjectMethodA(JNIEnv* env, jclass c, jmethodID m, const jvalue* a) {
    jobject r = originalTable->CallStaticObjectMethodA(env, c, m, a);
    made(r);
    return r;
}
void JNICALL countedDeleteLocalRef(JNIEnv* env, jobject o) {
    // Deleting null does nothing in JNI, so it is not counted. A deleted reference counts even if
    // its making was not seen, which can lower the balance below the true number.
    if (o) ++refsDeleted;
    originalTable->DeleteLocalRef(env, o);
}

// ---- The module's map query --------------------------------------------------------

// The whole answer of one map query of the module, handed back when it goes.
struct Answer {
    KartexObjectRecord* records = nullptr;
    int32_t count = 0;
    // Stays -1 when the module has no map query, so callers that test for 0 treat that as a
    // refusal.
    int32_t result = -1;
    explicit Answer(int32_t connection) {
        StatisticsRecord statistics{};
        if (module.getObjectsExt)
            result = module.getObjectsExt(connection, "", nullptr, 0, 2, nullptr, 0, &records, &count,
                                          &statistics);
    }
    ~Answer() {
        // Runs whatever the result was, also with records still null. The benchmark module counts
        // a hand-back only when there are records, matching how it counts the queries.
        if (module.freeGetObjects) module.freeGetObjects(&records, &count);
    }
    // A copy would hand the same answer back a second time from its own destructor.
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
};

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) { return JNI_VERSION_1_6; }

// Drives the module at `path` from now on; false when it cannot be mapped.
JNIEXPORT jboolean JNICALL Java_vorn_bench_stream_BenchNatives_attach(JNIEnv* env, jclass, jstring path) {
    const char* p = env->GetStringUTFChars(path, nullptr);
    // RTLD_LOCAL keeps the exports of one module out of the symbol search of others, which matters
    // because both modules export the same EDI names. Opening a path that is already mapped gives
    // the existing mapping, with its global state.
    void* library = p ? dlopen(p, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (p) env->ReleaseStringUTFChars(path, p);
    if (!library) return JNI_FALSE;
    module = Module{};
    bind(library, module.vorn, "EDIVorn");
    bind(library, module.freeCookie, "EDIFreeVornCookie");
    bind(library, module.lastError, "EDIGetLastError");
    bind(library, module.freeText, "EDIFree");
    bind(library, module.getObjectsExt, "EDIVornGetObjectsExt");
    bind(library, module.freeGetObjects, "EDIFreeVornGetObjects");
    bind(library, module.reset, "tm_reset");
    bind(library, module.setLogLimit, "tm_set_call_log_limit");
    bind(library, module.scriptFor, "tm_script_for");
    bind(library, module.answerStatusList, "tm_set_answer_status_list");
    bind(library, module.answerRecord, "tm_set_answer_record");
    bind(library, module.setDelay, "tm_set_delay_us");
    bind(library, module.ledgerBalanced, "tm_ledger_balanced");
    bind(library, module.ledgerReport, "tm_ledger_report");
    bind(library, module.configure, "bench_module_configure");
    bind(library, module.outstanding, "bench_module_outstanding");
    // Needs the command pair and one of the two ways to script answers. The previous module's
    // slots are already replaced at this point, also when the result is false.
    return module.vorn && module.freeCookie && (module.reset || module.configure) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_vorn_bench_stream_BenchNatives_countLocalRefs(JNIEnv* env, jclass, jboolean on) {
    // Switching on twice just clears the counters. Without the second test the counting table
    // would be saved as the original, and each counting function would then call itself without
    // end.
    if (on && !originalTable) {
        originalTable = env->functions;
        countingTable = *originalTable;
        countingTable.NewObjectA = countedNewObjectA;
        countingTable.NewString = countedNewString;
        countingTable.NewStringUTF = countedNewStringUTF;
        countingTable.NewObjectArray = countedNewObjectArray;
        countingTable.FindClass = countedFindClass;
        countingTable.NewLocalRef = countedNewLocalRef;
        countingTable.ExceptionOccurred = countedExceptionOccurred;
        countingTable.GetObjectArrayElement = countedGetObjectArrayElement;
        countingTable.GetObjectField = countedGetObjectField;
        countingTable.NewDirectByteBuffer = countedNewDirectByteBuffer;
        countingTable.CallStaticObjectMethod = countedCallStaticObjectMethod;
        countingTable.CallStaticObjectMethodV = countedCallStaticObjectMethodV;
        countingTable.CallStaticObjectMethodA = countedCallStaticObjectMethodA;
        countingTable.DeleteLocalRef = countedDeleteLocalRef;
        // Switched over after all entries are in place. JNI environments belong to threads, so
        // calls on other threads keep using their own table and are not counted.
        env->functions = &countingTable;
    } else if (!on && originalTable) {
        // Must be called on the thread that switched counting on, as that thread's environment is
        // the one holding the counting table.
        env->functions = originalTable;
        originalTable = nullptr;
    }
    // Clears the counters when switching off too, so the results have to be read before that.
    refsMade = refsDeleted = refsPeak = 0;
}

// References made and not deleted since counting began (or since the last call).
JNIEXPORT jlong JNICALL Java_vorn_bench_stream_BenchNatives_refsLeft(JNIEnv*, jclass) {
    return refsMade - refsDeleted;
}

JNIEXPORT jlong JNICALL Java_vorn_bench_stream_BenchNatives_refsMade(JNIEnv*, jclass) { return refsMade; }

// The most references that were live at once since counting began.
JNIEXPORT jlong JNICALL Java_vorn_bench_stream_BenchNatives_refsPeak(JNIEnv*, jclass) { return refsPeak; }

JNIEXPORT jlong JNICALL Java_vorn_bench_stream_BenchNatives_hugeObject(JNIEnv*, jclass) {
    return reinterpret_cast<jlong>(huge().record);
}

JNIEXPORT jlong JNICALL Java_vorn_bench_stream_BenchNatives_typicalObject(JNIEnv*, jclass) {
    return reinterpret_cast<jlong>(typical().record);
}

// Copies the first record of the map query answer of the test module at
// `path` (scripted by the caller) as the typical object; its address, or 0.
JNIEXPORT jlong JNICALL Java_vorn_bench_stream_BenchNatives_copyTypical(JNIEnv* env, jclass, jstring path) {
    // The copy is made once. Later calls return the same address and do not look at the path, so a
    // newly scripted answer does not replace the sample.
    if (typicalSample.record) return reinterpret_cast<jlong>(typicalSample.record);
    const char* p = env->GetStringUTFChars(path, nullptr);
    if (!p) return 0;
    void* library = dlopen(p, RTLD_NOW | RTLD_LOCAL);
    env->ReleaseStringUTFChars(path, p);
    if (!library) return 0;
    EDIConnectFn connect = nullptr;
    EDIDisconnectFn disconnect = nullptr;
    EDIVornGetObjectsExtFn query = nullptr;
    EDIFreeVornGetObjectsFn free = nullptr;
    bind(library, connect, "EDIConnect");
    bind(library, disconnect, "EDIDisconnect");
    bind(library, query, "EDIVornGetObjectsExt");
    bind(library, free, "EDIFreeVornGetObjects");
    if (connect && disconnect && query && free) {
        char* error = nullptr;
        const int32_t connection = connect("bench", &error);
        KartexObjectRecord* records = nullptr;
        int32_t count = 0;
        StatisticsRecord statistics{};
        // A connection of 0 counts as a failed connect and is neither queried nor closed.
        if (connection != 0 &&
            query(connection, "", nullptr, 0, 2, nullptr, 0, &records, &count, &statistics) == 0 && records &&
            count > 0)
            typicalSample = copyDeep(records[0]);
        // The order matters: the copy above reads the module's memory, so it comes before the
        // hand-back, and the hand-back comes before the disconnect and the unmapping.
        if (records) free(&records, &count);
        if (connection != 0) disconnect(connection, &error);
    }
    // Gives up just this function's hold. If the same module was also opened by attach, it stays
    // mapped and the slots bound there remain valid.
    dlclose(library);
    return reinterpret_cast<jlong>(typicalSample.record);
}

JNIEXPORT jlong JNICALL Java_vorn_bench_stream_BenchNatives_smallObject(JNIEnv*, jclass) {
    return reinterpret_cast<jlong>(small().record);
}

JNIEXPORT jobject JNICALL Java_vorn_bench_stream_BenchNatives_bytesOf(JNIEnv* env, jclass, jlong record) {
    Sample* s = sampleAt(record);
    if (!s) return nullptr;
    // The buffer is a view of the sample, not a copy: a write from Java would change what the
    // module answers with. Pointers in the records are absolute, so a reader subtracts the
    // record's address to get an offset. A new direct buffer reads big-endian until the Java side
    // sets the native order.
    return env->NewDirectByteBuffer(s->block->base(), static_cast<jlong>(s->block->used()));
}

JNIEXPORT jint JNICALL Java_vorn_bench_stream_BenchNatives_pointerSize(JNIEnv*, jclass) {
    // 8 in a 64-bit build and 4 in a 32-bit one; the offsets of the fields after a pointer in the
    // records depend on it.
    return static_cast<jint>(sizeof(void*));
}

// The floor: one map query of the module, its answer converted by hand into
// an array and handed back.
JNIEXPORT jobjectArray JNICALL Java_vorn_bench_stream_BenchNatives_floorQuery(JNIEnv* env, jclass,
                                                                              jint connection) {
    // Done before the query, so that a failed lookup leaves no answer to hand back.
    if (!prepareMinimal(env)) return nullptr;
    // Its destructor hands the answer back on all the returns below. The Java objects hold their
    // own copies of the data by then, so the returned array does not depend on the module's
    // memory.
    Answer answer(connection);
    // A successful query without records, as the benchmark module gives for an empty list, also
    // returns null and not an empty array.
    if (answer.result != 0 || !answer.records) return nullptr;
    jobjectArray array = env->NewObjectArray(answer.count, minimal.kartex, nullptr);
    for (int32_t i = 0; array && i < answer.count; ++i) {
        jobject o = minimalObject(env, answer.records[i]);
        env->SetObjectArrayElement(array, i, o);
        env->DeleteLocalRef(o);
    }
    return array;
}

// The module's own work for one map query: the query and its hand-back.
// Nanoseconds; -1 when the module refused.
JNIEXPORT jlong JNICALL Java_vorn_bench_stream_BenchNatives_queryDirect(JNIEnv*, jclass, jint connection) {
    const auto start = Clock::now();
    {
        // The inner block ends the answer's life before the clock is read, so that the hand-back
        // is part of the measured time.
        Answer answer(connection);
        if (answer.result != 0) return -1;
    }
    return nanosSince(start);
}

// The module's own work for `times` objects: command 6 and its hand-back,
// one after another, with nothing else. Nanoseconds.
JNIEXPORT jlong JNICALL Java_vorn_bench_stream_BenchNatives_fetchDirect(JNIEnv*, jclass, jint connection,
                                                                        jint times) {
    KartexObjectRecord record;
    const auto start = Clock::now();
    for (jint i = 0; i < times; ++i) {
        // The record is cleared in each turn, because the module has written its answer, part
        // pointers included, into the same memory the turn before. This clearing and the filling
        // below are part of the measured time.
        std::memset(&record, 0, sizeof record);
        record.size = sizeof record;
        // Identifier and code follow the pattern of the lists that scriptStream sets up: "ID0",
        // "ID1" and so on with code "KOD".
        std::snprintf(record.identifier, sizeof record.identifier, "ID%d", i);
        std::strcpy(record.code, "KOD");
        record.status = 1;
        if (module.vorn(connection, 0, VORN_CMD_FETCH_OBJECT, &record) == 0)
            module.freeCookie(VORN_CMD_FETCH_OBJECT, &record);
    }
    return nanosSince(start);
}

// The module answers command 10 with `count` objects of status 1 and
// command 6 with the parts of `record` after `delayMicros`.
JNIEXPORT void JNICALL Java_vorn_bench_stream_BenchNatives_scriptStream(JNIEnv*, jclass, jint count,
                                                                        jlong record, jlong delayMicros) {
    // The number is an address from one of the calls that return a sample object. The parts are
    // read in place when the module answers, so they must outlive the stream; the samples do.
    const auto* object = reinterpret_cast<const KartexObjectRecord*>(record);
    if (module.configure) {
        // This module takes its delay in nanoseconds: 5 microseconds become 5000.
        module.configure(count, object, delayMicros * 1000);
        return;
    }
    // Without configure, attach has reported success only if tm_reset was found, so this path
    // belongs to the test module.
    module.reset();
    module.setLogLimit(0);
    module.answerStatusList(module.scriptFor(TM_ON_COMMAND, VORN_CMD_LIST_OBJECTS, nullptr), count, "KOD",
                            "ID", 1);
    const tm_script fetch = module.scriptFor(TM_ON_COMMAND, VORN_CMD_FETCH_OBJECT, nullptr);
    module.answerRecord(fetch, object);
    // Set on the same script as the record, so the wait applies to fetching an object and not to
    // the listing. The unit is already microseconds, so the value goes through unchanged.
    module.setDelay(fetch, delayMicros);
}

JNIEXPORT jboolean JNICALL Java_vorn_bench_stream_BenchNatives_ledgerBalanced(JNIEnv*, jclass) {
    // The benchmark module keeps a difference of counters, so 0 shows that as many answers came
    // back as went out, not which ones.
    if (module.outstanding) return module.outstanding() == 0 ? JNI_TRUE : JNI_FALSE;
    return module.ledgerBalanced() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jstring JNICALL Java_vorn_bench_stream_BenchNatives_ledgerReport(JNIEnv* env, jclass) {
    char buffer[4096];
    if (module.outstanding)
        std::snprintf(buffer, sizeof buffer, "%lld answers not handed back",
                      static_cast<long long>(module.outstanding()));
    else
        module.ledgerReport(buffer, sizeof buffer);
    return env->NewStringUTF(buffer);
}

// Resident memory of the process, in bytes.
JNIEXPORT jlong JNICALL Java_vorn_bench_stream_BenchNatives_residentBytes(JNIEnv*, jclass) {
    long pages = 0, resident = 0;
    // The first two numbers of statm are the total and the resident size, both in pages. If the
    // file cannot be opened or read, resident is 0 and so is the result.
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    // Pages to bytes: 2560 pages of 4096 bytes are 10485760. The cast comes first so that the
    // product is computed in 64 bits even where long has 32.
    return static_cast<jlong>(resident) * sysconf(_SC_PAGESIZE);
}

// CPU time in nanoseconds, of the whole process (every thread, the JVM's
// own included) or of the calling thread; -1 when the clock is missing.
static jlong cpuNanos(clockid_t clock) {
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return -1;
    // The seconds are widened before the multiplication, which would overflow a 32-bit type from 3
    // seconds on. 2 s and 5 ns give 2000000005.
    return static_cast<jlong>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

JNIEXPORT jlong JNICALL Java_vorn_bench_stream_BenchNatives_processCpuNanos(JNIEnv*, jclass) {
    return cpuNanos(CLOCK_PROCESS_CPUTIME_ID);
}

JNIEXPORT jlong JNICALL Java_vorn_bench_stream_BenchNatives_threadCpuNanos(JNIEnv*, jclass) {
    // Measures whichever thread calls it, so both readings of a difference must be taken on the
    // thread being measured. Taken from the process time over the same stretch, it leaves what the
    // other threads used.
    return cpuNanos(CLOCK_THREAD_CPUTIME_ID);
}

}  // extern "C"
