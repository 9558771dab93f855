// Baselines for the map object benchmark, in a JNI library of their own.
//
// The floor: the smallest hand-written JNI loop that turns a map object answer
// into the same Java object graph as the library does, making the same JNI
// calls (one NewObjectA per object, one string per text, one array per part
// list, the same local-reference deletions) and nothing else. Classes and
// constructors are looked up once.
//
// It also flattens an answer into one direct ByteBuffer in the documented
// 32-bit record layout (pointers become offsets into the buffer), from which
// plain Java builds the same graph.
//
// The answers come from the same module, through its own entry points.
#include <jni.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <vornimp/module_abi.h>

namespace {

// Both entry points stay null until bind has found them in the module. Answer calls them without a
// check, so fetch, convert and flatten need a bind that returned true first.
EDIVornGetObjectsExtFn getObjectsExt = nullptr;
EDIFreeVornGetObjectsFn freeGetObjects = nullptr;

// ---- Strings -----------------------------------------------------------------

// Windows-1250, the bytes 0x80..0xFF.
const char16_t kHigh[128] = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

// Each byte gives exactly one UTF-16 unit, so N units are enough for a full field. The loop stops
// at the first zero byte or after N bytes, which covers a field filled to its end without a
// terminator. Bytes below 0x80 pass unchanged; the rest index kHigh from 0x80, so 0x80 reads entry
// 0 and 0xFF reads entry 127.
template <size_t N>
jstring text(JNIEnv* env, const char (&field)[N]) {
    jchar units[N];
    size_t n = 0;
    for (; n < N && field[n]; ++n) {
        const auto b = static_cast<unsigned char>(field[n]);
        units[n] = b < 0x80 ? b : static_cast<jchar>(kHigh[b - 0x80]);
    }
    // NewString takes the length, so the units need no terminator. An empty field gives an empty
    // Java string, not null.
    return env->NewString(units, static_cast<jsize>(n));
}

// Hands the bytes over without a code page conversion, so the field has to hold valid modified
// UTF-8, which plain ASCII is.
template <size_t N>
jstring utf(JNIEnv* env, const char (&field)[N]) {
    // NewStringUTF reads up to a zero byte. The extra byte makes room for one when the field uses
    // all N bytes.
    char copy[N + 1];
    const size_t n = strnlen(field, N);
    std::memcpy(copy, field, n);
    copy[n] = 0;
    return env->NewStringUTF(copy);
}

// ---- Classes -------------------------------------------------------------------

struct JavaClass {
    // The name and signature are fixed by the tables below; cls and ctor are filled in by resolve
    // and then read by every conversion. The signature has to list the arguments in the order in
    // which the matching make function fills its jvalue array.
    const char* name;
    const char* signature;
    jclass cls = nullptr;
    jmethodID ctor = nullptr;
};

// The attribute list is declared as AttrData[] here but built as an array of ZentoAttrData, which
// works as long as ZentoAttrData is a subtype of AttrData.
JavaClass kartex{"vorn/eservice/impexp/KartexObject",
                 "(ZLjava/lang/String;Ljava/lang/String;B[Lvorn/eservice/impexp/AttrData;"
                 "[Lvorn/eservice/impexp/RelData;[Lvorn/eservice/impexp/Document;[Lmox/graph/PointExt2D;"
                 "[Lvorn/common/impexp/kxv/Edge;[Lvorn/common/impexp/kxv/Hatch;"
                 "[Lvorn/common/impexp/kxv/Symbol;[Lvorn/common/impexp/kxv/Text;)V"};
JavaClass attr{"vorn/eservice/impexp/ZentoAttrData", "(Ljava/lang/String;Ljava/lang/String;)V"};
JavaClass rel{"vorn/eservice/impexp/RelData", "(Ljava/lang/String;Ljava/lang/String;)V"};
JavaClass doc{"vorn/eservice/impexp/Document",
              "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
              "Ljava/lang/String;)V"};
JavaClass point{"mox/graph/PointExt2D", "(DDB)V"};
JavaClass edge{"vorn/common/impexp/kxv/Edge",
               "(Ljava/lang/String;IILjava/lang/String;IDDZ[Lmox/graph/PointExt2D;)V"};
JavaClass hatch{"vorn/common/impexp/kxv/Hatch",
                "(Ljava/lang/String;IILjava/lang/String;DDD[Lmox/graph/PointExt2D;)V"};
JavaClass symbol{"vorn/common/impexp/kxv/Symbol", "(Ljava/lang/String;IILjava/lang/String;DDDDD)V"};
// Serves as the element type of the text array, so that one array can hold all eight variants. The
// objects themselves are built from textVariant.
JavaClass textBase{"vorn/common/impexp/kxv/Text",
                   "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID)V"};
// Index: curved * 4 + referenced * 2 + padded.
JavaClass textVariant[8] = {
    {"vorn/common/impexp/kxv/Text$Linear",
     "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;IDDDD)V"},
    {"vorn/common/impexp/kxv/Text$Linear$Padded",
     "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;IDDDDI)V"},
    {"vorn/common/impexp/kxv/Text$Linear$Referenced",
     "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;IDDDDDD)V"},
    {"vorn/common/impexp/kxv/Text$Linear$Referenced$Padded",
     "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;IDDDDDDI)V"},
    {"vorn/common/impexp/kxv/Text$Curved",
     "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID[Lmox/graph/PointExt2D;)V"},
    {"vorn/common/impexp/kxv/Text$Curved$Padded",
     "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID[Lmox/graph/PointExt2D;I)V"},
    {"vorn/common/impexp/kxv/Text$Curved$Referenced",
     "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID[Lmox/graph/PointExt2D;DD)V"},
    {"vorn/common/impexp/kxv/Text$Curved$Referenced$Padded",
     "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID[Lmox/graph/PointExt2D;DDI)V"},
};

// The global reference keeps the class loaded, and with it the constructor's method ID stays valid
// across calls. On failure the JNI lookup leaves its Java exception pending, for example
// NoSuchMethodError when a signature does not match.
bool resolve(JNIEnv* env, JavaClass& c) {
    jclass local = env->FindClass(c.name);
    if (!local) return false;
    c.cls = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    c.ctor = env->GetMethodID(c.cls, "<init>", c.signature);
    return c.ctor != nullptr;
}

// Stops at the first class that fails, so that no further lookup runs with an exception pending.
bool resolveAll(JNIEnv* env) {
    for (JavaClass* c : {&kartex, &attr, &rel, &doc, &point, &edge, &hatch, &symbol, &textBase})
        if (!resolve(env, *c)) return false;
    for (JavaClass& c : textVariant)
        if (!resolve(env, c)) return false;
    return true;
}

// ---- The conversion loop ---------------------------------------------------------

void drop(JNIEnv* env, jobject ref) {
    // Absent lists arrive here as null, and those cost no JNI call.
    if (ref) env->DeleteLocalRef(ref);
}

// Builds one Java array from a record list, with make turning one record into a new local
// reference. A null pointer or a count of zero or less gives null rather than an empty array.
template <typename Record, typename Make>
jobjectArray array(JNIEnv* env, const JavaClass& element, const Record* records, int32_t count, Make make) {
    if (!records || count <= 0) return nullptr;
    jobjectArray result = env->NewObjectArray(count, element.cls, nullptr);
    for (int32_t i = 0; i < count; ++i) {
        jobject o = make(records[i]);
        env->SetObjectArrayElement(result, i, o);
        // The array now keeps the element alive. Dropping the local reference each round holds the
        // number of live ones constant, however long the list is.
        env->DeleteLocalRef(o);
    }
    return result;
}

// The Java constructor takes x before y. The kind is cut to its low byte, and Java sees that byte
// as signed: a kind of 200 arrives as -56.
jobject makePoint(JNIEnv* env, const PointRecord& p) {
    jvalue a[3];
    a[0].d = p.x;
    a[1].d = p.y;
    a[2].b = static_cast<jbyte>(p.kind & 0xFF);
    return env->NewObjectA(point.cls, point.ctor, a);
}

jobjectArray points(JNIEnv* env, const PointRecord* p, int32_t n) {
    return array(env, point, p, n, [env](const PointRecord& r) { return makePoint(env, r); });
}

// The strings are dropped once the constructor has returned, since from then on the Java object
// holds what it needs. The other make functions follow the same pattern.
jobject makeAttr(JNIEnv* env, const AttributeRecord& r) {
    jvalue a[2];
    a[0].l = text(env, r.text1);
    a[1].l = text(env, r.text2);
    jobject o = env->NewObjectA(attr.cls, attr.ctor, a);
    drop(env, a[0].l);
    drop(env, a[1].l);
    return o;
}

// The Java relation takes the first and the third text of the record; the others are not converted
// here.
jobject makeRel(JNIEnv* env, const RelationRecord& r) {
    jvalue a[2];
    a[0].l = text(env, r.text1);
    a[1].l = text(env, r.text3);
    jobject o = env->NewObjectA(rel.cls, rel.ctor, a);
    drop(env, a[0].l);
    drop(env, a[1].l);
    return o;
}

jobject makeDoc(JNIEnv* env, const DocumentRecord& r) {
    jvalue a[5];
    a[0].l = text(env, r.text1);
    a[1].l = text(env, r.text2);
    a[2].l = text(env, r.text3);
    a[3].l = text(env, r.text4);
    a[4].l = text(env, r.text5);
    jobject o = env->NewObjectA(doc.cls, doc.ctor, a);
    // All five arguments are references, so the whole array can be walked. This would not work for
    // the records below, which mix numbers into their arguments.
    for (auto& v : a) drop(env, v.l);
    return o;
}

jobject makeEdge(JNIEnv* env, const EdgeRecord& r) {
    jvalue a[9];
    a[0].l = text(env, r.text1);
    a[1].i = r.number2;
    a[2].i = r.number3;
    a[3].l = text(env, r.text4);
    a[4].i = r.number5;
    a[5].d = r.value6;
    a[6].d = r.value7;
    a[7].z = r.flag8;
    // Null when the edge has no points. makeObject reports a null points pointer separately
    // through missingGeometry.
    a[8].l = points(env, r.points, r.pointCount);
    jobject o = env->NewObjectA(edge.cls, edge.ctor, a);
    drop(env, a[0].l);
    drop(env, a[3].l);
    drop(env, a[8].l);
    return o;
}

jobject makeHatch(JNIEnv* env, const HatchRecord& r) {
    jvalue a[8];
    a[0].l = text(env, r.text1);
    a[1].i = r.number2;
    a[2].i = r.number3;
    a[3].l = text(env, r.text4);
    a[4].d = r.value5;
    a[5].d = r.value6;
    a[6].d = r.value7;
    a[7].l = points(env, r.points, r.pointCount);
    jobject o = env->NewObjectA(hatch.cls, hatch.ctor, a);
    drop(env, a[0].l);
    drop(env, a[3].l);
    drop(env, a[7].l);
    return o;
}

jobject makeSymbol(JNIEnv* env, const SymbolRecord& r) {
    jvalue a[9];
    a[0].l = text(env, r.text1);
    a[1].i = r.number2;
    a[2].i = r.number3;
    a[3].l = text(env, r.text4);
    a[4].d = r.value5;
    a[5].d = r.value6;
    a[6].d = r.value7;
    a[7].d = r.value8;
    a[8].d = r.value9;
    jobject o = env->NewObjectA(symbol.cls, symbol.ctor, a);
    drop(env, a[0].l);
    drop(env, a[3].l);
    return o;
}

// Picks one of eight classes from three independent properties and then appends the arguments in
// the order of that class's signature. The first seven arguments are common to all of them.
jobject makeText(JNIEnv* env, const TextRecord& r) {
    const bool curved = r.pointCount != 0;
    // A reference point counts only if both coordinates differ from the marker value; one marker
    // alone makes the text unreferenced.
    const bool referenced = r.referenceY != VORN_NO_REFERENCE && r.referenceX != VORN_NO_REFERENCE;
    const bool padded = r.noPadding == 0;
    // A curved text with padding but no reference gives 4 + 0 + 1 = 5, which is
    // Text$Curved$Padded.
    const JavaClass& c = textVariant[(curved ? 4 : 0) + (referenced ? 2 : 0) + (padded ? 1 : 0)];
    // The longest list is the linear, referenced and padded one: 7 common arguments, 3 for the
    // anchor, 2 for the reference and 1 for the padding make 13.
    jvalue a[13];
    int n = 0;
    a[n++].l = text(env, r.text1);
    a[n++].i = r.number2;
    a[n++].i = r.number3;
    a[n++].l = text(env, r.text4);
    a[n++].l = text(env, r.displayed);
    a[n++].i = r.number6;
    a[n++].d = r.value7;
    // Kept apart from the array because slot 7 holds a reference for a curved text and a double
    // for a linear one, so it cannot be dropped by its index.
    jobject curve = nullptr;
    if (curved) {
        curve = points(env, r.points, r.pointCount);
        a[n++].l = curve;
    } else {
        a[n++].d = r.anchorX;
        a[n++].d = r.anchorY;
        a[n++].d = r.afterAnchor;
    }
    if (referenced) {
        // The constructor takes X before Y, while the flat record stores Y first.
        a[n++].d = r.referenceX;
        a[n++].d = r.referenceY;
    }
    if (padded) a[n++].i = r.padding;
    jobject o = env->NewObjectA(c.cls, c.ctor, a);
    drop(env, a[0].l);
    drop(env, a[3].l);
    drop(env, a[4].l);
    drop(env, curve);
    return o;
}

// Sets bit 1 if at least one edge has a null points pointer and bit 2 if at least one hatch does,
// so an object with both gives 3. One find settles a bit, hence the breaks. The pointer decides,
// not the point count.
jbyte missingGeometry(const KartexObjectRecord& r) {
    jbyte flags = 0;
    if (r.edges)
        for (int32_t i = 0; i < r.edgeCount; ++i)
            if (!r.edges[i].points) {
                flags |= 1;
                break;
            }
    if (r.hatches)
        for (int32_t i = 0; i < r.hatchCount; ++i)
            if (!r.hatches[i].points) {
                flags |= 2;
                break;
            }
    return flags;
}

// Builds the parts first and the object last, because the constructor takes finished arrays. At
// most the two strings, the finished lists and the few references of the part in progress are live
// at once.
jobject makeObject(JNIEnv* env, const KartexObjectRecord& r) {
    jvalue a[12];
    // Status 1 gives false; every other status gives true.
    a[0].z = r.status != 1 ? JNI_TRUE : JNI_FALSE;
    a[1].l = utf(env, r.identifier);
    a[2].l = utf(env, r.code);
    a[3].b = missingGeometry(r);
    a[4].l = array(env, attr, r.attributes, r.attributeCount,
                   [env](const AttributeRecord& x) { return makeAttr(env, x); });
    a[5].l = array(env, rel, r.relations, r.relationCount,
                   [env](const RelationRecord& x) { return makeRel(env, x); });
    a[6].l = array(env, doc, r.documents, r.documentCount,
                   [env](const DocumentRecord& x) { return makeDoc(env, x); });
    a[7].l = points(env, r.points, r.pointCount);
    a[8].l = array(env, edge, r.edges, r.edgeCount, [env](const EdgeRecord& x) { return makeEdge(env, x); });
    a[9].l =
        array(env, hatch, r.hatches, r.hatchCount, [env](const HatchRecord& x) { return makeHatch(env, x); });
    a[10].l = array(env, symbol, r.symbols, r.symbolCount,
                    [env](const SymbolRecord& x) { return makeSymbol(env, x); });
    a[11].l =
        array(env, textBase, r.texts, r.textCount, [env](const TextRecord& x) { return makeText(env, x); });
    jobject o = env->NewObjectA(kartex.cls, kartex.ctor, a);
    drop(env, a[1].l);
    drop(env, a[2].l);
    // Slots 0 and 3 hold a boolean and a byte and must not be read as references, so the loop
    // starts at 4 and the two strings are dropped by hand above.
    for (int i = 4; i < 12; ++i) drop(env, a[i].l);
    return o;
}

// ---- Flattening into the documented layout --------------------------------------

// Sized first and written in place, so that flattening a large answer needs
// the answer and one buffer of its flat size, nothing more.
size_t pointBytes(const PointRecord* p, int32_t n) { return p && n > 0 ? 32 * static_cast<size_t>(n) : 0; }

// Size of a list plus what each element adds through extra, which is the element's own points. It
// uses the same test for null and empty as Flat::records; the two must agree, or flatten aborts.
template <typename Record, typename Extra>
size_t listBytes(const Record* r, int32_t n, size_t width, Extra extra) {
    if (!r || n <= 0) return 0;
    size_t total = width * static_cast<size_t>(n);
    for (int32_t i = 0; i < n; ++i) total += extra(r[i]);
    return total;
}

// Has to count exactly the bytes that flatObject reserves. An object with two attributes and
// nothing else takes 152 + 2 * 164 = 480. A width changed here must change in the flat functions
// and in the Java reader too.
size_t flatBytes(const KartexObjectRecord& r) {
    const auto none = [](const auto&) -> size_t { return 0; };
    const auto ownPoints = [](const auto& x) { return pointBytes(x.points, x.pointCount); };
    return 152 + listBytes(r.attributes, r.attributeCount, 164, none) + pointBytes(r.points, r.pointCount) +
           listBytes(r.relations, r.relationCount, 116, none) +
           listBytes(r.documents, r.documentCount, 453, none) +
           listBytes(r.edges, r.edgeCount, 105, ownPoints) +
           listBytes(r.hatches, r.hatchCount, 108, ownPoints) +
           listBytes(r.symbols, r.symbolCount, 116, none) + listBytes(r.texts, r.textCount, 269, ownPoints);
}

class Flat {
public:
    // Borrowed, not owned: the block outlives this object and goes on to Java.
    unsigned char* bytes;
    size_t used = 0;

