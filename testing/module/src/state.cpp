/*
 * Holds what a scripted test module needs between calls: the scripts that decide its answers, a
 * log of calls, and a ledger of memory handed to the caller. beginCall numbers a call, pick copies
 * the script for it, pause applies that script's hold and delay, and record files the result by
 * its number. Memory enters the ledger through handOutText, registerCookie or registerAnswer and
 * leaves it through the matching release; a release that does not match is noted as a misuse.
 * Released blocks are scribbled and may wait in a bounded quarantine before they are freed. One
 * mutex guards all of this, while held calls wait on a separate gate, so a waiting call does not
 * block the state.
 */
#include "state.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "../testmodule_control.h"

#if defined(__SANITIZE_ADDRESS__)
#define TM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TM_ASAN 1
#endif
#endif

namespace testmodule {

namespace {

// Counts log entries, not bytes; record drops further entries once the log is this long, while the
// counters go on.
constexpr int32_t kDefaultCallLimit = 50000;
// Bounds the memory of past releases. A second release that comes after its key has dropped out is
// reported as unknown instead of as a repeat.
constexpr size_t kReleasedHistory = 8192;
#if defined(TM_ASAN)
constexpr int64_t kDefaultQuarantine = 0;  // the sanitizer's own quarantine reports late reads
#else
constexpr int64_t kDefaultQuarantine = 64ll << 20;
#endif
// 1 MiB (1048576 bytes), the most that record keeps of a request.
constexpr size_t kMaxCopy = 1u << 20;

// Reduces a login to 64 bits, so that the state stores no login text. Unsigned arithmetic wraps by
// definition, so overflow is part of the mixing. The text must not be null; callers check that
// first.
uint64_t digest(const char* text) {
    uint64_t h = 1469598103934665603ull;
    size_t n = 0;
    for (const char* p = text; *p; ++p, ++n) {
        h ^= static_cast<unsigned char>(*p);
        h *= 1099511628211ull;
    }
    // The length is mixed in last, as one more round of the same xor and multiply.
    h ^= n;
    h *= 1099511628211ull;
    return h;
}

std::string hex(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

// Builds the ledger line for an unreturned answer. Command -1 is the mark registerAnswer sets on
// array answers; other values are commands of answers hung on a record. snprintf cuts a line that
// would not fit the buffer.
std::string describeGroup(const void* key, int32_t command, int32_t count, size_t bytes, size_t blocks,
                          int64_t seq) {
    char buf[256];
    if (command == -1) {
        std::snprintf(buf, sizeof buf,
                      "EDIVornGetObjectsExt answer %s (%d objects, %zu blocks, %zu bytes; call #%" PRId64
                      ") not handed back with EDIFreeVornGetObjects",
                      hex(key).c_str(), count, blocks, bytes, seq);
    } else {
        std::snprintf(buf, sizeof buf,
                      "answer of command %d on record %s (%zu blocks, %zu bytes; call #%" PRId64
                      ") not handed back with EDIFreeVornCookie(%d)",
                      command, hex(key).c_str(), blocks, bytes, seq, command);
    }
    return buf;
}

// Appends the value in the machine's own byte order, since memcpy takes the bytes as they lie in
// memory. A reader must use the same order.
void put32(std::vector<unsigned char>& out, int32_t v) {
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}
void put64(std::vector<unsigned char>& out, int64_t v) {
    unsigned char b[8];
    std::memcpy(b, &v, 8);
    out.insert(out.end(), b, b + 8);
}
// Writes a 32-bit length and then the bytes, so an empty vector still takes four bytes and the
// reader can find the next field.
void putBytes(std::vector<unsigned char>& out, const std::vector<unsigned char>& bytes) {
    put32(out, static_cast<int32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

// Never destroyed, as a module should keep what its calls use: at process exit
// a call may still be inside the module (a fetch of the library's prefetch
// worker, a map query) while the exit-time destructors run.
State& state() {
    static State* instance = new State;
    return *instance;
}

void pause(int64_t micros) {
    if (micros <= 0) return;
    using clock = std::chrono::steady_clock;
    // The deadline is fixed before sleeping, so a sleep that overruns shortens the spin instead of
    // adding to the wait. For 5000 microseconds the thread sleeps about 4000 and spins for the
    // rest; for 2000 it only spins. The steady clock keeps changes of the system time out of it.
    const auto deadline = clock::now() + std::chrono::microseconds(micros);
    if (micros > 2000) std::this_thread::sleep_for(std::chrono::microseconds(micros - 1000));
    while (clock::now() < deadline) {}
}

namespace {
// The gate of held calls: its own lock, never the state's. Never destroyed:
// a call may still be held when the process exits, and destroying a
// condition variable with a waiter would wait for ever.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    // Counts releases instead of keeping an open or closed flag: a waiter leaves when the number
    // differs from the one it saw on arrival, and nobody has to close the gate again.
    uint64_t openings = 0;
    // Calls now inside the wait. A released call is counted until it has woken and taken the mutex
    // again.
    int held = 0;
};
Gate& gate() {
    static Gate* g = new Gate;
    return *g;
}
}  // namespace

void pause(const Script& s) {
    if (s.holds) {
        Gate& g = gate();
        std::unique_lock<std::mutex> lock(g.mutex);
        // Remembering the count ties the call to the next release. If openings is 3 on arrival,
        // the call goes on once releaseHeld makes it 4; a call that arrives after that sees 4 and
        // waits for 5.
        const uint64_t seen = g.openings;
        ++g.held;
        // Wakes awaitHeld, which sleeps on the same condition variable and checks the new count.
        g.changed.notify_all();
        g.changed.wait(lock, [&] { return g.openings != seen; });
        --g.held;
        g.changed.notify_all();
    }
    // Runs after the gate's lock is gone, so calls with a delay do not hold each other up.
    pause(s.delayMicros);
}

void releaseHeld() {
    Gate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    ++g.openings;
    // Must wake all waiters, since held calls and awaitHeld share the condition variable and a
    // single wake-up could go to a thread whose condition is still false.
    g.changed.notify_all();
}

int heldCalls() {
    Gate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.held;
}

bool awaitHeld(int n, int64_t timeoutMillis) {
    Gate& g = gate();
    std::unique_lock<std::mutex> lock(g.mutex);
    // The result is the condition itself, checked once more at the timeout, so an arrival at the
    // last moment still counts. With n of 0 or less it returns true at once.
    return g.changed.wait_for(lock, std::chrono::milliseconds(timeoutMillis), [&] { return g.held >= n; });
}

State::State() : callLimit_(kDefaultCallLimit), quarantineLimit_(kDefaultQuarantine) {}

State::~State() {
    std::lock_guard<std::mutex> lock(mutex_);
    freeEverything();
}

// A connect that is scripted but not edited yields 1; the other targets start from the Script
// default of 0.
Script State::defaultScript(int32_t target) {
    Script s;
    if (target == TM_ON_CONNECT) s.result = 1;
    return s;
}

// ---- control -------------------------------------------------------------------

void State::freeEverything() {
    for (auto& [key, text] : texts_) releaseBlock(text.block);
    texts_.clear();
    auto drop = [](Materialized& m) {
        for (Block& b : m.blocks) {
            scribbleBlock(b);
            releaseBlock(b);
        }
        m.blocks.clear();
    };
    for (auto& [key, g] : cookies_) drop(g.memory);
    for (auto& [key, g] : answers_) drop(g.memory);
    for (auto& g : leaked_) drop(g.memory);
    for (auto& g : retained_) drop(g.memory);
    cookies_.clear();
    answers_.clear();
    leaked_.clear();
    retained_.clear();
    // These blocks were scribbled when they entered quarantine, so they only need releasing.
    for (Block& b : quarantine_) releaseBlock(b);
    quarantine_.clear();
    quarantineBytes_ = 0;
}

// Ends the life of handed-out memory, of script handles and of the pointers callAt gave out. Since
// ids go on counting, an old handle is simply not found afterwards.
void State::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    freeEverything();
    targets_.clear();
    scriptsById_.clear();
    targetById_.clear();
    loginExpected_ = false;
    loginDigest_ = 0;
    calls_.clear();
    counters_.clear();
    callLimit_ = kDefaultCallLimit;
    lastByThread_.clear();
    lastByConnection_.clear();
    releasedOrder_.clear();
    released_.clear();
    misuses_.clear();
    textsHandedOut_ = 0;
    answersHandedOut_ = 0;
    quarantineLimit_ = kDefaultQuarantine;
    // Sequence numbers, thread numbers and script ids keep counting, so that
    // nothing from before a reset can be mistaken for something after it.
}

// Returns a handle for editing. Asking again for a target's standing script gives the same handle,
// while each one-shot request queues a new script, used in the order of the requests.
int32_t State::scriptFor(const TargetKey& key, bool once) {
    std::lock_guard<std::mutex> lock(mutex_);
    Target& t = targets_[key];
    if (!once && t.standing) return t.standingId;
    auto script = std::make_shared<Script>(defaultScript(key.target));
    const int32_t id = nextScriptId_++;
    // The handle table and the target share one Script object, so edits made through the handle
    // reach the script that pick will copy. After a one-shot has been used its handle still
    // resolves, but edits to it no longer affect a call.
    scriptsById_[id] = script;
    targetById_[id] = key;
    if (once) {
        t.once.push_back(script);
    } else {
        t.standing = script;
        t.standingId = id;
    }
    return id;
}

bool State::targetOf(int32_t handle, TargetKey& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = targetById_.find(handle);
    if (it == targetById_.end()) return false;
    out = it->second;
    return true;
}

// Null switches the expectation off; an empty login is still an expectation.
void State::expectLogin(const char* login) {
    std::lock_guard<std::mutex> lock(mutex_);
    loginExpected_ = login != nullptr;
    loginDigest_ = login ? digest(login) : 0;
}

void State::setCallLogLimit(int32_t limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A negative limit becomes 0, which logs nothing more. Entries already logged stay, even when
    // they exceed the new limit.
    callLimit_ = limit < 0 ? 0 : limit;
}

void State::setQuarantineBytes(int64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A limit of 0 turns quarantine off, and the trim that follows then empties it.
    quarantineLimit_ = bytes < 0 ? 0 : bytes;
    trimQuarantine();
}

// ---- calls -----------------------------------------------------------------------

State::CallStart State::beginCall(int32_t entry, int32_t command) {
    std::lock_guard<std::mutex> lock(mutex_);
    CallStart s;
    s.seq = nextSeq_++;
    auto [it, inserted] = threads_.try_emplace(std::this_thread::get_id(), 0);
    // The size is read after the insertion, so the first thread gets 1, the second 2. Reset keeps
    // this table, so a thread keeps its number.
    if (inserted) it->second = static_cast<int32_t>(threads_.size());
    s.thread = it->second;
    // Counted here and not in record, so callsOf also includes calls the full log has dropped.
    ++counters_[{entry, command}];
    return s;
}

// The order of lookup is the order of preference. A target whose one-shots are used up and that
// has no standing script is passed over for the next key. The script is returned as a copy, so
// later edits do not touch a call under way.
Script State::pick(const std::vector<TargetKey>& lookup, int32_t defaultResult) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const TargetKey& key : lookup) {
        auto it = targets_.find(key);
        if (it == targets_.end()) continue;
        Target& t = it->second;
        if (!t.once.empty()) {
            Script s = *t.once.front();
            t.once.pop_front();
            return s;
        }
        if (t.standing) {
            Script s = *t.standing;
            // The step is applied after the copy: a result of 10 with a step of 5 answers 10, then
            // 15, then 20.
            t.standing->result += t.standing->step;
            return s;
        }
    }
    Script s;
    // Without a script the caller's own default applies, not the one from defaultScript.
    s.result = defaultResult;
    return s;
}

void State::record(CallEntry&& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A full log keeps what it has and drops the newcomer, even one with a lower sequence number.
    if (static_cast<int32_t>(calls_.size()) >= callLimit_) return;
    auto e = std::make_unique<CallEntry>(std::move(entry));
    if (e->request.size() > kMaxCopy) e->request.resize(kMaxCopy);
    // Keep the log in call order: calls that overlap end out of order.
    auto pos = calls_.end();
    while (pos != calls_.begin() && (*(pos - 1))->seq > e->seq) --pos;
    calls_.insert(pos, std::move(e));
}

// The matched flag needs both an expected and a given login, and compares digests only.
int32_t State::loginFlags(const char* login) {
    std::lock_guard<std::mutex> lock(mutex_);
    int32_t flags = 0;
    if (login) flags |= TM_FLAG_LOGIN_GIVEN;
    if (loginExpected_) {
        flags |= TM_FLAG_LOGIN_EXPECTED;
        if (login && digest(login) == loginDigest_) flags |= TM_FLAG_LOGIN_MATCHED;
    }
    return flags;
}

// ---- last errors ----------------------------------------------------------------

void State::noteFailure(int32_t connection, const std::optional<std::string>& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Kept per thread as well, so that a failure of another thread on the same connection does not
    // replace this thread's own.
    lastByThread_[{connection, std::this_thread::get_id()}] = text;
    lastByConnection_[connection] = text;
}

std::optional<std::string> State::lastFailure(int32_t connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = lastByThread_.find({connection, std::this_thread::get_id()});
    // An entry without text also counts as found: it is returned as it is, and the connection's
    // last failure is not consulted.
    if (it != lastByThread_.end()) return it->second;
    auto c = lastByConnection_.find(connection);
    if (c != lastByConnection_.end()) return c->second;
    return std::nullopt;
}

// ---- ledger ------------------------------------------------------------------------

void State::noteReleased(int kind, const void* key, int32_t command) {
    auto k = std::make_pair(kind, key);
    if (released_.emplace(k, command).second) {
        releasedOrder_.push_back(k);
    } else {
        released_[k] = command;
    }
    while (releasedOrder_.size() > kReleasedHistory) {
        released_.erase(releasedOrder_.front());
        releasedOrder_.pop_front();
    }
}

bool State::wasReleased(int kind, const void* key, int32_t& command) {
    auto it = released_.find({kind, key});
    if (it == released_.end()) return false;
    command = it->second;
    return true;
}

void State::forgetReleased(int kind, const void* key) {
    // The order queue keeps a stale entry; erasing it later is harmless.
    released_.erase({kind, key});
}

void State::trimQuarantine() {
    // Frees the oldest blocks first and stops as soon as the total fits. With a limit of 100 and
    // blocks of 60, 30 and 40, only the 60 goes, leaving 70.
    while (quarantineBytes_ > quarantineLimit_ && !quarantine_.empty()) {
        Block& b = quarantine_.front();
        quarantineBytes_ -= static_cast<int64_t>(b.mappingLength);
        releaseBlock(b);
        quarantine_.pop_front();
    }
}

// The caller must hold mutex_; it suits small answers and texts, as all the work is done under the
// lock.
void State::dispose(Materialized& memory) {
    for (Block& b : memory.blocks) {
        scribbleBlock(b);
        // A block larger than the whole limit is freed directly. Queued, it would push out all
        // older blocks and then be freed itself.
        if (quarantineLimit_ > 0 && static_cast<int64_t>(b.mappingLength) <= quarantineLimit_) {
            quarantineBytes_ += static_cast<int64_t>(b.mappingLength);
            quarantine_.push_back(b);
        } else {
            releaseBlock(b);
        }
    }
    memory.blocks.clear();
    trimQuarantine();
}

// The caller must not hold mutex_, which is not recursive, and must already have taken the memory
// out of the ledger, so that a reset on another thread cannot free it too. Only the quarantine's
// bookkeeping and trimming run under the lock.
void State::disposeUnlocked(Materialized& memory) {
    for (Block& b : memory.blocks) scribbleBlock(b);
    std::vector<Block> unused;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Block& b : memory.blocks) {
            if (quarantineLimit_ > 0 && static_cast<int64_t>(b.mappingLength) <= quarantineLimit_) {
                quarantineBytes_ += static_cast<int64_t>(b.mappingLength);
                quarantine_.push_back(b);
            } else {
                unused.push_back(b);
            }
        }
        trimQuarantine();
    }
    for (Block& b : unused) releaseBlock(b);
    memory.blocks.clear();
}

