package vorn.test.builder;

/**
 * Loads the library from a class of the loader it is defined in, so that the library belongs to
 * that loader and is unloaded when the loader is collected.
 */
public final class LibraryLoader {
    private LibraryLoader() {}

    public static void load(String library) {
        System.load(library);
    }
}
