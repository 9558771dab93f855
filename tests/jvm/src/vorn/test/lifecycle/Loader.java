package vorn.test.lifecycle;

/**
 * Loads the library from a class of the loader it is defined in, so that the library
 * belongs to that loader and goes when the loader goes.
 */
public final class Loader {
    private Loader() {}

    public static void load(String library) {
        System.load(library);
    }
}
