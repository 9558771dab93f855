package vorn.test.meta;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.List;
import java.util.stream.Collectors;
import vorn.test.common.Failures;
import vorn.test.common.OpenedInterface;
import vorn.testkit.Call;
import vorn.testkit.TestModule;

/** What the tests of this package share; {@link OpenedInterface} opens the interface on {@link #CONNECTION}. */
final class OpenInterface {
    /** The connection handle the test module gives the library. */
    static final int CONNECTION = 4711;

    private OpenInterface() {}

    /** Opens the interface on connection {@link #CONNECTION}. */
    static void open() {
        OpenedInterface.open(CONNECTION);
    }

    static void close() {
        OpenedInterface.close();
    }

    /** The EDIVorn and EDIFreeVornCookie calls, as "vorn 4" / "free 4", in call order. */
    static List<String> commandTrace() {
        return TestModule.calls().stream()
                .filter(c -> c.entry() == Call.Entry.VORN || c.entry() == Call.Entry.FREE_COOKIE)
                .map(c -> (c.entry() == Call.Entry.VORN ? "vorn " : "free ") + c.command())
                .collect(Collectors.toList());
    }

    /** Every EDIVorn call went to the interface's connection with 0 as its second argument. */
    static void assertCommandsOnConnection() {
        for (Call c : TestModule.calls(Call.Entry.VORN)) {
            assertEquals(CONNECTION, c.connection(), c.toString());
            assertEquals(0, c.reserved(), c.toString());
        }
    }

    /** What an ImportFramework native reports, as NativeException.toString shows it. */
    static String reported(String shortMessage, String detail, String method, int line) {
        return Failures.reported(shortMessage, detail, "Java_vorn_admin_extimp_ImportFramework_" + method, line);
    }
}
