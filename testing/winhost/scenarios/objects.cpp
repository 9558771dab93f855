/*
 * Builds native records with nested part arrays and compares Java objects with such records, field
 * by field. A built record holds bare pointers into blocks that its Records object owns, so it
 * must not be used after that object is gone. Checks run from the outside in: the class first,
 * then plain fields, then each part array, where partArray decides between null and an array of
 * exact length before elements are read. The `where` path grows at each level, so a failure names
 * the exact element and field. Expected texts are decoded from the record's own bytes by
 * fromField.
 */
#include "scenarios/objects.h"

#include <cstring>

namespace winhost {
namespace {

// Decimal digits and the minus sign are ASCII, so widening them one char at a time gives correct
// UTF-16: numbered(u"KW-", 3) is u"KW-3".
std::u16string numbered(const std::u16string& text, int n) {
    const std::string digits = std::to_string(n);
    return text + std::u16string(digits.begin(), digits.end());
}

std::string at(const std::string& where, std::string_view what) { return where + "." + std::string(what); }

std::string bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (0x%016llx)", v, static_cast<unsigned long long>(b));
    return text;
}

// The array in `o`'s field `field`: null where the part list is empty (a count
// of 0 or less, or no pointer), else `n` elements of `elementClass`.
const Object* partArray(const Object* array, std::string_view elementClass, const void* records, int32_t n,
                        const std::string& where) {
    // Count and pointer are judged together, so a count of 5 with a null pointer is as empty as a
    // count of 0. The null result tells callers that there is nothing more to compare.
    if (n <= 0 || !records) {
        expect(array == nullptr, where + " is an array, where an empty part list gives null");
        return nullptr;
    }
    expect(array != nullptr, where + " is null, where " + std::to_string(n) + " elements were answered");
    // isArray is tested first because `component` is read only for arrays. This compares the
    // array's declared element class; the classes of the elements themselves are left to the
    // callers, since a Text array, for one, holds objects of more specific classes.
    expect(array->cls->isArray() && array->cls->component->name == elementClass,
           where + " is a " + array->cls->javaName() + ", not an array of " + std::string(elementClass));
    // `n` is positive here, so the cast cannot wrap. After this check the Java array and the
    // record list have the same length, so callers may index both by either one's size.
    expect(array->elements.size() == static_cast<size_t>(n),
           where + " has " + std::to_string(array->elements.size()) + " elements, not " + std::to_string(n));
    return array;
}

// The index is not checked here: callers must stay below the size that partArray has confirmed.
const Object* element(const Object* array, size_t i, const std::string& where) {
    const Object* e = array->elements[i];
    expect(e != nullptr, where + " is null");
    return e;
}

std::string index(const std::string& where, size_t i) { return where + "[" + std::to_string(i) + "]"; }

}  // namespace

// A field filled to its last byte has no terminator, so the search stops at `width` and all of its
// bytes count as text. The array overload in the header supplies that width from the field's type.
std::u16string fromField(const char* field, size_t width) {
    const size_t n = strnlen(field, width);
    // MultiByteToWideChar fails for a length of 0, so an empty field is answered before the call.
    if (n == 0) return {};
    // This first call has no output buffer and only returns the number of wide characters needed.
    // As the byte length is passed explicitly, no terminator is counted or written, and the string
    // made from the result has exactly the text's length.
    const int m = ::MultiByteToWideChar(CP_ACP, 0, field, static_cast<int>(n), nullptr, 0);
    std::wstring w(static_cast<size_t>(m), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, field, static_cast<int>(n), w.data(), m);
    // On Windows wchar_t is 16 bits wide, so copying unit by unit keeps the UTF-16 text, surrogate
    // pairs included.
    return std::u16string(w.begin(), w.end());
}

// ---- Field checks -------------------------------------------------------------------

void expectClass(const Object* o, std::string_view cls, const std::string& where) {
    // The null check is a statement of its own because the next one reads o->cls for both its
    // condition and its message.
    expect(o != nullptr, where + " is null");
    expect(o->cls->name == cls, where + " is a " + o->cls->javaName() + ", not a " + std::string(cls));
}

// The reference slot `l` of the field's value is read here, while the checks below read `i`, `d`
// or `j`. The check chosen must therefore match the Java field's type.
void expectString(const Object* o, std::string_view field, const std::u16string& want,
                  const std::string& where) {
    expectText((*o)[field].l, want, at(where, field));
}