// For callers outside the lock. Methods that already hold mutex_ append to misuses_ directly,
// since calling this would deadlock.
void State::misuse(int64_t seq, const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "call #%" PRId64 ": ", seq);
    misuses_.push_back(prefix + what);
}

// Allocates and copies before taking the lock. On failure nothing is registered, so the caller has
// nothing to give back. The origin must not be null, because it is copied into a std::string.
char* State::handOutText(const std::string& text, const char* origin, int64_t seq) {
    Block block;
    if (!allocateBlock(text.size() + 1, false, block)) return nullptr;
    std::memcpy(block.data, text.c_str(), text.size() + 1);
    std::lock_guard<std::mutex> lock(mutex_);
    char* p = reinterpret_cast<char*>(block.data);
    forgetReleased(2, p);
    // The key is the very pointer handed out; freeText finds only that address, not one inside the
    // text.
    texts_[p] = Text{block, origin, seq};
    ++textsHandedOut_;
    return p;
}

bool State::freeText(char* text, int64_t seq) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = texts_.find(text);
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "call #%" PRId64 ": ", seq);
    if (it == texts_.end()) {
        int32_t unused = 0;
        if (wasReleased(2, text, unused)) {
            misuses_.push_back(prefix + std::string("EDIFree(") + hex(text) +
                               ") of an error text that was already freed");
        } else {
            misuses_.push_back(prefix + std::string("EDIFree(") + hex(text) +
                               ") of a text the module never handed out");
        }
        return false;
    }
    // Wraps the single block so that dispose can treat a text like an answer. The block is copied
    // out before the entry is erased.
    Materialized m;
    m.blocks.push_back(it->second.block);
    texts_.erase(it);
    dispose(m);
    noteReleased(2, text, 0);
    return true;
}

