package vorn.test.module;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import org.junit.jupiter.api.function.Executable;
import vorn.eservice.extimp.NativeException;

/** Helpers for checking the failures the library reports. */
final class Failures {
    private Failures() {}

    static final String IMPORT_FRAMEWORK = ".\\ImportFramework";

    /** The exception's five fields as one text, so that a test compares them at once. */
    static String fields(NativeException e) {
        return e.getShortMessage() + " | " + e.getDetailMessage() + " | " + e.getSourceFile() + " | "
                + e.getFunctionName() + " | " + e.getLineNumber();
    }

    static String fields(String shortMessage, String detail, String function, int line) {
        return shortMessage + " | " + detail + " | " + IMPORT_FRAMEWORK + " | " + function + " | " + line;
    }

    /** Runs {@code call}, which must throw a NativeException, and gives its five fields. */
    static String thrownBy(Executable call) {
        return fields(assertThrows(NativeException.class, call));
    }

    static void assertNoSuppressed(NativeException e) {
        assertEquals(0, e.getSuppressed().length, java.util.Arrays.toString(e.getSuppressed()));
    }
}
