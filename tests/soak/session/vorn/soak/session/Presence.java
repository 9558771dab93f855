package vorn.soak.session;

import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicLong;

/**
 * Whether a module is certainly loaded for the whole of a call: the session holds a mapping
 * of the round's module that a load made current, and nothing that could take the table away
 * (the release of the last mapping, a load that fails, an open) happened meanwhile. Without a
 * module a native gives its neutral value, so only then is a null a fault.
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

    boolean certain(long token) {
        return token >= 0 && lastLoss == token;
    }

    /**
     * Before a load that may take the table away: while it runs, a call may find no table. A
     * token for {@link #loadEnds}.
     */
    long loadBegins() {
        loading.incrementAndGet();
        return lost();
    }

    /** After it: `mapped` when it made its table current and the mapping counts here. */
    void loadEnds(long token, boolean mapped) {
        if (mapped) published(token);
        else lost();
        loading.decrementAndGet();
    }

    /**
     * Before a load of the round's module: it replaces the table in one step, so a call that
     * overlaps it keeps a module. A token for {@link #servingLoadEnds}.
     */
    long servingLoadBegins() {
        return lastLoss;
    }

    /** After it. Refused, it may have taken the table away (every other slot held). */
    void servingLoadEnds(long token, boolean mapped) {
        if (mapped) published(token);
        else lost();
    }

    /**
     * A load that began at `token` made its table current. Something else that takes the table
     * away may have done so after that publication and ended before the load returned: the
     * mapping counts, but the table is taken for current only when nothing of the kind began
     * while the load ran.
     */
    private void published(long token) {
        mappings.incrementAndGet();
        if (lastLoss == token) lastPublish = sequence.incrementAndGet();
    }

    /** Before a mapping is released. */
    void releasing() {
        if (mappings.decrementAndGet() <= 0) lost();
    }

    /** Before (and after) something that may take the table away; the new loss. */
    long lost() {
        long loss = sequence.incrementAndGet();
        lastLoss = loss;
        return loss;
    }

    int mappings() {
        return mappings.get();
    }
}
