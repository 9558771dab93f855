package vorn.soak.session;

import java.util.Map;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicLong;

/**
 * Every stream the session has asked for, by the prefix of its identifiers (unique in the
 * JVM): what each listed object must be, which ones came, and what may have ended it.
 */
final class Book {
    /** One stream: its list and what each entry must become. */
    static final class Stream {
        final long number;
        final String prefix, code, territory;
        final int n;
        final int[] status;
        /** Per entry of status 1: a Content or a Plan.Failure (the fetch fails). */
        final Object[] expected;
        final Set<Integer> seen = ConcurrentHashMap.newKeySet();
        final AtomicInteger delivered = new AtomicInteger();
        /** The filter returned its store. */
        volatile boolean started;
        /** Disturbances when it started: while nothing else happened, it must run to its end. */
        volatile long disturbancesAtStart = -1;

        Stream(long number, String code, String territory, int n, int[] status, Object[] expected) {
            this.number = number;
            this.prefix = "S" + number + "_";
            this.code = code;
            this.territory = territory;
            this.n = n;
            this.status = status;
            this.expected = expected;
        }

        String identifier(int index) {
            return prefix + index;
        }

        @Override
        public String toString() {
            return "stream " + prefix + " (" + n + " objects)";
        }
    }

    final Map<String, Stream> byPrefix = new ConcurrentHashMap<>();
    /** The stream the last filter started. */
    volatile Stream latest;
    /** Closes, unloads and filters so far: each may end the stream. */
    final AtomicLong disturbances = new AtomicLong();
    final AtomicInteger disturbing = new AtomicInteger();
    /** Changes of the store's current object: every reader's call and every disturbance, at start and end. */
    final AtomicLong changes = new AtomicLong();
    final AtomicInteger readers = new AtomicInteger();

    /** The stream an identifier belongs to, or null; its index in `index[0]`. */
    Stream of(String identifier, int[] index) {
        if (identifier == null) return null;
        int cut = identifier.indexOf('_');
        if (cut < 0) return null;
        Stream s = byPrefix.get(identifier.substring(0, cut + 1));
        if (s == null) return null;
        try {
            index[0] = Integer.parseInt(identifier.substring(cut + 1));
        } catch (NumberFormatException e) {
            return null;
        }
        return index[0] >= 0 && index[0] < s.n ? s : null;
    }

    /** Around a call that may end the stream or change its current object. */
    void disturbBegin() {
        disturbing.incrementAndGet();
        disturbances.incrementAndGet();
        changes.incrementAndGet();
    }

    void disturbEnd() {
        changes.incrementAndGet();
        disturbances.incrementAndGet();
        disturbing.decrementAndGet();
    }
}