void State::registerCookie(int32_t command, const void* record, Materialized&& memory, bool required,
                           int64_t seq) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++answersHandedOut_;
    auto it = cookies_.find(record);
    if (it != cookies_.end()) {
        Group& old = it->second;
        // A required answer still on the record was not given back: it is reported and moved to
        // leaked_, where it stays outstanding. An optional one moves to retained_ without a
        // report. In both cases the memory lives on until reset, as the caller may still point to
        // it.
        if (old.required) {
            char buf[256];
            std::snprintf(buf, sizeof buf,
                          "call #%" PRId64
                          ": EDIVorn(command %d) on record %s, which still holds the "
                          "answer of command %d (call #%" PRId64 ")",
                          seq, command, hex(record).c_str(), old.command, old.seq);
            misuses_.push_back(buf);
            leaked_.push_back(std::move(old));
        } else {
            retained_.push_back(std::move(old));
        }
        // Makes room for the new answer, since emplace would not replace an entry under the same
        // key.
        cookies_.erase(it);
    }
    forgetReleased(0, record);
    Group g;
    g.key = record;
    g.command = command;
    g.seq = seq;
    g.required = required;
    g.memory = std::move(memory);
    if (command == VORN_CMD_OBJECT_STATUS) {
        // The library never hands command 7 answers back: the module keeps
        // them until the next reset.
        retained_.push_back(std::move(g));
        return;
    }
    cookies_.emplace(record, std::move(g));
}

