// Records that the host scripts the test module to answer with, and what the
// library must make of them in Java: every object compared field by field
// with its record, by the rules of the record's Java class (which argument
// comes from which offset, the swapped coordinates, the eight kinds of text,
// null for an empty part list, texts through the ANSI code page).
#pragma once
#include <deque>
#include <string>
#include <vector>

#include <vornimp/module_abi.h>

#include "scenarios/host.h"

namespace winhost {

// Makes records with their parts and keeps them (and every array they point
// to) alive as long as it lives.
class Records {
public:
    // A map object with parts of every kind: texts of all eight kinds, an
    // edge without points (so its flag byte is 1), points whose kind has
    // bits above the low byte. `seed` makes its numbers and texts its own.
    KartexObjectRecord mapObject(const std::u16string& code, const std::u16string& identifier, int seed);
    ConfigurationRecord configuration(const std::u16string& a, const std::u16string& b, int32_t n);
    ObjectStatusRecord status(const std::u16string& code, const std::u16string& identifier, int32_t status);

private:
    template <typename T>
    T* keep(std::vector<T> items) {
        auto* block = new std::vector<T>(std::move(items));
        blocks_.emplace_back(block, [](void* p) { delete static_cast<std::vector<T>*>(p); });
        return block->data();
    }
    std::deque<std::unique_ptr<void, void (*)(void*)>> blocks_;
};

// A native text field as Java must receive it: its bytes up to the
// terminator (never past the field), decoded with the ANSI code page.
std::u16string fromField(const char* field, size_t width);
template <size_t N>
std::u16string fromField(const char (&field)[N]) {
    return fromField(field, N);
}

// Checks of Java objects against the records they were made from.
void expectMapObject(Host& host, const Object* o, const KartexObjectRecord& r, const std::string& where);
void expectZentoObject(Host& host, const Object* o, const KartexObjectRecord& r, const std::string& where);
void expectObjectData(Host& host, const Object* o, const KartexObjectRecord& r, const std::string& where);
// The parts an ObjectData's getters return (each one getter's array).
void expectAttributes(Host& host, const Object* array, const AttributeRecord* r, int32_t n,
                      const std::string& where);
void expectRelations(Host& host, const Object* array, const RelationRecord* r, int32_t n,
                     const std::string& where);
void expectDocuments(Host& host, const Object* array, const DocumentRecord* r, int32_t n,
                     const std::string& where);
void expectPoints(Host& host, const Object* array, const PointRecord* r, int32_t n, const std::string& where);
void expectEdges(Host& host, const Object* array, const EdgeRecord* r, int32_t n, const std::string& where);
void expectHatches(Host& host, const Object* array, const HatchRecord* r, int32_t n,
                   const std::string& where);
void expectSymbols(Host& host, const Object* array, const SymbolRecord* r, int32_t n,
                   const std::string& where);
void expectTexts(Host& host, const Object* array, const TextRecord* r, int32_t n, const std::string& where);

// Field checks of one object.
void expectClass(const Object* o, std::string_view cls, const std::string& where);
void expectString(const Object* o, std::string_view field, const std::u16string& want,
                  const std::string& where);
void expectInt(const Object* o, std::string_view field, int32_t want, const std::string& where);
void expectBoolean(const Object* o, std::string_view field, bool want, const std::string& where);
void expectDouble(const Object* o, std::string_view field, double want, const std::string& where);
void expectLong(const Object* o, std::string_view field, int64_t want, const std::string& where);

}  // namespace winhost
