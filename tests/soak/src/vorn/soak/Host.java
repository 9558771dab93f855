package vorn.soak;

import java.util.Map;
import java.util.TreeMap;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.LongAdder;

/**
 * What the driver's threads share with the JVM that runs them, whichever class loader their
 * code comes from: the seed, the stop signal, the calls in flight (for the watchdog), the
 * counters and the failures. Everything here is static and loaded once, by the application
 * class loader; the code that calls the library reaches it through its parent.
 */
public final class Host {
    private Host() {}

    private static Options options = new Options();
    private static final long START = System.nanoTime();
    private static volatile boolean stopping;
    private static volatile int round;
    private static volatile int generation;
    private static final AtomicInteger failures = new AtomicInteger();
    private static final Map<String, LongAdder> counters = new ConcurrentHashMap<>();
    private static final LongAdder calls = new LongAdder();
    private static final LongAdder faults = new LongAdder();
    private static final AtomicLong numbers = new AtomicLong();

    /** A native call in flight. */
    static final class Flight {
        final Thread thread;
        final String what;
        final long start = System.nanoTime();
        volatile boolean reported;

        Flight(Thread thread, String what) {
            this.thread = thread;
            this.what = what;
        }
    }

    private static final AtomicLong flightIds = new AtomicLong();
    static final Map<Long, Flight> inFlight = new ConcurrentHashMap<>();

    static void init(Options o) {
        options = o;
    }

    public static long seed() {
        return options.seed;
    }

    public static long callBoundMillis() {
        return options.callBoundSeconds * 1000;
    }

    public static long holdMaxMillis() {
        return options.holdMaxMillis;
    }

    /** Seconds since the JVM's driver started. */
    public static double elapsed() {
        return (System.nanoTime() - START) / 1e9;
    }

    /** Whether the threads calling the library should stop at their next call. */
    public static boolean stopping() {
        return stopping || tooManyFailures();
    }

    static void stopping(boolean on) {
        stopping = on;
    }

    static void round(int r) {
        round = r;
    }

    static void generation(int g) {
        generation = g;
    }

    public static int round() {
        return round;
    }

    /** A number never given out before in this JVM (stream prefixes, connection handles). */
    public static long nextNumber() {
        return numbers.incrementAndGet();
    }

    // ---- calls -------------------------------------------------------------------------

    /** Notes a native call about to be made; pass the result to {@link #end}. */
    public static long begin(String what) {
        long id = flightIds.incrementAndGet();
        inFlight.put(id, new Flight(Thread.currentThread(), what));
        calls.increment();
        count("call " + what);
        return id;
    }

    public static void end(long id) {
        Flight f = inFlight.remove(id);
        if (f == null) return;
        long took = (System.nanoTime() - f.start) / 1_000_000;
        count("ms in " + f.what, took);
        if (took > callBoundMillis() && !f.reported)
            failure(f.what + " returned after " + took + " ms, over the bound of " + callBoundMillis() + " ms");
    }

    /** The native calls in flight now, with their threads and ages. */
    public static String callsInFlightNow() {
        StringBuilder b = new StringBuilder();
        for (Flight f : inFlight.values())
            b.append(b.length() == 0 ? "" : ", ").append(f.what).append(" on ").append(f.thread.getName()).append(" for ")
                    .append((System.nanoTime() - f.start) / 1_000_000).append(" ms");
        return b.toString();
    }

    /** How many native calls are in flight now. */
    public static int callsInFlight() {
        return inFlight.size();
    }

    // ---- counters ------------------------------------------------------------------------

    public static void count(String key) {
        counters.computeIfAbsent(key, k -> new LongAdder()).increment();
    }

    public static void count(String key, long n) {
        counters.computeIfAbsent(key, k -> new LongAdder()).add(n);
    }

    public static long counter(String key) {
        LongAdder a = counters.get(key);
        return a == null ? 0 : a.sum();
    }

    /** A fault injected into the module's answers (or into the arguments of a call). */
    public static void fault(String kind) {
        faults.increment();
        count("fault " + kind);
    }

    public static long calls() {
        return calls.sum();
    }

    public static long faults() {
        return faults.sum();
    }

    static Map<String, Long> counters() {
        Map<String, Long> out = new TreeMap<>();
        counters.forEach((k, v) -> out.put(k, v.sum()));
        return out;
    }

    // ---- failures ------------------------------------------------------------------------

    /** An invariant that did not hold: said at once with the seed, and the run fails. */
    public static void failure(String what) {
        int n = failures.incrementAndGet();
        StringBuilder b = new StringBuilder();
        b.append(String.format("soak: FAILURE %d (seed %d, round %d, generation %d, %.1f s, thread %s): ",
                n, options.seed, round, generation, elapsed(), Thread.currentThread().getName()));
        b.append(what.replace("\n", "\n    "));
        synchronized (System.out) {
            System.out.println(b);
            System.out.flush();
        }
    }

    public static int failures() {
        return failures.get();
    }

    public static boolean tooManyFailures() {
        return failures.get() >= options.maxFailures;
    }

    /** A line for the supervisor and the log. */
    public static void say(String line) {
        synchronized (System.out) {
            System.out.println("soak: " + line);
            System.out.flush();
        }
    }

    /** An exception with its stack, causes and suppressed ones. */
    public static String stackOf(Throwable e) {
        java.io.StringWriter w = new java.io.StringWriter();
        e.printStackTrace(new java.io.PrintWriter(w));
        return "\n" + w.toString().trim();
    }

    /** The stack of a thread, one frame per line. */
    public static String stackOf(Thread t) {
        StringBuilder b = new StringBuilder();
        for (StackTraceElement e : t.getStackTrace()) b.append("\n    at ").append(e);
        return b.toString();
    }

    /** Reports every call in flight for longer than the bound, once, with its stack. */
    static void watch() {
        long bound = callBoundMillis();
        for (Flight f : inFlight.values()) {
            long took = (System.nanoTime() - f.start) / 1_000_000;
            if (took > bound && !f.reported) {
                f.reported = true;
                failure(f.what + " has not returned after " + took + " ms (bound " + bound + " ms); thread "
                        + f.thread.getName() + ":" + stackOf(f.thread));
            }
        }
    }
}
