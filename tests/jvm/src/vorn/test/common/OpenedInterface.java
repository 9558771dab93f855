package vorn.test.common;

import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.extension.AfterEachCallback;
import org.junit.jupiter.api.extension.BeforeEachCallback;
import org.junit.jupiter.api.extension.ExtensionContext;
import vorn.admin.extimp.ImportFramework;
import vorn.testkit.TestModule;

/**
 * JUnit 5 extension: the import interface opened on the test module before each
 * test, on a connection handle of the test's choosing, and closed after it.
 * Register it after {@code ModuleTest}, which then resets the module before the
 * interface opens and checks the ledger after it closed:
 *
 * <pre>
 * &#64;ExtendWith(ModuleTest.class)
 * class SomeTest {
 *     &#64;RegisterExtension
 *     static final OpenedInterface INTERFACE = new OpenedInterface(4711);
 * </pre>
 */
public final class OpenedInterface implements BeforeEachCallback, AfterEachCallback {
    private final int connection;

    /** @param connection the handle the test module gives the library on connect */
    public OpenedInterface(int connection) {
        this.connection = connection;
    }

    /** Opens the interface; the test module hands out {@code connection}. */
    public static void open(int connection) {
        TestModule.connect().returns(connection);
        assertTrue(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"));
    }

    public static void close() {
        ImportFramework.closeInterface();
    }

    @Override
    public void beforeEach(ExtensionContext context) {
        open(connection);
    }

    @Override
    public void afterEach(ExtensionContext context) {
        close();
    }
}