void expectInt(const Object* o, std::string_view field, int32_t want, const std::string& where) {
    const int32_t got = (*o)[field].i;
    expect(got == want, at(where, field) + " is " + std::to_string(got) + ", not " + std::to_string(want));
}

// The stored value must be exactly 1 or 0. A native flag byte of 2 is passed in as `want` true,
// and a Java boolean that still held 2 would fail.
void expectBoolean(const Object* o, std::string_view field, bool want, const std::string& where) {
    const int32_t got = (*o)[field].i;
    expect(got == (want ? 1 : 0),
           at(where, field) + " is " + std::to_string(got) + ", not " + (want ? "true" : "false"));
}

void expectDouble(const Object* o, std::string_view field, double want, const std::string& where) {
    const double got = (*o)[field].d;
    // The eight bytes are compared, not the numeric values: 0.0 and -0.0 differ, and a NaN equals
    // only the same NaN pattern. No rounding is tolerated, so a double that passed through a float
    // on its way would be caught.
    expect(std::memcmp(&got, &want, 8) == 0, at(where, field) + " is " + bits(got) + ", not " + bits(want));
}

void expectLong(const Object* o, std::string_view field, int64_t want, const std::string& where) {
    const int64_t got = (*o)[field].j;
    expect(got == want, at(where, field) + " is " + std::to_string(got) + ", not " + std::to_string(want));
}

// ---- Records ---------------------------------------------------------------------------

ConfigurationRecord Records::configuration(const std::u16string& a, const std::u16string& b, int32_t n) {
    // The empty braces zero the record, so a field that is not set below has a known value and
    // unset pointers are null. The records that follow are built the same way, each with its own
    // length in `size`.
    ConfigurationRecord r{};
    r.size = sizeof r;
    setField(r.text1, a);
    setField(r.text2, b);
    r.number3 = n;
    return r;
}

ObjectStatusRecord Records::status(const std::u16string& code, const std::u16string& identifier,
                                   int32_t status) {
    ObjectStatusRecord r{};
    r.size = sizeof r;
    setField(r.code, code);
    setField(r.identifier, identifier);
    r.status = status;
    return r;
}

