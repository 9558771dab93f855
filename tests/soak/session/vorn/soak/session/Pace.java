package vorn.soak.session;

import java.util.Map;
import java.util.Random;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicLong;

/**
 * Keeps the calls that change the most (filters, opening and closing, loads) at a pace that
 * lets the others run between them: a kind of call is due again a random time after the last.
 */
final class Pace {
    private final Map<String, AtomicLong> next = new ConcurrentHashMap<>();

    /** Whether `what` may run now; if so, it is not due again for minMillis to maxMillis. */
    boolean due(String what, Random r, int minMillis, int maxMillis) {
        AtomicLong at = next.computeIfAbsent(what, k -> new AtomicLong(System.nanoTime()));
        long now = System.nanoTime(), when = at.get();
        if (now < when) return false;
        return at.compareAndSet(when, now + (minMillis + r.nextInt(maxMillis - minMillis)) * 1_000_000L);
    }
}
