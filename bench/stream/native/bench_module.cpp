// A minimal import module for the stream benchmarks: command 10 lists a
// configured number of objects, command 6 answers every object with the parts
// of one configured object after a fixed time, the map query answers the same
// objects at once, and nothing takes a lock, so that the figures show the
// library's costs and not a module's. It keeps no log; it only counts what it
// hands out and what comes back.
#include <vornimp/module_abi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::vector<ObjectStatusRecord> list;
KartexObjectRecord object{};
// The map query's answer: the listed objects with the parts of `object`, in
// list order. Shared by every query (the benchmark queries on one thread).
std::vector<KartexObjectRecord> mapAnswer;
int64_t delayNanos = 0;

// On separate cache lines: the worker and the caller count at the same time.
struct alignas(64) Counter {
    std::atomic<int64_t> value{0};
};
Counter fetched, fetchedBack, listed, listedBack, queried, queriedBack;

void answerDelay() {
    if (delayNanos <= 0) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(delayNanos);
    while (std::chrono::steady_clock::now() < until) {}
}

}  // namespace

extern "C" {

// Configures the answers: `count` listed objects "ID0", ... of code "KOD"
// and status 1; command 6 gives each the status and the parts of `record`
// (kept, not copied: it must outlive the stream) after `nanos`; the map
// query answers the same objects with the same parts, without a wait.
VORN_MODULE_EXPORT void bench_module_configure(int32_t count, const KartexObjectRecord* record,
                                               int64_t nanos) {
    list.assign(static_cast<size_t>(count > 0 ? count : 0), ObjectStatusRecord{});
    for (int32_t i = 0; i < count; ++i) {
        ObjectStatusRecord& e = list[static_cast<size_t>(i)];
        e.size = sizeof e;
        std::strcpy(e.code, "KOD");
        std::snprintf(e.identifier, sizeof e.identifier, "ID%d", i);
        e.status = 1;
    }
    object = record ? *record : KartexObjectRecord{};
    object.status = 1;
    delayNanos = nanos;
    static_assert(sizeof object.code == sizeof list[0].code &&
                  sizeof object.identifier == sizeof list[0].identifier);
    mapAnswer.assign(list.size(), object);
    for (size_t i = 0; i < list.size(); ++i) {
        std::memcpy(mapAnswer[i].code, list[i].code, sizeof mapAnswer[i].code);
        std::memcpy(mapAnswer[i].identifier, list[i].identifier, sizeof mapAnswer[i].identifier);
    }
}

// Answers handed out and not yet handed back (lists and objects).
VORN_MODULE_EXPORT int64_t bench_module_outstanding(void) {
    return fetched.value.load() - fetchedBack.value.load() + listed.value.load() - listedBack.value.load() +
           queried.value.load() - queriedBack.value.load();
}

VORN_MODULE_EXPORT int32_t VORN_CALL EDIConnect(const char*, char** errorText) {
    if (errorText) *errorText = nullptr;
    return 1;
}

VORN_MODULE_EXPORT int32_t VORN_CALL EDIDisconnect(int32_t, char** errorText) {
    if (errorText) *errorText = nullptr;
    return 0;
}

VORN_MODULE_EXPORT int32_t VORN_CALL EDIFree(char*) { return 0; }

VORN_MODULE_EXPORT int32_t VORN_CALL EDIGetLastError(int32_t, char** errorText) {
    if (errorText) *errorText = nullptr;
    return 0;
}

VORN_MODULE_EXPORT int32_t VORN_CALL EDIVorn(int32_t, int32_t, int32_t command, void* record) {
    if (command == VORN_CMD_LIST_OBJECTS) {
        auto* filter = static_cast<ObjectFilterRecord*>(record);
        filter->list = list.empty() ? nullptr : list.data();
        filter->count = static_cast<int32_t>(list.size());
        listed.value.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    if (command == VORN_CMD_FETCH_OBJECT) {
        answerDelay();
        auto* target = static_cast<KartexObjectRecord*>(record);
        std::memcpy(&target->status, &object.status,
                    sizeof(KartexObjectRecord) - offsetof(KartexObjectRecord, status));
        fetched.value.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    return 1;
}

VORN_MODULE_EXPORT int32_t VORN_CALL EDIFreeVornCookie(int32_t command, void*) {
    if (command == VORN_CMD_FETCH_OBJECT) fetchedBack.value.fetch_add(1, std::memory_order_relaxed);
    if (command == VORN_CMD_LIST_OBJECTS) listedBack.value.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

VORN_MODULE_EXPORT int32_t VORN_CALL EDIVornGetObjects(void) { return 0; }

VORN_MODULE_EXPORT int32_t VORN_CALL EDIVornGetObjectsExt(int32_t, const char*, CodeFilterRecord*, int32_t,
                                                          int32_t, BoundaryRecord*, int32_t,
                                                          KartexObjectRecord** answer, int32_t* answerCount,
                                                          StatisticsRecord*) {
    if (!answer || !answerCount) return 1;
    *answer = mapAnswer.empty() ? nullptr : mapAnswer.data();
    *answerCount = static_cast<int32_t>(mapAnswer.size());
    if (*answer) queried.value.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

VORN_MODULE_EXPORT int32_t VORN_CALL EDIFreeVornGetObjects(KartexObjectRecord** answer,
                                                           int32_t* answerCount) {
    if (answer && *answer) queriedBack.value.fetch_add(1, std::memory_order_relaxed);
    if (answer) *answer = nullptr;
    if (answerCount) *answerCount = 0;
    return 0;
}

}  // extern "C"
