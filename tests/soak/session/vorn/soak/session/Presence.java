package vorn.soak.session;

import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicLong;

/**
 * Whether a module is certainly loaded for the whole of a call: the session holds a mapping
 * of the round's module that a load made current, and nothing that could take the table away
 * (the release of the last mapping, a load that fails) happened meanwhile. Without a module a
 * native gives its neutral value, so only then is a null a fault.
 */
final class Presence {
    private final AtomicInteger mappings = new AtomicInteger();
    private final AtomicLong sequence = new AtomicLong();
    private volatile long lastLoss;
    private volatile long lastPublish;

    /** Loads in flight that may take the table away (a module that cannot serve, an open). */
    private final AtomicInteger loading = new AtomicInteger();

    /** A token for {@link #certain}, taken before the call. */
    long enter() {
        long loss = lastLoss;
        return mappings.get() > 0 && lastPublish > loss && loading.get() == 0 ? loss : -1;
    }

    /** Before such a load: while it runs, a call may find no table. */
    void loadBegins() {
        loading.incrementAndGet();
        lost();
    }

    /** After it: `mapped` when it returned a mapping. */
    void loadEnds(boolean mapped) {
        if (mapped) published();
        else lost();
        loading.decrementAndGet();
    }

    boolean certain(long token) {
        return token >= 0 && lastLoss == token;
    }

    /**
     * After a load of the round's module, which needs no {@link #loadBegins}: its table replaces
     * the current one in one step, so a call that overlaps it keeps a module. Refused, it may
     * have taken the table away (every other slot held).
     */
    void servingLoadEnds(boolean mapped) {
        if (mapped) published();
        else lost();
    }

    /** A load returned a mapping (and made its table current). */
    void published() {
        mappings.incrementAndGet();
        lastPublish = sequence.incrementAndGet();
    }

    /** Before a mapping is released. */
    void releasing() {
        if (mappings.decrementAndGet() <= 0) lost();
    }

    /** Before (and after) something that may take the table away. */
    void lost() {
        lastLoss = sequence.incrementAndGet();
    }

    int mappings() {
        return mappings.get();
    }
}
