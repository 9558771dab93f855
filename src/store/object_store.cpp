#include "object_store.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "../bridge/format.h"
#include "../bridge/native_literal.h"
#include "stream_control.h"

namespace vornimp {

ObjectStore objectStore(100);

namespace {

// Command 10's -4 is no failure: the stream starts as with 0.
constexpr int32_t kNoListYet = -4;

// Waking a thread costs the waker a few microseconds, far more than handing
// an object over. A caller that waits for a module slower than itself
// therefore first waits on its own for up to kPatience, and the worker wakes
// it only once kWakeBatch objects are ready; a caller that has waited that
// long without an object is woken by the next one.
constexpr uint32_t kWakeBatch = 16;
constexpr auto kPatience = std::chrono::milliseconds(1);

// The failure text of an object whose fetch failed. When the module gives no
// error text, its result number stands in the brackets instead.
const char* failureWithText() {
    return NATIVE("Pobieranie obiektu o identyfikatorze %s generuje błąd [%s].");
}
const char* failureWithResult() {
    return NATIVE("Pobieranie obiektu o identyfikatorze %s generuje błąd [%d].");
}

}  // namespace

// One place in the ring of queued objects. The records live here for the
// life of the store, so a stream of any length allocates nothing per object
// (except the text of a failed fetch).
struct ObjectStore::Slot {
    ObjectHolder holder;
    KartexObjectRecord record;
    bool fetched = false;    // command 6 succeeded: the module's parts hang on `record`
    bool ownsText = false;   // holder.failureText is malloc'd
    // Holds the failure text when no memory is left to build it, so that the
    // failure still reaches the caller (cut to fit).
    char fallbackText[256];
};

ObjectStore::ObjectStore(uint32_t capacity)
    : capacity_(capacity > 0 ? capacity : 1),
      resumeLevel_(capacity_ / 2),
      wakeBatch_(kWakeBatch < capacity_ ? kWakeBatch : capacity_),
      slotCount_(capacity_ + 1) {}

ObjectStore::~ObjectStore() {
    // Normally the stream has been ended before the library goes (closing
    // the interface, releasing the module and library unload all do that).
    // If a worker is still there, stop it rather than let a thread run on in
    // code that is about to be unmapped; the module may be gone already, so
    // nothing is handed back to it.
    if (worker_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running_ = false;
        }
        room_.notify_all();
        worker_.join();
    }
    if (slots_) {
        for (uint32_t i = 0; i < slotCount_; ++i)
            if (slots_[i].ownsText) std::free(const_cast<char*>(slots_[i].holder.failureText));
    }
}

int32_t ObjectStore::startStream(const StreamModule& module, const char* territory,
                                 const char* code, bool flag, int32_t parameter) {
    // A stream that was not read to its end goes first: its worker must not
    // read a list that the module is about to replace.
    drain();
    if (!slots_) slots_.reset(new Slot[slotCount_]);

    module_ = module;
    filterRecord_ = ObjectFilterRecord{};
    filterRecord_.size = static_cast<int32_t>(sizeof(ObjectFilterRecord));
    setField(filterRecord_.code, orEmpty(code));
    setField(filterRecord_.territory, orEmpty(territory));
    filterRecord_.flag = flag ? 1 : 0;
    filterRecord_.parameter = parameter;

    int32_t result = module_.vorn ? module_.vorn(module_.connection, 0, VORN_CMD_LIST_OBJECTS, &filterRecord_)
                                  : -1;
    if (result == kNoListYet) result = 0;
    if (result != 0) {
        // A refused request normally carries no list; if the module did set
        // one, it gets it back now, so nothing of it is left behind.
        if (filterRecord_.list && module_.freeCookie)
            module_.freeCookie(VORN_CMD_LIST_OBJECTS, &filterRecord_);
        filterRecord_.size = 0;
        return result;
    }

    active_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        head_ = tail_ = queued_ = 0;
        // Without a list there is nothing to fetch, whatever the count says.
        remaining_ = filterRecord_.list ? filterRecord_.count : 0;
        running_ = true;
        workerDone_ = remaining_ <= 0;
    }
    if (!workerDone_) {
        try {
            worker_ = std::thread([this] { prefetchLoop(); });
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                running_ = false;
                workerDone_ = true;
            }
            drain();
            throw;
        }
    }
    return 0;
}

void ObjectStore::prefetchLoop() {
    // A waiting caller is woken after the lock is released and before the
    // next fetch, so that the caller, once awake, finds the lock free and the
    // worker never waits for it.
    bool wake = false;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (running_ && queued_ >= capacity_) {
            if (wake) ready_.notify_one();
            wake = false;
            // Full: sleep until the caller has taken a good part of the queue.
            workerWaiting_ = true;
            room_.wait(lock, [this] { return !running_ || queued_ <= resumeLevel_; });
            workerWaiting_ = false;
        }
        if (!running_ || remaining_ <= 0) break;
        // The last list entry first: remaining_ runs from the count down to 1.
        const int32_t entry = remaining_ - 1;
        Slot& slot = slots_[tail_];
        lock.unlock();
        if (wake) ready_.notify_one();
        fetchInto(slot, entry);
        lock.lock();
        tail_ = (tail_ + 1) % slotCount_;
        if (++queued_ > peak_) peak_ = queued_;
        --remaining_;
        wake = consumerWaiting_ && (consumerUrgent_ || queued_ >= wakeBatch_ || remaining_ <= 0);
    }
    workerDone_ = true;
    wake = wake || consumerWaiting_;
    lock.unlock();
    if (wake) ready_.notify_one();
}

