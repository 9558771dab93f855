package vorn.bench.map;

import java.util.LinkedHashMap;
import java.util.Map;

/**
 * One measured run: wall time, and what the JVM and the kernel count over it. The thread-local
 * figures (CPU, user CPU, allocation) are those of the thread that took the sample; the others
 * are the process's.
 */
final class Sample {
    long wall, cpu, user, allocated;
    long collections, collectionMillis, safepoints, safepointMillis, faults;
    long queued, blocked, preempted;

    /**
     * The process-wide and own counters now, to subtract from a later reading; the thread's
     * CPU time and the wall clock last, next to each other.
     */
    static Sample now() {
        Sample s = new Sample();
        s.readCounters();
        s.cpu = Probe.cpu();
        s.wall = System.nanoTime();
        return s;
    }

    private void readCounters() {
        collections = Probe.collections();
        collectionMillis = Probe.collectionMillis();
        safepoints = Probe.safepoints();
        safepointMillis = Probe.safepointMillis();
        faults = Probe.minorFaults();
        long[] sched = Probe.scheduling();
        queued = sched[0];
        blocked = sched[1];
        preempted = sched[2];
        user = Probe.user();
        allocated = Probe.allocated();
    }

    /** What happened since {@code start} (taken on the same thread). */
    Sample since(Sample start) {
        Sample d = new Sample();
        d.wall = wall - start.wall;
        d.cpu = cpu - start.cpu;
        d.user = user - start.user;
        d.allocated = allocated - start.allocated;
        d.collections = collections - start.collections;
        d.collectionMillis = collectionMillis - start.collectionMillis;
        d.safepoints = safepoints < 0 ? -1 : safepoints - start.safepoints;
        d.safepointMillis = safepointMillis < 0 ? -1 : safepointMillis - start.safepointMillis;
        d.faults = faults < 0 ? -1 : faults - start.faults;
        d.queued = queued < 0 ? -1 : queued - start.queued;
        d.blocked = blocked < 0 ? -1 : blocked - start.blocked;
        d.preempted = preempted < 0 ? -1 : preempted - start.preempted;
        return d;
    }

    /** The end of a run: the wall clock and the thread's CPU time first, then the rest. */
    static Sample end() {
        Sample s = new Sample();
        s.wall = System.nanoTime();
        s.cpu = Probe.cpu();
        s.readCounters();
        return s;
    }

    Map<String, Object> fields() {
        Map<String, Object> m = new LinkedHashMap<>();
        m.put("wall", wall);
        m.put("cpu", cpu);
        m.put("user", user);
        m.put("alloc", allocated);
        m.put("gc", collections);
        m.put("gcms", collectionMillis);
        m.put("sp", safepoints);
        m.put("spms", safepointMillis);
        m.put("faults", faults);
        m.put("queued", queued);
        m.put("blocked", blocked);
        m.put("preempted", preempted);
        return m;
    }
}