// The result depends only on the arguments. The record is returned by value, but its part pointers
// lead into blocks kept by this Records object, so copies of the record share the same parts.
KartexObjectRecord Records::mapObject(const std::u16string& code, const std::u16string& identifier,
                                      int seed) {
    // Makes `n` points and returns their kept address. With seed 2, points(3, 1) starts with y
    // 2001.25, x 2001.5, z -0.125 and kind 0x101, then goes on to y 2002.25, x 2002.5, z -1.125
    // and kind 0x202. The quarter between y and x exposes a swap, and these fractions are exact in
    // binary.
    const auto points = [&](int n, int base) {
        std::vector<PointRecord> v(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            PointRecord& p = v[static_cast<size_t>(i)];
            p.size = sizeof p;
            p.y = seed * 1000.0 + base + i + 0.25;
            p.x = seed * 1000.0 + base + i + 0.5;
            p.z = -i - 0.125;
            p.kind = 0x100 * (i + 1) + base + i;  // the low byte is what a point keeps
        }
        // Moving the vector into its kept block leaves the addresses valid, so further parts can
        // be added later without disturbing this one.
        return keep(std::move(v));
    };
    KartexObjectRecord r{};
    r.size = sizeof r;
    setField(r.code, code);
    setField(r.identifier, identifier);
    // Status 1 is the value that the checks take as an object with content: withoutContent is then
    // false and ObjectData reports the real counts.
    r.status = 1;

    std::vector<AttributeRecord> attributes(2);
    for (auto& a : attributes) a.size = sizeof a;
    // The checks do not compare Java texts with these literals but with the bytes stored in the
    // record, decoded again by fromField.
    setField(attributes[0].text1, u"wysokość");
    setField(attributes[0].text2, numbered(u"żółta ściana ", seed));
    setField(attributes[1].text1, u"dach");
    setField(attributes[1].text2, u"płaski");
    // Pointer and count are separate fields and must be set as a pair, because partArray treats a
    // list that lacks either one as empty.
    r.attributes = keep(std::move(attributes));
    r.attributeCount = 2;

    // Each point list in this record gets its own base: 1 here, 20 for the edge, 40 for the hatch
    // and 60 + v for the texts. The ranges do not overlap, so points taken from the wrong list are
    // noticed.
    r.points = points(3, 1);
    r.pointCount = 3;

    std::vector<RelationRecord> relations(1);
    relations[0].size = sizeof relations[0];
    setField(relations[0].text1, u"należy do");
    setField(relations[0].text2, u"DZIAŁKA");
    // The seed goes into the third text, which expectRelData compares as the identifier. The
    // second text is compared only by expectRelations.
    setField(relations[0].text3, numbered(u"Dz-ąę-", seed));
    r.relations = keep(std::move(relations));
    r.relationCount = 1;

    std::vector<DocumentRecord> documents(1);
    documents[0].size = sizeof documents[0];
    setField(documents[0].text1, u"akt");
    setField(documents[0].text2, u"Księga wieczysta");
    setField(documents[0].text3, numbered(u"KW-", seed));
    setField(documents[0].text4, u"opis źródła");
    setField(documents[0].text5, std::u16string(32, u'x'));  // the whole field, up to the record's end
    r.documents = keep(std::move(documents));
    r.documentCount = 1;

    // The two edges cover both cases of the point list: the first has two points, while the second
    // keeps the zeroed pointer and count and must come out with null points.
    std::vector<EdgeRecord> edges(2);
    for (auto& e : edges) e.size = sizeof e;
    setField(edges[0].text1, u"krawędź");
    edges[0].number2 = seed;
    // A negative number beside the positive one shows whether the sign survives and whether the
    // two fields were exchanged.
    edges[0].number3 = -seed;
    setField(edges[0].text4, u"ściana");
    edges[0].number5 = 7;
    edges[0].value6 = 1.5 + seed;
    edges[0].value7 = -2.75;
    edges[0].flag8 = 2;  // any byte but 0 is true
    edges[0].points = points(2, 20);
    edges[0].pointCount = 2;
    setField(edges[1].text1, u"bez punktów");  // no point pointer: bit 0 of the flags
    r.edges = keep(std::move(edges));
    r.edgeCount = 2;

    std::vector<HatchRecord> hatches(2);
    for (auto& h : hatches) h.size = sizeof h;
    setField(hatches[0].text1, u"kreskowanie");
    hatches[0].number2 = 1;
    hatches[0].number3 = 2;
    setField(hatches[0].text4, u"ukośne");
    // 0.1 and 0.2 have no exact binary form, so a detour through a narrower type would change
    // their bits and fail expectDouble.
    hatches[0].value5 = 0.1;
    hatches[0].value6 = 0.2;
    hatches[0].value7 = 0.3 + seed;
    hatches[0].points = points(3, 40);
    hatches[0].pointCount = 3;
    setField(hatches[1].text1, u"liczba bez wskaźnika");  // a count without a pointer: bit 1
    hatches[1].pointCount = 5;
    r.hatches = keep(std::move(hatches));
    r.hatchCount = 2;

    std::vector<SymbolRecord> symbols(1);
    symbols[0].size = sizeof symbols[0];
    setField(symbols[0].text1, u"znak");
    symbols[0].number2 = 3;
    symbols[0].number3 = 4;
    setField(symbols[0].text4, u"drzewo liściaste");
    symbols[0].value5 = 10.5 + seed;
    symbols[0].value6 = 20.5;
    symbols[0].value7 = 30.5;
    symbols[0].value8 = 40.5;
    symbols[0].value9 = 50.5;
    r.symbols = keep(std::move(symbols));
    r.symbolCount = 1;

    // The eight kinds: bit 0 curved, bit 1 referenced, bit 2 padded.
    std::vector<TextRecord> texts(8);
    // The index is also the kind. For v = 5, bits 0 and 2 are set, which gives a curved, padded
    // text without a reference.
    for (int v = 0; v < 8; ++v) {
        TextRecord& t = texts[static_cast<size_t>(v)];
        t.size = sizeof t;
        setField(t.text1, numbered(u"napis ", v));
        t.number2 = v;
        t.number3 = -v - seed;
        setField(t.text4, u"czcionka");
        setField(t.displayed, numbered(u"Zażółć gęślą jaźń ", v));
        t.number6 = 10 + v;
        t.value7 = 0.5 * v;
        // Curved texts get an anchor too. expectZentoObject wants their first point instead, so
        // using the anchor by mistake shows: with seed 2 and v = 1 the anchor's y is 1001, the
        // first point's is 2061.25.
        t.anchorY = 1000.0 + v;
        t.anchorX = 2000.0 + v;
        t.afterAnchor = 3000.0 + v + seed;
        if (v & 1) {
            t.points = points(2, 60 + v);
            t.pointCount = 2;
        }
        if (v & 2) {
            t.referenceY = 5.0 + v;
            t.referenceX = 7.0 + v;
        } else {
            // One reference double of 1e30 is enough for no reference.
            t.referenceY = VORN_NO_REFERENCE;
            t.referenceX = v == 0 ? 123.0 : VORN_NO_REFERENCE;
        }
        // The field is inverted: 0 means padded. Text 1 carries 2 instead of 1, so that any value
        // but 0 must count as no padding.
        t.noPadding = (v & 4) ? 0 : (v == 1 ? 2 : 1);
        // Set for unpadded texts as well; expectTexts compares it only where noPadding is 0.
        t.padding = 40 + v;
    }
    r.texts = keep(std::move(texts));
    r.textCount = 8;
    return r;
}

