package vorn.test.meta;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.List;
import java.util.stream.Collectors;
import vorn.eservice.extimp.NativeException;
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

    /** The exception as NativeException.toString shows it, for whole-object comparisons. */
    static String reported(String shortMessage, String detail, String method, int line) {
        return new NativeException(shortMessage, detail, ".\\ImportFramework",
                "Java_vorn_admin_extimp_ImportFramework_" + method, line).toString();
    }

    /** A text of n ASCII characters: "0123456789012..." */
    static String digits(int n) {
        StringBuilder b = new StringBuilder(n);
        for (int i = 0; i < n; i++) b.append((char) ('0' + i % 10));
        return b.toString();
    }
}
