package vorn.testkit;

import java.lang.annotation.ElementType;
import java.lang.annotation.Retention;
import java.lang.annotation.RetentionPolicy;
import java.lang.annotation.Target;
import org.junit.jupiter.api.extension.AfterEachCallback;
import org.junit.jupiter.api.extension.BeforeAllCallback;
import org.junit.jupiter.api.extension.BeforeEachCallback;
import org.junit.jupiter.api.extension.ExtensionContext;

/**
 * JUnit 5 extension for tests of the library against the test module:
 * {@code @ExtendWith(ModuleTest.class)}. Loads the test module and the library
 * once, resets the module before each test and asserts the ledger balanced
 * after each test (the AssertionError carries the ledger report).
 *
 * <p>It also holds the library to the path it was expected to build objects on
 * ({@code vornimp.test.expectedPath}; unset: {@code jni} under
 * {@code -Dvornimp.objectBuilder=jni}, the builder's {@code java} otherwise), so
 * that a library that falls back to the JNI path fails every suite, with the
 * library's own reason.
 */
public final class ModuleTest implements BeforeAllCallback, BeforeEachCallback, AfterEachCallback {

    /**
     * Skips the balance check after a test that leaves the ledger unbalanced on
     * purpose (for example one that provokes a misuse to see it reported).
     */
    @Retention(RetentionPolicy.RUNTIME)
    @Target(ElementType.METHOD)
    public @interface LedgerNotChecked {}

    @Override
    public void beforeAll(ExtensionContext context) {
        TestModule.load();
        VornLibrary.load();
        assertExpectedPath();
    }

    /** The path the library published at load is the one this JVM expects. */
    public static void assertExpectedPath() {
        String expected = System.getProperty("vornimp.test.expectedPath",
                "jni".equals(System.getProperty("vornimp.objectBuilder")) ? "jni" : "java");
        String path = System.getProperty("vornimp.objectBuilder.path");
        if (!expected.equals(path)) {
            throw new AssertionError("the library builds objects on the " + path + " path, expected " + expected
                    + ": " + System.getProperty("vornimp.objectBuilder.reason"));
        }
    }

    @Override
    public void beforeEach(ExtensionContext context) {
        TestModule.reset();
    }

    @Override
    public void afterEach(ExtensionContext context) {
        boolean skip = context.getTestMethod().map(m -> m.isAnnotationPresent(LedgerNotChecked.class)).orElse(false);
        if (!skip) TestModule.assertBalanced();
    }
}