// ---- The parts --------------------------------------------------------------------------

void expectPoints(Host&, const Object* array, const PointRecord* r, int32_t n, const std::string& where) {
    // An empty list has been checked in full by partArray, so there is nothing left to compare.
    // The same early return opens the other part checks. The record's z is not compared here, but
    // expectZentoObject does compare it.
    if (!partArray(array, "mox/graph/PointExt2D", r, n, where)) return;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        const std::string w = index(where, i);
        const Object* p = element(array, i, w);
        expectClass(p, "mox/graph/PointExt2D", w);
        // Stored y first: the Java x is the double at offset 12.
        expectDouble(p, "x", r[i].x, w);
        expectDouble(p, "y", r[i].y, w);
        // Only the low byte is kept, and it is read as signed: 0x303 gives 3, while 0x1C8 would
        // give -56.
        expectInt(p, "kind", static_cast<int8_t>(r[i].kind & 0xFF), w);
    }
}

// Here the record's texts keep their names in Java. expectAttrData compares the same kind of
// record with a class that calls them name and value.
void expectAttributes(Host&, const Object* array, const AttributeRecord* r, int32_t n,
                      const std::string& where) {
    if (!partArray(array, "vorn/admin/extimp/data/Attribute", r, n, where)) return;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        const std::string w = index(where, i);
        const Object* a = element(array, i, w);
        expectClass(a, "vorn/admin/extimp/data/Attribute", w);
        expectString(a, "text1", fromField(r[i].text1), w);
        expectString(a, "text2", fromField(r[i].text2), w);
    }
}

void expectRelations(Host&, const Object* array, const RelationRecord* r, int32_t n,
                     const std::string& where) {
    if (!partArray(array, "vorn/admin/extimp/data/Relation", r, n, where)) return;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        const std::string w = index(where, i);
        const Object* a = element(array, i, w);
        expectClass(a, "vorn/admin/extimp/data/Relation", w);
        expectString(a, "text1", fromField(r[i].text1), w);
        expectString(a, "text2", fromField(r[i].text2), w);
        expectString(a, "text3", fromField(r[i].text3), w);
    }
}

namespace {

void expectDocumentFields(const Object* d, const DocumentRecord& r, const std::string& w) {
    expectString(d, "text1", fromField(r.text1), w);
    expectString(d, "text2", fromField(r.text2), w);
    expectString(d, "text3", fromField(r.text3), w);
    expectString(d, "text4", fromField(r.text4), w);
    expectString(d, "text5", fromField(r.text5), w);
}

// The class name is a parameter because two Java classes named Document, in different packages,
// take the same five texts. It is required both of the array and of every element, so an element
// of a subclass would fail.
void expectDocumentArray(const Object* array, std::string_view cls, const DocumentRecord* r, int32_t n,
                         const std::string& where) {
    if (!partArray(array, cls, r, n, where)) return;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        const std::string w = index(where, i);
        const Object* d = element(array, i, w);
        expectClass(d, cls, w);
        expectDocumentFields(d, r[i], w);
    }
}