void ObjectStore::fetchInto(Slot& slot, int32_t entry) {
    const auto& listed = *static_cast<const ObjectStatusRecord*>(
        static_cast<const void*>(reinterpret_cast<const unsigned char*>(filterRecord_.list) +
                                 static_cast<size_t>(entry) * sizeof(ObjectStatusRecord)));
    KartexObjectRecord& record = slot.record;
    std::memset(&record, 0, sizeof record);
    record.size = static_cast<int32_t>(sizeof(KartexObjectRecord));
    setField(record.code, listed.code);
    setField(record.identifier, listed.identifier);
    record.status = listed.status;
    slot.fetched = false;
    slot.ownsText = false;
    slot.holder = ObjectHolder{};

    if (listed.status != 1) {
        // Passed on without content: no module call, every part empty.
        slot.holder.record = &record;
        return;
    }
    // The module fills the status and the eight parts.
    char identifier[sizeof record.identifier];
    std::memcpy(identifier, record.identifier, sizeof identifier);
    const int32_t result =
        module_.vorn(module_.connection, 0, VORN_CMD_FETCH_OBJECT, &record);
    if (result == 0) {
        slot.fetched = true;
        slot.holder.record = &record;
        return;
    }

    char* moduleText = nullptr;
    if (module_.lastError) module_.lastError(module_.connection, &moduleText);
    char* text = moduleText ? formatMessage(failureWithText(), identifier, moduleText)
                            : formatMessage(failureWithResult(), identifier, result);
    if (text) {
        slot.ownsText = true;
        slot.holder.failureText = text;
    } else {
        if (moduleText)
            std::snprintf(slot.fallbackText, sizeof slot.fallbackText, failureWithText(), identifier,
                          moduleText);
        else
            std::snprintf(slot.fallbackText, sizeof slot.fallbackText, failureWithResult(),
                          identifier, result);
        slot.holder.failureText = slot.fallbackText;
    }
    if (moduleText && module_.freeText) module_.freeText(moduleText);
    // Whatever the module put on the record before it failed goes back too.
    if (module_.freeCookie) module_.freeCookie(VORN_CMD_FETCH_OBJECT, &record);
    std::memset(&record, 0, sizeof record);
}

void ObjectStore::release(Slot& slot) {
    if (slot.fetched && module_.freeCookie) module_.freeCookie(VORN_CMD_FETCH_OBJECT, &slot.record);
    slot.fetched = false;
    if (slot.ownsText) std::free(const_cast<char*>(slot.holder.failureText));
    slot.ownsText = false;
    slot.holder = ObjectHolder{};
}

const ObjectHolder* ObjectStore::takeNext() {
    // The object handed out last goes back first.
    if (current_) {
        release(*current_);
        current_ = nullptr;
    }
    if (!active_) return nullptr;

    Slot* slot = nullptr;
    bool wakeWorker = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (queued_ == 0 && !workerDone_) {
            const auto ready = [this] { return queued_ > 0 || workerDone_; };
            consumerWaiting_ = true;
            if (!ready_.wait_until(lock, std::chrono::steady_clock::now() + kPatience, ready)) {
                consumerUrgent_ = true;
                ready_.wait(lock, ready);
            }
            consumerWaiting_ = false;
            consumerUrgent_ = false;
        }
        if (queued_ == 0) return nullptr;  // the end of the stream
        slot = &slots_[head_];
        head_ = (head_ + 1) % slotCount_;
        --queued_;
        wakeWorker = workerWaiting_ && queued_ <= resumeLevel_;
    }
    if (wakeWorker) room_.notify_one();
    current_ = slot;
    return &slot->holder;
}

void ObjectStore::stopWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }
    room_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void ObjectStore::drain() {
    if (!active_) return;
    stopWorker();
    if (current_) {
        release(*current_);
        current_ = nullptr;
    }
    // The worker has ended (joined above), so the queue is the caller's alone
    // and the hand-backs need no lock.
    while (queued_ > 0) {
        release(slots_[head_]);
        head_ = (head_ + 1) % slotCount_;
        --queued_;
    }
    remaining_ = 0;
    workerDone_ = true;
    if (filterRecord_.size != 0) {
        if (module_.freeCookie) module_.freeCookie(VORN_CMD_LIST_OBJECTS, &filterRecord_);
        filterRecord_.size = 0;
    }
    active_ = false;
}

void ObjectStore::endStreamUsing(platform::LibraryHandle library) {
    if (active_ && library && module_.source == library) drain();
}

const ObjectHolder* ObjectStore::current() const { return current_ ? &current_->holder : nullptr; }

int32_t ObjectStore::count() const { return filterRecord_.count; }

bool ObjectStore::active() const { return active_; }

uint32_t ObjectStore::queuedNow() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queued_;
}

uint32_t ObjectStore::queuedPeak() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peak_;
}

void endStreamUsing(platform::LibraryHandle library) { objectStore.endStreamUsing(library); }

void endActiveStream() { objectStore.drain(); }

}  // namespace vornimp
