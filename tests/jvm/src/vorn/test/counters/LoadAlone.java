package vorn.test.counters;

import vorn.admin.extimp.ImportFramework;

/**
 * What a child JVM of {@link LibraryCountersTest} runs: loads the library (the path in
 * vornimp.library) and prints its version and what it says of its MBean, a line each.
 */
public final class LoadAlone {
    private LoadAlone() {}

    public static void main(String[] args) {
        System.load(System.getProperty("vornimp.library"));
        System.out.println("version=" + ImportFramework.getVersion());
        System.out.println("name=" + System.getProperty("vornimp.mbean.name"));
        System.out.println("reason=" + System.getProperty("vornimp.mbean.reason"));
    }
}