bool State::releaseCookie(int32_t command, const void* record, int64_t seq) {
    std::lock_guard<std::mutex> lock(mutex_);
    char buf[320];
    auto it = cookies_.find(record);
    if (it == cookies_.end()) {
        int32_t was = 0;
        // Checked before the release history, because these answers are not entered in cookies_
        // and a missing entry is the normal case for them.
        if (command == VORN_CMD_OBJECT_STATUS) {
            std::snprintf(buf, sizeof buf,
                          "call #%" PRId64
                          ": EDIFreeVornCookie(7, %s): command 7 answers are never handed "
                          "back (the module keeps them)",
                          seq, hex(record).c_str());
        } else if (wasReleased(0, record, was)) {
            std::snprintf(buf, sizeof buf,
                          "call #%" PRId64
                          ": EDIFreeVornCookie(%d, %s): second release of the answer "
                          "of command %d on that record",
                          seq, command, hex(record).c_str(), was);
        } else {
            std::snprintf(buf, sizeof buf,
                          "call #%" PRId64
                          ": EDIFreeVornCookie(%d, %s): the module hung nothing on that "
                          "record",
                          seq, command, hex(record).c_str());
        }
        misuses_.push_back(buf);
        return false;
    }
    // A wrong command leaves the answer in place, so a later release with the right command still
    // succeeds.
    if (it->second.command != command) {
        std::snprintf(buf, sizeof buf,
                      "call #%" PRId64
                      ": EDIFreeVornCookie(%d, %s): wrong command code, the record "
                      "holds the answer of command %d (call #%" PRId64 "); nothing released",
                      seq, command, hex(record).c_str(), it->second.command, it->second.seq);
        misuses_.push_back(buf);
        return false;
    }
    dispose(it->second.memory);
    cookies_.erase(it);
    // The command is kept for the message of a possible second release.
    noteReleased(0, record, command);
    return true;
}