    explicit Flat(unsigned char* block) : bytes(block) {}

    // Hands out space from the front without a bounds check, relying on the size computed
    // beforehand.
    size_t reserve(size_t n) {
        const size_t at = used;
        used += n;
        return at;
    }
    // The widths leave many fields unaligned, such as an int at offset 97, so values are copied
    // bytewise instead of being stored through a typed pointer.
    void put(size_t at, const void* p, size_t n) { std::memcpy(bytes + at, p, n); }
    void putInt(size_t at, int32_t v) { put(at, &v, 4); }
    void putDouble(size_t at, double v) { put(at, &v, 8); }

    // Copies the fields before the first pointer unchanged, then the
    // pointer as a 4-byte offset, then the count.
    template <typename Record>
    size_t records(const Record* r, int32_t count, size_t width, void (*fill)(Flat&, size_t, const Record&)) {
        // Offset 0 stands for an absent list. It cannot be a real one, since the buffer's own
        // header occupies the first 8 bytes.
        if (!r || count <= 0) return 0;
        // The whole list is reserved before its first element is filled, which keeps the elements
        // adjacent and puts their points behind the list. With two edges of 3 points each at
        // offset 160, the points start at 160 + 210 = 370 and at 466.
        const size_t at = reserve(width * static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) fill(*this, at + width * static_cast<size_t>(i), r[i]);
        return at;
    }
};

void flatPoint(Flat& f, size_t at, const PointRecord& p) { f.put(at, &p, 32); }
// Copies the record whole, so its size must equal the width passed to records, here 164. A larger
// record would run into its neighbour. The same holds for the other records without pointers.
void flatPlain(Flat& f, size_t at, const AttributeRecord& r) { f.put(at, &r, sizeof r); }
void flatRel(Flat& f, size_t at, const RelationRecord& r) { f.put(at, &r, sizeof r); }
void flatDoc(Flat& f, size_t at, const DocumentRecord& r) { f.put(at, &r, sizeof r); }
void flatSymbol(Flat& f, size_t at, const SymbolRecord& r) { f.put(at, &r, sizeof r); }

// The first 97 bytes match in both layouts. The pointer after them is 8 bytes wide in a 64-bit
// process but 4 here, so what follows is written field by field.
void flatEdge(Flat& f, size_t at, const EdgeRecord& r) {
    f.put(at, &r, 97);
    f.putInt(at + 97, static_cast<int32_t>(f.records(r.points, r.pointCount, 32, flatPoint)));
    f.putInt(at + 101, r.pointCount);
}

void flatHatch(Flat& f, size_t at, const HatchRecord& r) {
    f.put(at, &r, 100);
    f.putInt(at + 100, static_cast<int32_t>(f.records(r.points, r.pointCount, 32, flatPoint)));
    f.putInt(at + 104, r.pointCount);
}

// The fields behind the pointer sit at other offsets in a 64-bit record, so each is placed by
// hand, ending at 265 + 4 = 269.
void flatText(Flat& f, size_t at, const TextRecord& r) {
    f.put(at, &r, 240);
    f.putInt(at + 240, static_cast<int32_t>(f.records(r.points, r.pointCount, 32, flatPoint)));
    f.putInt(at + 244, r.pointCount);
    f.putDouble(at + 248, r.referenceY);
    f.putDouble(at + 256, r.referenceX);
    f.bytes[at + 264] = r.noPadding;
    f.putInt(at + 265, r.padding);
}

void flatObject(Flat& f, size_t at, const KartexObjectRecord& r) {
    f.put(at, &r, 88);
    // The count is written as the module gave it, even when the offset is 0, so a reader has to
    // test the offset as well.
    const auto pair = [&f, at](size_t offset, size_t where, int32_t count) {
        f.putInt(at + offset, static_cast<int32_t>(where));
        f.putInt(at + offset + 4, count);
    };
    // Eight pairs of 8 bytes follow the 88 copied ones and fill the object up to 152. The offsets
    // are part of the layout; the order of the calls decides where the parts land in the buffer.
    pair(88, f.records(r.attributes, r.attributeCount, 164, flatPlain), r.attributeCount);
    pair(96, f.records(r.points, r.pointCount, 32, flatPoint), r.pointCount);
    pair(104, f.records(r.relations, r.relationCount, 116, flatRel), r.relationCount);
    pair(112, f.records(r.documents, r.documentCount, 453, flatDoc), r.documentCount);
    pair(120, f.records(r.edges, r.edgeCount, 105, flatEdge), r.edgeCount);
    pair(128, f.records(r.hatches, r.hatchCount, 108, flatHatch), r.hatchCount);
    pair(136, f.records(r.symbols, r.symbolCount, 116, flatSymbol), r.symbolCount);
    pair(144, f.records(r.texts, r.textCount, 269, flatText), r.textCount);
}

// Holds one query answer for the length of a scope. Whatever reads the records has to finish
// before it goes, which is why convert and flatten copy everything out first.
struct Answer {
    KartexObjectRecord* records = nullptr;
    int32_t count = 0;
    int32_t result = 0;

