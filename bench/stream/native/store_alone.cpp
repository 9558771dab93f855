// The stream store alone, without a JVM: a whole stream through the store
// (start, every object taken and handed back, end) against the benchmark
// module, per object, next to the module's own loop (command 6 and its
// hand-back, one after another). The difference is the hand-off between the
// worker and the reader. Built from the store's own library (vornimp_core),
// the one the JNI library is linked from.
//
//   vornimp_bench_store MODULE_FILE [quick]
//
// Prints medians of interleaved rounds, and `@figure` lines as the Java
// benchmarks do.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <vornimp/module_abi.h>

#include "store/object_store.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename F>
void bind(void* library, F& slot, const char* name) {
    slot = reinterpret_cast<F>(dlsym(library, name));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MODULE_FILE [quick]\n", argv[0]);
        return 2;
    }
    const bool quick = argc > 2 && std::strcmp(argv[2], "quick") == 0;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    vornimp::StreamModule module;
    module.connection = 1;
    bind(library, module.vorn, "EDIVorn");
    bind(library, module.freeCookie, "EDIFreeVornCookie");
    bind(library, module.lastError, "EDIGetLastError");
    bind(library, module.freeText, "EDIFree");
    void (*configure)(int32_t, const KartexObjectRecord*, int64_t) = nullptr;
    int64_t (*outstanding)() = nullptr;
    bind(library, configure, "bench_module_configure");
    bind(library, outstanding, "bench_module_outstanding");
    if (!module.vorn || !module.freeCookie || !configure || !outstanding) {
        std::fprintf(stderr, "%s is not the benchmark module\n", argv[1]);
        return 2;
    }

    // A small object: three attributes, no geometry.
    static AttributeRecord attributes[3] = {};
    for (AttributeRecord& a : attributes) {
        a.size = sizeof a;
        std::strcpy(a.text1, "NAZWA");
        std::strcpy(a.text2, "Droga gminna");
    }
    KartexObjectRecord small{};
    small.size = sizeof small;
    small.status = 1;
    small.attributes = attributes;
    small.attributeCount = 3;

    std::printf("the stream store alone (%d-bit), small objects, the module without a lock\n",
                static_cast<int>(sizeof(void*) * 8));
    int failures = 0;
    vornimp::ObjectStore store(100);
    for (const int delay : {0, 1, 2, 5}) {
        int32_t n = delay == 0 ? 500'000 : 100'000 / delay;
        if (quick) n /= 10;
        configure(n, &small, delay * 1000);
        const int rounds = quick ? 2 : 9;
        std::vector<double> alone, stream, ratio;
        for (int r = -1; r < rounds; ++r) {  // round -1 warms up
            auto start = Clock::now();
            for (int32_t i = 0; i < n; ++i) {
                KartexObjectRecord record{};
                record.size = sizeof record;
                std::snprintf(record.identifier, sizeof record.identifier, "ID%d", static_cast<int>(i));
                if (module.vorn(module.connection, 0, VORN_CMD_FETCH_OBJECT, &record) == 0)
                    module.freeCookie(VORN_CMD_FETCH_OBJECT, &record);
            }
            const double a = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / n;
            start = Clock::now();
            int32_t taken = 0;
            if (store.startStream(module, "TERYT", "KOD", false, 0) == 0)
                while (store.takeNext()) ++taken;
            store.drain();
            const double s = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / n;
            if (taken != n) {
                std::printf("  !! the stream gave %d of %d objects\n", static_cast<int>(taken),
                            static_cast<int>(n));
                ++failures;
            }
            if (r < 0) continue;
            alone.push_back(a);
            stream.push_back(s);
            ratio.push_back(s / a);
        }
        if (outstanding() != 0) {
            std::printf("  !! %lld answers not handed back\n", static_cast<long long>(outstanding()));
            ++failures;
        }
        std::printf(
            "  command 6 takes %d us, %d objects: module alone %.3f us/object, through the store %.3f"
            " us/object (the hand-off %.3f), store / module alone %.3f\n",
            delay, static_cast<int>(n), median(alone), median(stream), median(stream) - median(alone),
            median(ratio));
        std::printf("@figure\tstore.%dus.us\t%.6g\tstore alone, %d us module: us/object\n", delay,
                    median(stream), delay);
        std::printf(
            "@figure\tstore.%dus.handoff.us\t%.6g\tstore alone, %d us module: minus the module, us/object\n",
            delay, median(stream) - median(alone), delay);
    }
    return failures ? 1 : 0;
}