// The attributes of a map or Zento object: ZentoAttrData in an array of
// AttrData; its relations: RelData of the record's first and third texts.
void expectAttrData(const Object* array, const AttributeRecord* r, int32_t n, const std::string& where) {
    if (const Object* a = partArray(array, "vorn/eservice/impexp/ZentoAttrData", r, n, where)) {
        // The loop runs over the Java array's size, which partArray has just found equal to `n`,
        // so r[i] stays within the record list.
        for (size_t i = 0; i < a->elements.size(); ++i) {
            const std::string w = index(where, i);
            expectString(element(a, i, w), "name", fromField(r[i].text1), w);
            expectString(element(a, i, w), "value", fromField(r[i].text2), w);
        }
    }
}

void expectRelData(const Object* array, const RelationRecord* r, int32_t n, const std::string& where) {
    if (const Object* a = partArray(array, "vorn/eservice/impexp/RelData", r, n, where)) {
        for (size_t i = 0; i < a->elements.size(); ++i) {
            const std::string w = index(where, i);
            expectString(element(a, i, w), "kind", fromField(r[i].text1), w);
            // The identifier comes from the third text. The second has no counterpart in this
            // check.
            expectString(element(a, i, w), "identifier", fromField(r[i].text3), w);
        }
    }
}
}  // namespace

void expectDocuments(Host&, const Object* array, const DocumentRecord* r, int32_t n,
                     const std::string& where) {
    expectDocumentArray(array, "vorn/admin/extimp/data/Document", r, n, where);
}

void expectEdges(Host& host, const Object* array, const EdgeRecord* r, int32_t n, const std::string& where) {
    if (!partArray(array, "vorn/common/impexp/kxv/Edge", r, n, where)) return;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        const std::string w = index(where, i);
        const Object* e = element(array, i, w);
        expectClass(e, "vorn/common/impexp/kxv/Edge", w);
        expectString(e, "text1", fromField(r[i].text1), w);
        expectInt(e, "number2", r[i].number2, w);
        expectInt(e, "number3", r[i].number3, w);
        expectString(e, "text4", fromField(r[i].text4), w);
        expectInt(e, "number5", r[i].number5, w);
        expectDouble(e, "value6", r[i].value6, w);
        expectDouble(e, "value7", r[i].value7, w);
        expectBoolean(e, "flag8", r[i].flag8 != 0, w);
        // An edge without a point pointer goes through the same call: partArray then demands null
        // for its `points` field.
        expectPoints(host, (*e)["points"].l, r[i].points, r[i].pointCount, w + ".points");
    }
}

void expectHatches(Host& host, const Object* array, const HatchRecord* r, int32_t n,
                   const std::string& where) {
    if (!partArray(array, "vorn/common/impexp/kxv/Hatch", r, n, where)) return;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        const std::string w = index(where, i);
        const Object* h = element(array, i, w);
        expectClass(h, "vorn/common/impexp/kxv/Hatch", w);
        expectString(h, "text1", fromField(r[i].text1), w);
        expectInt(h, "number2", r[i].number2, w);
        expectInt(h, "number3", r[i].number3, w);
        expectString(h, "text4", fromField(r[i].text4), w);
        expectDouble(h, "value5", r[i].value5, w);
        expectDouble(h, "value6", r[i].value6, w);
        expectDouble(h, "value7", r[i].value7, w);
        // A hatch with a count of 5 but no pointer must give null here. expectMapObject separately
        // expects that case to set a flag bit.
        expectPoints(host, (*h)["points"].l, r[i].points, r[i].pointCount, w + ".points");
    }
}

void expectSymbols(Host&, const Object* array, const SymbolRecord* r, int32_t n, const std::string& where) {
    if (!partArray(array, "vorn/common/impexp/kxv/Symbol", r, n, where)) return;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        const std::string w = index(where, i);
        const Object* s = element(array, i, w);
        expectClass(s, "vorn/common/impexp/kxv/Symbol", w);
        expectString(s, "text1", fromField(r[i].text1), w);
        expectInt(s, "number2", r[i].number2, w);
        expectInt(s, "number3", r[i].number3, w);
        expectString(s, "text4", fromField(r[i].text4), w);
        // The record's field names say which constructor argument each feeds.
        expectDouble(s, "value5", r[i].value5, w);
        expectDouble(s, "value6", r[i].value6, w);
        expectDouble(s, "value7", r[i].value7, w);
        expectDouble(s, "value8", r[i].value8, w);
        expectDouble(s, "value9", r[i].value9, w);
    }
}