    explicit Answer(jlong connection) {
        result = getObjectsExt(static_cast<int32_t>(connection), "", nullptr, 0, 2, nullptr, 0, &records,
                               &count, nullptr);
    }
    ~Answer() {
        // Null records mean there is nothing to hand back.
        if (records) freeGetObjects(&records, &count);
    }
};

}  // namespace

extern "C" {

// Binds to the module the library loaded (mapped already: the same state).
JNIEXPORT jboolean JNICALL Java_vorn_bench_map_Floor_bind(JNIEnv* env, jclass, jstring path) {
    const char* p = env->GetStringUTFChars(path, nullptr);
    // RTLD_NOLOAD gives a handle only if the module is already mapped and null otherwise, so a
    // second copy with its own state cannot appear. The handle is kept open because the function
    // pointers depend on it.
    void* module = dlopen(p, RTLD_NOW | RTLD_NOLOAD);
    env->ReleaseStringUTFChars(path, p);
    if (!module) return JNI_FALSE;
    getObjectsExt = reinterpret_cast<EDIVornGetObjectsExtFn>(dlsym(module, "EDIVornGetObjectsExt"));
    freeGetObjects = reinterpret_cast<EDIFreeVornGetObjectsFn>(dlsym(module, "EDIFreeVornGetObjects"));
    return getObjectsExt && freeGetObjects && resolveAll(env) ? JNI_TRUE : JNI_FALSE;
}

// The module's own cost: the query and the hand-back, no conversion.
JNIEXPORT jint JNICALL Java_vorn_bench_map_Floor_fetch(JNIEnv*, jclass, jlong connection) {
    Answer answer(connection);
    return answer.count;
}

JNIEXPORT jobjectArray JNICALL Java_vorn_bench_map_Floor_convert(JNIEnv* env, jclass, jlong connection) {
    Answer answer(connection);
    // Gives null, not an empty array, when the answer holds no objects. The destructor hands the
    // records back after the Java objects are complete.
    return array(env, kartex, answer.records, answer.count,
                 [env](const KartexObjectRecord& r) { return makeObject(env, r); });
}

// The answer as one direct buffer: an int count, then the objects at offset 8
// (152 bytes each), then their parts; every pair holds an offset and a count.
JNIEXPORT jobject JNICALL Java_vorn_bench_map_Floor_flatten(JNIEnv* env, jclass, jlong connection) {
    Answer answer(connection);
    // Starts with the 8 header bytes. One object with two edges of 3 points each needs 8 + 152 +
    // 210 + 192 = 562 bytes.
    size_t size = 8;
    for (int32_t i = 0; i < answer.count; ++i) size += flatBytes(answer.records[i]);
    if (size > 0x7FFFFFFF) return nullptr;  // offsets are 32-bit
    auto* block = static_cast<unsigned char*>(std::malloc(size));
    if (!block) return nullptr;
    Flat f(block);
    // Must come before the objects are written: it puts them at offset 8 and keeps 0 free to mean
    // an absent list.
    f.reserve(8);
    f.putInt(0, answer.count);
    f.putInt(4, 0);
    f.records(answer.records, answer.count, 152, flatObject);
    if (f.used != size) std::abort();  // the sizing above is wrong
    // Java does not free this memory; the caller passes the buffer to release when done. Numbers
    // are in native byte order, while a new ByteBuffer reads big-endian until told otherwise.
    return env->NewDirectByteBuffer(block, static_cast<jlong>(size));
}

JNIEXPORT void JNICALL Java_vorn_bench_map_Floor_release(JNIEnv* env, jclass, jobject buffer) {
    // Takes a buffer made by flatten, once, and the buffer must not be read afterwards, since its
    // memory is gone.
    std::free(env->GetDirectBufferAddress(buffer));
}

}  // extern "C"
