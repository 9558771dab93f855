package vorn.test.common;

import java.util.List;
import java.util.stream.Collectors;
import vorn.testkit.Call;
import vorn.testkit.TestModule;

/** What the module saw of a stream from the thread that started it. */
public final class StreamTrace {
    private StreamTrace() {}

    /** The EDIVorn and EDIFreeVornCookie calls of the caller's thread, as "vorn 10" / "free 6". */
    public static List<String> callerTrace() {
        int caller = TestModule.commands(10).get(0).thread();
        return TestModule.calls().stream()
                .filter(c -> c.thread() == caller)
                .filter(c -> c.entry() == Call.Entry.VORN || c.entry() == Call.Entry.FREE_COOKIE)
                .map(c -> (c.entry() == Call.Entry.VORN ? "vorn " : "free ") + c.command())
                .collect(Collectors.toList());
    }
}
