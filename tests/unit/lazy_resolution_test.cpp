// The lazy resolution behind the class descriptors and the boundary reader:
// one resolution however many threads ask at once, a failed one tried again by
// the next caller, a reset that makes it resolve afresh. These tests also run
// under ThreadSanitizer, which reports a reader that sees the value published
// before it was written.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "bridge/lazy_resolution.h"

namespace {

using vornimp::LazyResolution;

// A value written field by field: a reader that gets it before the resolver
// finished sees some fields of the previous generation (or none).
struct Resolved {
    static constexpr int kFields = 8;
    int generation = 0;
    long fields[kFields] = {};

    bool whole() const {
        for (int i = 0; i < kFields; ++i)
            if (fields[i] != generation * 100L + i) return false;
        return true;
    }
};

// Counts its calls, fails the first `failures` of them, and takes a
// millisecond over each, so that callers pile up behind the first.
class FakeResolver {
public:
    explicit FakeResolver(int failures = 0) : failures_(failures) {}

    std::optional<Resolved> operator()() {
        const int call = ++calls_;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (call <= failures_) return std::nullopt;
        Resolved r;
        r.generation = ++generations_;
        for (int i = 0; i < Resolved::kFields; ++i) r.fields[i] = r.generation * 100L + i;
        return r;
    }

    int calls() const { return calls_.load(); }

private:
    const int failures_;
    std::atomic<int> calls_{0};
    std::atomic<int> generations_{0};
};

// What the threads of one hammer() saw.
struct Seen {
    int failures = 0;         // gets that returned null
    int torn = 0;             // values not wholly written
    int otherGeneration = 0;  // values of a generation other than the expected
};

// `threads` threads, each calling get() `gets` times (or until a get
// succeeds, with untilResolved), checking every value they get. They start
// 100 us apart: the first ones arrive while a resolver runs and wait on the
// lock, the later ones after it and take the unlocked path.
Seen hammer(LazyResolution<Resolved>& lazy, FakeResolver& resolver, int expectedGeneration, int threads = 16,
            int gets = 200, bool untilResolved = false) {
    std::atomic<bool> go{false};
    std::atomic<int> failures{0}, torn{0}, other{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::microseconds(100) * t);
            for (int i = 0; untilResolved || i < gets; ++i) {
                const Resolved* value = lazy.get(resolver);
                if (!value) {
                    ++failures;
                    continue;
                }
                if (!value->whole()) ++torn;
                if (value->generation != expectedGeneration) ++other;
                if (untilResolved) break;
            }
        });
    }
    go.store(true, std::memory_order_release);
    for (std::thread& t : pool) t.join();
    return {failures.load(), torn.load(), other.load()};
}

TEST(LazyResolutionTest, ManyThreadsAtOnceResolveOnceAndAllSeeTheWholeValue) {
    LazyResolution<Resolved> lazy;
    FakeResolver resolver;
    const Seen seen = hammer(lazy, resolver, 1);
    EXPECT_EQ(1, resolver.calls());
    EXPECT_EQ(0, seen.failures);
    EXPECT_EQ(0, seen.torn);
    EXPECT_EQ(0, seen.otherGeneration);
    EXPECT_TRUE(lazy.resolved());
    EXPECT_EQ(1, lazy.value().generation);
}

TEST(LazyResolutionTest, AFailedResolutionPublishesNothingAndTheNextCallerTriesAgain) {
    {
        LazyResolution<Resolved> lazy;
        FakeResolver resolver(1);
        EXPECT_EQ(nullptr, lazy.get(resolver));
        EXPECT_FALSE(lazy.resolved());
        EXPECT_EQ(0, lazy.value().generation);
        const Resolved* value = lazy.get(resolver);
        ASSERT_NE(nullptr, value);
        EXPECT_EQ(1, value->generation);
        EXPECT_EQ(value, lazy.get(resolver));
        EXPECT_EQ(2, resolver.calls());
    }
    {
        // Under contention: each failure reaches exactly the caller whose
        // resolver failed, and the first success ends the resolving.
        constexpr int kFailures = 5;
        LazyResolution<Resolved> lazy;
        FakeResolver resolver(kFailures);
        const Seen seen = hammer(lazy, resolver, 1, 16, 0, /*untilResolved=*/true);
        EXPECT_EQ(kFailures + 1, resolver.calls());
        EXPECT_EQ(kFailures, seen.failures);
        EXPECT_EQ(0, seen.torn);
        EXPECT_EQ(0, seen.otherGeneration);
    }
}

TEST(LazyResolutionTest, ResetReleasesTheValueOnceAndTheNextGetResolvesAfresh) {
    LazyResolution<Resolved> lazy;
    FakeResolver resolver;
    std::vector<int> released;
    const auto release = [&](Resolved& value) { released.push_back(value.generation); };

    lazy.reset(release);
    EXPECT_TRUE(released.empty()) << "nothing to release before a resolution";

    for (int generation = 1; generation <= 5; ++generation) {
        const Seen seen = hammer(lazy, resolver, generation, 8, 50);
        EXPECT_EQ(generation, resolver.calls());
        EXPECT_EQ(0, seen.failures);
        EXPECT_EQ(0, seen.torn);
        EXPECT_EQ(0, seen.otherGeneration) << "generation " << generation;

        lazy.reset(release);
        EXPECT_FALSE(lazy.resolved());
        EXPECT_EQ(0, lazy.value().generation);
        lazy.reset(release);  // a second reset has nothing left to release
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), released);
}

}  // namespace