void State::registerAnswer(const void* array, int32_t count, Materialized&& memory, bool required,
                           int64_t seq) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++answersHandedOut_;
    Group g;
    g.key = array;
    g.command = -1;
    g.count = count;
    g.seq = seq;
    g.required = required;
    g.memory = std::move(memory);
    // A null array gives no address to find the answer by, so its memory is kept until reset and
    // does not count as outstanding.
    if (!array) {
        retained_.push_back(std::move(g));
        return;
    }
    // An answer that need not come back (no records) may still come back once.
    forgetReleased(1, array);
    answers_.emplace(array, std::move(g));
}

bool State::releaseAnswer(const void* array, int32_t count, int64_t seq) {
    Materialized memory;
    bool ok = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        char buf[320];
        auto it = answers_.find(array);
        if (it == answers_.end()) {
            int32_t unused = 0;
            // Null is not a key in answers_, so a null array ends here and is reported as an
            // answer that was not handed out.
            const bool twice = array && wasReleased(1, array, unused);
            std::snprintf(buf, sizeof buf, "call #%" PRId64 ": EDIFreeVornGetObjects(%s, %d): %s", seq,
                          hex(array).c_str(), count,
                          twice ? "second release of that answer" : "the module handed out no such answer");
            misuses_.push_back(buf);
            return false;
        }
        if (it->second.count != count) {
            std::snprintf(buf, sizeof buf,
                          "call #%" PRId64 ": EDIFreeVornGetObjects(%s, %d): the answer had %d objects", seq,
                          hex(array).c_str(), count, it->second.count);
            misuses_.push_back(buf);
            // Unlike a wrong command in releaseCookie, a wrong count still releases the answer;
            // only the return value and the ledger show the misuse.
            ok = false;
        }
        // Moving the memory out under the lock makes this thread its only owner, so the slow
        // scribbling and freeing can follow after the lock is dropped.
        memory = std::move(it->second.memory);
        answers_.erase(it);
        noteReleased(1, array, 0);
    }
    disposeUnlocked(memory);
    return ok;
}

