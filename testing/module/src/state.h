// The test module's process-global state: scripts, call log, ownership
// ledger. Every member function takes the one mutex itself; none of them
// waits or calls out while holding it.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "answer.h"

namespace testmodule {

struct Script {
    int32_t result = 0;
    int32_t step = 0;
    std::optional<std::string> errorText;
    int64_t delayMicros = 0;
    bool holds = false;  // held until tm_release_held (or a reset)
    std::shared_ptr<const Answer> answer;
    bool guardPages = false;
    bool hasStatistics = false;
    double statistics[8] = {};
};

struct TargetKey {
    int32_t target = 0;
    int32_t number = 0;
    std::string key;
    bool operator<(const TargetKey& o) const {
        if (target != o.target) return target < o.target;
        if (number != o.number) return number < o.number;
        return key < o.key;
    }
};

struct CallEntry {
    int64_t seq = 0;
    int32_t entry = 0;
    int32_t thread = 0;
    int32_t connection = 0;
    int32_t command = 0;
    int32_t argument = 0;
    int32_t result = 0;
    int32_t flags = 0;
    int32_t codeCount = 0;
    int32_t boundaryCount = 0;
    int32_t answerCount = 0;
    uint64_t address = 0;
    std::vector<unsigned char> request;
    std::vector<unsigned char> attached;
    std::vector<unsigned char> attached2;
    std::vector<unsigned char> text;
};

class State {
public:
    State();
    ~State();

    // ---- control ----
    void reset();
    int32_t scriptFor(const TargetKey& key, bool once);
    // Applies `edit` to a script under the lock; false when the handle is unknown.
    template <typename F>
    bool editScript(int32_t handle, F&& edit) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = scriptsById_.find(handle);
        if (it == scriptsById_.end()) return false;
        edit(*it->second);
        return true;
    }
    // The target a script handle belongs to.
    bool targetOf(int32_t handle, TargetKey& out);
    void expectLogin(const char* login);
    void setCallLogLimit(int32_t limit);
    void setQuarantineBytes(int64_t bytes);

    // ---- calls ----
    struct CallStart {
        int64_t seq;
        int32_t thread;
    };
    CallStart beginCall(int32_t entry, int32_t command);
    // The script for a call: the first one-shot of the first target in
    // `lookup` that has been scripted (its one-shot queue, else its standing
    // script), or a default script.
    Script pick(const std::vector<TargetKey>& lookup, int32_t defaultResult);
    void record(CallEntry&& entry);
    // Login flags for the call log (TM_FLAG_LOGIN_*).
    int32_t loginFlags(const char* login);

    // ---- last errors ----
    void noteFailure(int32_t connection, const std::optional<std::string>& text);
    std::optional<std::string> lastFailure(int32_t connection);

    // ---- ledger ----
    // Copies a text and notes it as handed out. Null when out of memory.
    char* handOutText(const std::string& text, const char* origin, int64_t seq);
    // EDIFree: true when the text was known (and is now freed).
    bool freeText(char* text, int64_t seq);
    void registerCookie(int32_t command, const void* record, Materialized&& memory, bool required,
                        int64_t seq);
    // False when the release was a misuse (noted in the ledger).
    bool releaseCookie(int32_t command, const void* record, int64_t seq);
    void registerAnswer(const void* array, int32_t count, Materialized&& memory, bool required, int64_t seq);
    bool releaseAnswer(const void* array, int32_t count, int64_t seq);
    void misuse(int64_t seq, const std::string& what);

    // ---- inspection ----
    int32_t callCount();
    bool callAt(int32_t index, CallEntry const*& out);
    int64_t callsOf(int32_t entry, int32_t command);
    struct LedgerSummary {
        int32_t outstandingTexts = 0;
        int32_t outstandingAnswers = 0;
        int32_t misuses = 0;
        int64_t textsHandedOut = 0;
        int64_t answersHandedOut = 0;
        int64_t bytesOutstanding = 0;
    };
    LedgerSummary ledger();
    std::string ledgerReport();
    // Serialized call log for the Java kit (README.md: call log format).
    std::vector<unsigned char> serializeCalls();

private:
    struct Target {
        std::shared_ptr<Script> standing;
        std::deque<std::shared_ptr<Script>> once;
        int32_t standingId = 0;
    };
    struct Group {
        const void* key = nullptr;  // the record, or the answer array
        int32_t command = 0;        // -1: EDIVornGetObjectsExt answer
        int32_t count = 0;
        int64_t seq = 0;
        bool required = false;
        Materialized memory;
    };
    struct Text {
        Block block;
        std::string origin;
        int64_t seq = 0;
    };

    // Recently released keys, to tell a second release from an unknown one.
    // kind: 0 answer on a record, 1 returned answer array, 2 error text.
    void noteReleased(int kind, const void* key, int32_t command);
    bool wasReleased(int kind, const void* key, int32_t& command);
    void forgetReleased(int kind, const void* key);
    void dispose(Materialized& memory);  // scribble, then quarantine or free
    // The same for memory no longer in the ledger, called without the lock:
    // scribbling and freeing a map query's answer (tens of megabytes) takes
    // milliseconds, and the queries of many threads hand theirs back at once.
    void disposeUnlocked(Materialized& memory);
    void trimQuarantine();
    void freeEverything();
    static Script defaultScript(int32_t target);

    std::mutex mutex_;
    // scripts
    std::map<TargetKey, Target> targets_;
    std::unordered_map<int32_t, std::shared_ptr<Script>> scriptsById_;
    std::unordered_map<int32_t, TargetKey> targetById_;
    int32_t nextScriptId_ = 1;
    // login digest
    bool loginExpected_ = false;
    uint64_t loginDigest_ = 0;
    // calls
    int64_t nextSeq_ = 1;
    std::map<std::thread::id, int32_t> threads_;
    std::vector<std::unique_ptr<CallEntry>> calls_;
    int32_t callLimit_;
    std::map<std::pair<int32_t, int32_t>, int64_t> counters_;
    // last failures per (connection, thread), and per connection
    std::map<std::pair<int32_t, std::thread::id>, std::optional<std::string>> lastByThread_;
    std::map<int32_t, std::optional<std::string>> lastByConnection_;
    // ledger
    std::unordered_map<const void*, Group> cookies_;
    std::unordered_map<const void*, Group> answers_;
    std::vector<Group> leaked_;    // required groups displaced by a reused record
    std::vector<Group> retained_;  // command 7 answers and optional groups, freed by reset
    std::unordered_map<const void*, Text> texts_;
    std::deque<std::pair<int, const void*>> releasedOrder_;
    std::map<std::pair<int, const void*>, int32_t> released_;
    std::vector<std::string> misuses_;
    int64_t textsHandedOut_ = 0;
    int64_t answersHandedOut_ = 0;
    // quarantine of scribbled blocks
    std::deque<Block> quarantine_;
    int64_t quarantineBytes_ = 0;
    int64_t quarantineLimit_;
};

State& state();

// Waits `micros` microseconds (spin up to 2 ms; longer: sleep, then spin the
// last millisecond).
void pause(int64_t micros);
// A call's wait before it answers: held (see tm_set_hold), then its delay.
void pause(const Script& s);
// Lets every held call go on.
void releaseHeld();
// How many calls are held now.
int heldCalls();
// Waits until at least `n` calls are held, at most `timeoutMillis`.
bool awaitHeld(int n, int64_t timeoutMillis);

}  // namespace testmodule
