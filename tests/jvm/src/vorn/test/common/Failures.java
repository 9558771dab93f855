package vorn.test.common;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.Arrays;
import org.junit.jupiter.api.function.Executable;
import vorn.eservice.extimp.NativeException;

/**
 * Helpers for checking the failures the library reports: a test compares all five fields of a
 * NativeException at once, as its {@code toString} shows them.
 */
public final class Failures {
    private Failures() {}

    /** The source unit of every native's own report sites. */
    public static final String IMPORT_FRAMEWORK = ".\\ImportFramework";

    /** What a native reports at one of its own sites, as {@code NativeException.toString} shows it. */
    public static String reported(String shortMessage, String detail, String function, int line) {
        return new NativeException(shortMessage, detail, IMPORT_FRAMEWORK, function, line).toString();
    }

    /** Runs {@code call}, which must throw a NativeException, and gives its five fields. */
    public static String thrownBy(Executable call) {
        return assertThrows(NativeException.class, call).toString();
    }

    public static void assertNoSuppressed(NativeException e) {
        assertEquals(0, e.getSuppressed().length, Arrays.toString(e.getSuppressed()));
    }

    /** A text of n ASCII characters: "0123456789012..." */
    public static String digits(int n) {
        StringBuilder b = new StringBuilder(n);
        for (int i = 0; i < n; i++) b.append((char) ('0' + i % 10));
        return b.toString();
    }
}