void expectTexts(Host& host, const Object* array, const TextRecord* r, int32_t n, const std::string& where) {
    if (!partArray(array, "vorn/common/impexp/kxv/Text", r, n, where)) return;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        const std::string w = index(where, i);
        const Object* t = element(array, i, w);
        const TextRecord& x = r[i];
        // The point count decides between linear and curved, not the pointer.
        const bool linear = x.pointCount == 0;
        // Both doubles must differ from the marker. Text 0 of mapObject has 123.0 as its x and the
        // marker as its y, so it counts as unreferenced.
        const bool referenced = x.referenceY != VORN_NO_REFERENCE && x.referenceX != VORN_NO_REFERENCE;
        const bool padded = x.noPadding == 0;
        // The expected class name is put together from the three answers, always in the order
        // shape, reference, padding. Text 0 of mapObject gives Text$Linear and text 7 gives
        // Text$Curved$Referenced$Padded.
        std::string cls = std::string("vorn/common/impexp/kxv/Text$") + (linear ? "Linear" : "Curved");
        if (referenced) cls += "$Referenced";
        if (padded) cls += "$Padded";
        // The exact class is settled before the fields, because the same three answers decide
        // which of the fields below are read.
        expectClass(t, cls, w);
        expectString(t, "text1", fromField(x.text1), w);
        expectInt(t, "number2", x.number2, w);
        expectInt(t, "number3", x.number3, w);
        expectString(t, "text4", fromField(x.text4), w);
        expectString(t, "displayed", fromField(x.displayed), w);
        expectInt(t, "number6", x.number6, w);
        expectDouble(t, "value7", x.value7, w);
        if (linear) {
            expectDouble(t, "anchorX", x.anchorX, w);
            expectDouble(t, "anchorY", x.anchorY, w);
            expectDouble(t, "afterAnchor", x.afterAnchor, w);
        } else {
            expectPoints(host, (*t)["points"].l, x.points, x.pointCount, w + ".points");
        }
        if (referenced) {
            expectDouble(t, "referenceX", x.referenceX, w);
            expectDouble(t, "referenceY", x.referenceY, w);
        }
        if (padded) expectInt(t, "padding", x.padding, w);
    }
}

// ---- Whole objects ----------------------------------------------------------------------

void expectMapObject(Host& host, const Object* o, const KartexObjectRecord& r, const std::string& where) {
    expectClass(o, "vorn/eservice/impexp/KartexObject", where);
    // Any status but 1 means without content. The part arrays below are compared with the record
    // whatever the status is, unlike in expectObjectData, which then expects counts of 0.
    expectBoolean(o, "withoutContent", r.status != 1, where);
    expectString(o, "identifier", fromField(r.identifier), where);
    expectString(o, "code", fromField(r.code), where);
    // Bit 0 says that at least one edge has no point pointer, bit 1 the same for hatches. Point
    // counts play no part, so a hatch with a count of 5 and a null pointer sets its bit. A record
    // from mapObject has one case of each and expects 3.
    int flags = 0;
    // Pointer and count are both tested before the loop, so a list that is empty in either way is
    // not read and adds no bit.
    if (r.edges && r.edgeCount > 0)
        for (int32_t i = 0; i < r.edgeCount; ++i)
            if (!r.edges[i].points) flags |= 1;
    if (r.hatches && r.hatchCount > 0)
        for (int32_t i = 0; i < r.hatchCount; ++i)
            if (!r.hatches[i].points) flags |= 2;
    expectInt(o, "flags", flags, where);
    expectAttrData((*o)["attributes"].l, r.attributes, r.attributeCount, where + ".attributes");
    expectRelData((*o)["relations"].l, r.relations, r.relationCount, where + ".relations");
    expectDocumentArray((*o)["documents"].l, "vorn/eservice/impexp/Document", r.documents, r.documentCount,
                        where + ".documents");
    expectPoints(host, (*o)["points"].l, r.points, r.pointCount, where + ".points");
    expectEdges(host, (*o)["edges"].l, r.edges, r.edgeCount, where + ".edges");
    expectHatches(host, (*o)["hatches"].l, r.hatches, r.hatchCount, where + ".hatches");
    expectSymbols(host, (*o)["symbols"].l, r.symbols, r.symbolCount, where + ".symbols");
    expectTexts(host, (*o)["texts"].l, r.texts, r.textCount, where + ".texts");
}