// ---- inspection --------------------------------------------------------------------

int32_t State::callCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int32_t>(calls_.size());
}

bool State::callAt(int32_t index, CallEntry const*& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= calls_.size()) return false;
    // The entries are allocated one by one, so the pointer stays valid while the log grows or
    // shifts; a reset ends it. The index may come to mean another entry when a late call is
    // inserted before it.
    out = calls_[static_cast<size_t>(index)].get();
    return true;
}

// An entry of 0 and a command of -1 match anything. With counts of 4 for (1,3), 2 for (1,5) and 1
// for (2,3), asking for (1,-1) gives 6 and (0,3) gives 5.
int64_t State::callsOf(int32_t entry, int32_t command) {
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t n = 0;
    for (const auto& [key, count] : counters_) {
        if (entry != 0 && key.first != entry) continue;
        if (command != -1 && key.second != command) continue;
        n += count;
    }
    return n;
}

State::LedgerSummary State::ledger() {
    std::lock_guard<std::mutex> lock(mutex_);
    LedgerSummary s;
    s.textsHandedOut = textsHandedOut_;
    s.answersHandedOut = answersHandedOut_;
    s.misuses = static_cast<int32_t>(misuses_.size());
    s.outstandingTexts = static_cast<int32_t>(texts_.size());
    for (const auto& [k, t] : texts_) s.bytesOutstanding += static_cast<int64_t>(t.block.length);
    auto add = [&s](const Group& g) {
        ++s.outstandingAnswers;
        s.bytesOutstanding += static_cast<int64_t>(g.memory.bytes);
    };
    for (const auto& [k, g] : cookies_)
        if (g.required) add(g);
    for (const auto& [k, g] : answers_)
        if (g.required) add(g);
    // No check of required is needed, as only required groups are moved to leaked_. Groups in
    // retained_ are left out because nobody has to return them.
    for (const auto& g : leaked_) add(g);
    return s;
}

