// Owners of what the module hands out: the answers it hangs on request
// records, which go back through EDIFreeVornCookie with the command that made
// them, a map query's answer, which goes back through EDIFreeVornGetObjects,
// and its error texts, which go back through EDIFree. Each goes back exactly
// once, on every path out of the call, also when a conversion fails or
// throws.
#pragma once
#include <vornimp/module_abi.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "module/module_entry_points.h"

namespace vornimp {

// Request records that carry nothing back: cleared, with their size word set,
// so no byte the library leaves unwritten carries stale memory to the module.
// Throws std::bad_alloc (an OutOfMemoryError for the caller) when there is no
// room, also when their size does not fit a signed 32-bit length.
template <typename Record>
std::vector<Record> requestRecords(size_t count) {
    if (static_cast<uint64_t>(count) * sizeof(Record) > INT32_MAX) throw std::bad_alloc();
    std::vector<Record> records(count);
    for (Record& r : records) r.size = static_cast<int32_t>(sizeof(Record));
    return records;
}

// Request records of one kind that each carry an answer of the module once a
// command has been issued on them. Cleared, with their size word set, so no
// byte the library leaves unwritten carries stale memory to the module.
// Every record a command was issued on is handed back with the last command
// issued on it when the owner goes, unless the module keeps the answers
// (keepAnswers, for the status query: the module keeps what it hangs on it).
template <typename Record>
class ModuleAnswers {
public:
    // Throws as requestRecords does.
    ModuleAnswers(const ModuleEntryPoints& module, size_t count)
        : module_(module), records_(requestRecords<Record>(count)), commands_(count, kNotIssued) {}
    ~ModuleAnswers() {
        if (keep_ || !module_.EDIFreeVornCookie) return;
        for (size_t i = 0; i < records_.size(); ++i)
            if (commands_[i] != kNotIssued) module_.EDIFreeVornCookie(commands_[i], &records_[i]);
    }
    ModuleAnswers(const ModuleAnswers&) = delete;
    ModuleAnswers& operator=(const ModuleAnswers&) = delete;

    // Command `command` on record `index` of `connection`; its result.
    int32_t issue(int32_t connection, int32_t command, size_t index = 0) {
        commands_[index] = command;
        return module_.EDIVorn(connection, 0, command, &records_[index]);
    }
    // The module keeps what it hangs on these records: nothing goes back.
    void keepAnswers() { keep_ = true; }

    Record& operator[](size_t index) { return records_[index]; }
    Record* data() { return records_.data(); }
    size_t size() const { return records_.size(); }
    Record* begin() { return records_.data(); }
    Record* end() { return records_.data() + records_.size(); }

private:
    static constexpr int32_t kNotIssued = INT32_MIN;
    const ModuleEntryPoints& module_;
    std::vector<Record> records_;
    std::vector<int32_t> commands_;
    bool keep_ = false;
};

// One request record with its answer.
template <typename Record>
class ModuleAnswer {
public:
    explicit ModuleAnswer(const ModuleEntryPoints& module) : records_(module, 1) {}
    int32_t issue(int32_t connection, int32_t command) { return records_.issue(connection, command); }
    void keepAnswer() { records_.keepAnswers(); }
    Record& operator*() { return records_[0]; }
    Record* operator->() { return &records_[0]; }

private:
    ModuleAnswers<Record> records_;
};

// A map query's answer: what EDIVornGetObjectsExt sets, handed back with
// EDIFreeVornGetObjects when it has records.
class MapAnswer {
public:
    explicit MapAnswer(const ModuleEntryPoints& module) : module_(module) {}
    ~MapAnswer() {
        if (records && count > 0 && module_.EDIFreeVornGetObjects)
            module_.EDIFreeVornGetObjects(&records, &count);
    }
    MapAnswer(const MapAnswer&) = delete;
    MapAnswer& operator=(const MapAnswer&) = delete;

    KartexObjectRecord* records = nullptr;
    int32_t count = 0;

private:
    const ModuleEntryPoints& module_;
};

// An error text of the module, handed back through EDIFree.
class ModuleText {
public:
    ModuleText(const ModuleEntryPoints& module, char* text) : module_(module), text_(text) {}
    // The module's last error text for `connection`.
    static ModuleText lastError(const ModuleEntryPoints& module, int32_t connection) {
        return ModuleText(module, module.lastError(connection));
    }
    ~ModuleText() { module_.freeText(text_); }
    ModuleText(ModuleText&& other) noexcept : module_(other.module_), text_(other.text_) {
        other.text_ = nullptr;
    }
    ModuleText(const ModuleText&) = delete;
    ModuleText& operator=(const ModuleText&) = delete;
    ModuleText& operator=(ModuleText&&) = delete;

    const char* get() const { return text_; }
    const char* orEmpty() const { return text_ ? text_ : ""; }
    explicit operator bool() const { return text_ != nullptr; }

private:
    const ModuleEntryPoints& module_;
    char* text_;
};

}  // namespace vornimp
