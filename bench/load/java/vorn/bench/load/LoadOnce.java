package vorn.bench.load;

import vorn.eservice.impexp.ZentoAttrData;

/**
 * One launch of {@link LoadBench}: loads the library (system property vornimp.library) once, as a
 * server does, and prints how long {@code System.load} took and what the library chose.
 */
public final class LoadOnce {
    private LoadOnce() {}

    public static void main(String[] args) {
        // As in a running server: its classes initialised, their shared data made.
        if (new ZentoAttrData("A", "B").getText1() == null) throw new AssertionError();
        long start = System.nanoTime();
        System.load(System.getProperty("vornimp.library"));
        long took = System.nanoTime() - start;
        System.out.println("@load\t" + took + "\t" + System.getProperty("vornimp.objectBuilder.path") + "\t"
                + System.getProperty("vornimp.objectBuilder.reason"));
    }
}
