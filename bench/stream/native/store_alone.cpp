// The stream store alone, without a JVM: a whole stream through the store
// (start, every object taken and handed back, end) against the benchmark
// module, per object, next to the module's own loop (command 6 and its
// hand-back, one after another). The difference is the hand-off between the
// worker and the reader. Then a reader busy with each object (4 to 8 us of
// its own) against a module that answers at once, next to its work alone: the
// worker then waits for room nearly all the time. Every figure has the CPU
// time of the process per object beside the wall time. Built from the
// store's own library (vornimp_core), the one the JNI library is linked from.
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
#include <ctime>
#include <random>
#include <utility>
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

// The CPU time of the whole process (the reader and the worker), microseconds.
double processCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The CPU time of the calling thread, microseconds.
double threadCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Wall time and process CPU time of one run, microseconds.
struct Span {
    Clock::time_point start = Clock::now();
    double cpuStart = processCpuMicros();
    double wall() const { return std::chrono::duration<double, std::micro>(Clock::now() - start).count(); }
    double cpu() const { return processCpuMicros() - cpuStart; }
};

// Keeps this thread busy for `nanos`: the reader's own work on an object.
void spend(int64_t nanos) {
    const auto until = Clock::now() + std::chrono::nanoseconds(nanos);
    while (Clock::now() < until) {}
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
        std::vector<double> alone, stream, ratio, aloneCpu, streamCpu;
        for (int r = -1; r < rounds; ++r) {  // round -1 warms up
            const Span moduleSpan;
            for (int32_t i = 0; i < n; ++i) {
                KartexObjectRecord record{};
                record.size = sizeof record;
                std::snprintf(record.identifier, sizeof record.identifier, "ID%d", static_cast<int>(i));
                if (module.vorn(module.connection, 0, VORN_CMD_FETCH_OBJECT, &record) == 0)
                    module.freeCookie(VORN_CMD_FETCH_OBJECT, &record);
            }
            const double a = moduleSpan.wall() / n, ac = moduleSpan.cpu() / n;
            const Span streamSpan;
            int32_t taken = 0;
            if (store.startStream(module, "TERYT", "KOD", false, 0) == 0)
                while (store.takeNext()) ++taken;
            store.drain();
            const double s = streamSpan.wall() / n, sc = streamSpan.cpu() / n;
            if (taken != n) {
                std::printf("  !! the stream gave %d of %d objects\n", static_cast<int>(taken),
                            static_cast<int>(n));
                ++failures;
            }
            if (r < 0) continue;
            alone.push_back(a);
            stream.push_back(s);
            ratio.push_back(s / a);
            aloneCpu.push_back(ac);
            streamCpu.push_back(sc);
        }
        if (outstanding() != 0) {
            std::printf("  !! %lld answers not handed back\n", static_cast<long long>(outstanding()));
            ++failures;
        }
        std::printf(
            "  command 6 takes %d us, %d objects: module alone %.3f us/object (CPU %.3f), through the store"
            " %.3f us/object (CPU %.3f; the hand-off %.3f), store / module alone %.3f\n",
            delay, static_cast<int>(n), median(alone), median(aloneCpu), median(stream), median(streamCpu),
            median(stream) - median(alone), median(ratio));
        std::printf("@figure\tstore.%dus.us\t%.6g\tstore alone, %d us module: us/object\n", delay,
                    median(stream), delay);
        std::printf("@figure\tstore.%dus.cpu.us\t%.6g\tstore alone, %d us module: CPU us/object\n", delay,
                    median(streamCpu), delay);
        std::printf(
            "@figure\tstore.%dus.handoff.us\t%.6g\tstore alone, %d us module: minus the module, us/object\n",
            delay, median(stream) - median(alone), delay);
    }

    // A busy reader: work of its own on each object (from `lo` to `hi`
    // nanoseconds, the same in every round) against a module that answers at
    // once, so that the ring is full nearly all the time and the worker waits
    // for room. From a reader barely slower than the worker to one that spends
    // 4 to 8 us on each object.
    const auto busyReader = [&](int64_t lo, int64_t hi) {
        int32_t n = static_cast<int32_t>(200'000'000 / (lo + hi));  // about 0.1 s of work
        if (quick) n /= 10;
        std::vector<int64_t> work(static_cast<size_t>(n));
        std::mt19937 random(28);
        std::uniform_int_distribution<int64_t> spread(lo, hi);
        for (int64_t& w : work) w = spread(random);
        configure(n, &small, 0);
        const int rounds = quick ? 2 : 9;
        std::vector<double> alone, busy, aloneCpu, busyCpu, worker, ratio;
        for (int r = -1; r < rounds; ++r) {
            const Span workSpan;
            for (const int64_t w : work) spend(w);
            const double a = workSpan.wall() / n, ac = workSpan.cpu() / n;
            const Span streamSpan;
            const double readerStart = threadCpuMicros();
            int32_t taken = 0;
            if (store.startStream(module, "TERYT", "KOD", false, 0) == 0)
                while (store.takeNext()) {
                    if (taken < n) spend(work[static_cast<size_t>(taken)]);
                    ++taken;
                }
            store.drain();
            const double reader = threadCpuMicros() - readerStart;
            const double b = streamSpan.wall() / n, bc = streamSpan.cpu() / n;
            if (taken != n) {
                std::printf("  !! the busy reader's stream gave %d of %d objects\n", static_cast<int>(taken),
                            static_cast<int>(n));
                ++failures;
            }
            if (r < 0) continue;
            alone.push_back(a);
            aloneCpu.push_back(ac);
            busy.push_back(b);
            busyCpu.push_back(bc);
            worker.push_back((bc * n - reader) / (b * n));
            ratio.push_back(b / a);
        }
        if (outstanding() != 0) {
            std::printf("  !! %lld answers not handed back\n", static_cast<long long>(outstanding()));
            ++failures;
        }
        const double l = static_cast<double>(lo) / 1000, h = static_cast<double>(hi) / 1000;
        std::printf(
            "  a reader that spends %g-%g us on each object, %d objects, command 6 at once: the work alone "
            "%.3f"
            " us/object (CPU %.3f), with the stream %.3f us/object (CPU %.3f; the worker %.3f cores), stream "
            "/"
            " work alone %.3f\n",
            l, h, static_cast<int>(n), median(alone), median(aloneCpu), median(busy), median(busyCpu),
            median(worker), median(ratio));
        char key[64];
        std::snprintf(key, sizeof key, "store.busy.%g-%gus", l, h);
        std::printf("@figure\t%s.us\t%.6g\tstore alone, reader of %g-%g us: us/object\n", key, median(busy),
                    l, h);
        std::printf("@figure\t%s.cpu.us\t%.6g\tstore alone, reader of %g-%g us: CPU us/object\n", key,
                    median(busyCpu), l, h);
        std::printf("@figure\t%s.worker\t%.6g\tstore alone, reader of %g-%g us: the worker, cores\n", key,
                    median(worker), l, h);
        std::printf("@figure\t%s/work\t%.6g\tstore alone, reader of %g-%g us: stream / work alone\n", key,
                    median(ratio), l, h);
    };
    for (const auto& [lo, hi] : {std::pair<int64_t, int64_t>{200, 300},
                                 {500, 1'000},
                                 {1'000, 2'000},
                                 {2'000, 4'000},
                                 {4'000, 8'000}})
        busyReader(lo, hi);
    return failures ? 1 : 0;
}
