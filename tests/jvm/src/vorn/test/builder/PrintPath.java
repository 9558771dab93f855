package vorn.test.builder;

import vorn.testkit.VornLibrary;

/** What a child JVM of {@link SwitchValuesTest} does: loads the library and prints its choice. */
public final class PrintPath {
    private PrintPath() {}

    public static void main(String[] args) {
        VornLibrary.load();
        for (String key : new String[] {"path", "chosenBy", "reason"})
            System.out.println(key + "=" + System.getProperty("vornimp.objectBuilder." + key));
    }
}