void expectZentoObject(Host&, const Object* o, const KartexObjectRecord& r, const std::string& where) {
    expectClass(o, "vorn/eservice/impexp/ZentoObject", where);
    expectBoolean(o, "withoutContent", r.status != 1, where);
    expectString(o, "identifier", fromField(r.identifier), where);
    expectString(o, "code", fromField(r.code), where);
    // The points appear as Vertex objects here, with all three coordinates compared.
    if (const Object* a = partArray((*o)["vertices"].l, "vorn/eservice/impexp/Vertex", r.points, r.pointCount,
                                    where + ".vertices")) {
        for (size_t i = 0; i < a->elements.size(); ++i) {
            const std::string w = index(where + ".vertices", i);
            const Object* v = element(a, i, w);
            // In the record's order, not swapped.
            expectDouble(v, "first", r.points[i].y, w);
            expectDouble(v, "second", r.points[i].x, w);
            expectDouble(v, "third", r.points[i].z, w);
            // The whole number is expected, not just its low byte: a record kind of 0x101 must be
            // 257 here, where expectPoints wants 1.
            expectInt(v, "kind", r.points[i].kind, w);
        }
    }
    expectAttrData((*o)["attributes"].l, r.attributes, r.attributeCount, where + ".attributes");
    // Each text record becomes one Description whatever its kind, so there is no choice of class
    // as in expectTexts.
    if (const Object* a = partArray((*o)["descriptions"].l, "vorn/eservice/impexp/Description", r.texts,
                                    r.textCount, where + ".descriptions")) {
        for (size_t i = 0; i < a->elements.size(); ++i) {
            const std::string w = index(where + ".descriptions", i);
            const Object* d = element(a, i, w);
            const TextRecord& t = r.texts[i];
            expectString(d, "text", fromField(t.text4), w);
            expectString(d, "displayed", fromField(t.displayed), w);
            // A text with points is placed at its first point, any other at its anchor.
            const bool fromPoint = t.pointCount > 0;
            expectDouble(d, "positionFirst", fromPoint ? t.points[0].y : t.anchorY, w);
            expectDouble(d, "positionSecond", fromPoint ? t.points[0].x : t.anchorX, w);
            expectDouble(d, "afterAnchor", t.afterAnchor, w);
            expectInt(d, "number", t.number6, w);
            expectDouble(d, "value", t.value7, w);
            // The reference is compared even where there is none, so the marker value itself must
            // arrive in Java unchanged.
            expectDouble(d, "referenceY", t.referenceY, w);
            expectDouble(d, "referenceX", t.referenceX, w);
            // This field has no source in the record: it must be 1 for every description.
            expectInt(d, "one", 1, w);
        }
    }
    expectRelData((*o)["relations"].l, r.relations, r.relationCount, where + ".relations");
    expectDocumentArray((*o)["documents"].l, "vorn/eservice/impexp/Document", r.documents, r.documentCount,
                        where + ".documents");
}

void expectObjectData(Host&, const Object* o, const KartexObjectRecord& r, const std::string& where) {
    expectClass(o, "vorn/admin/extimp/ObjectData", where);
    expectString(o, "identifier", fromField(r.identifier), where);
    // With any status but 1 all eight counts must be 0, even if the record holds numbers: an
    // attributeCount of 2 with status 0 expects 0. The counts are otherwise taken as they stand,
    // without looking at the pointers. The arrays themselves are compared by the separate part
    // checks.
    const bool fetched = r.status == 1;
    expectInt(o, "attributeCount", fetched ? r.attributeCount : 0, where);
    expectInt(o, "relationCount", fetched ? r.relationCount : 0, where);
    expectInt(o, "documentCount", fetched ? r.documentCount : 0, where);
    expectInt(o, "pointCount", fetched ? r.pointCount : 0, where);
    expectInt(o, "edgeCount", fetched ? r.edgeCount : 0, where);
    expectInt(o, "hatchCount", fetched ? r.hatchCount : 0, where);
    expectInt(o, "symbolCount", fetched ? r.symbolCount : 0, where);
    expectInt(o, "textCount", fetched ? r.textCount : 0, where);
}

}  // namespace winhost