std::string State::ledgerReport() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each line carries its sequence number, so that findings from four containers can be sorted
    // into call order.
    std::vector<std::pair<int64_t, std::string>> lines;
    for (const auto& [k, g] : cookies_)
        if (g.required)
            lines.emplace_back(g.seq, "outstanding: " + describeGroup(k, g.command, g.count, g.memory.bytes,
                                                                      g.memory.blocks.size(), g.seq));
    for (const auto& [k, g] : answers_)
        if (g.required)
            lines.emplace_back(g.seq, "outstanding: " + describeGroup(k, g.command, g.count, g.memory.bytes,
                                                                      g.memory.blocks.size(), g.seq));
    for (const auto& g : leaked_)
        lines.emplace_back(g.seq, "outstanding: " +
                                      describeGroup(g.key, g.command, g.count, g.memory.bytes,
                                                    g.memory.blocks.size(), g.seq) +
                                      " (record reused)");
    for (const auto& [k, t] : texts_) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "outstanding: error text %s from %s (call #%" PRId64 "): \"",
                      hex(k).c_str(), t.origin.c_str(), t.seq);
        // The text is joined as a string outside the fixed buffer, so a long one is not cut. Its
        // block is still readable, because it is disposed of only on leaving texts_.
        lines.emplace_back(t.seq, buf + std::string(reinterpret_cast<const char*>(t.block.data)) +
                                      "\" not handed back with EDIFree");
    }
    std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    const size_t outstanding = lines.size();
    char head[96];
    std::snprintf(head, sizeof head, "test module ledger: %zu outstanding, %zu misuse%s\n", outstanding,
                  misuses_.size(), misuses_.size() == 1 ? "" : "s");
    out += head;
    for (const auto& l : lines) out += l.second + "\n";
    // Misuses follow in the order they were noted, which can differ from call order when calls
    // overlap.
    for (const auto& m : misuses_) out += "misuse: " + m + "\n";
    return out;
}

// The order and widths of the fields are the format, so a change here needs the same change in the
// reader. An entry has 56 fixed bytes and four length-prefixed arrays: 72 bytes when all are
// empty, 75 with a request of 3 bytes. An empty log is just the count of 0.
std::vector<unsigned char> State::serializeCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<unsigned char> out;
    put32(out, static_cast<int32_t>(calls_.size()));
    for (const auto& e : calls_) {
        put64(out, e->seq);
        put32(out, e->entry);
        put32(out, e->thread);
        put32(out, e->connection);
        put32(out, e->command);
        put32(out, e->argument);
        put32(out, e->result);
        put32(out, e->flags);
        put32(out, e->codeCount);
        put32(out, e->boundaryCount);
        put32(out, e->answerCount);
        put64(out, static_cast<int64_t>(e->address));
        putBytes(out, e->request);
        putBytes(out, e->attached);
        putBytes(out, e->attached2);
        putBytes(out, e->text);
    }
    return out;
}

}  // namespace testmodule
