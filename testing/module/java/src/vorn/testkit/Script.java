package vorn.testkit;

/**
 * What one kind of call answers. Every setter takes effect at once and returns
 * the script, so scripts read as sentences:
 *
 * <pre>
 * TestModule.command(10).result(-4).answer(Answer.statusList(3, "K1", "ID", 1));
 * TestModule.fetch("ID7").fails(3, "brak obiektu");
 * TestModule.connect().fails(null);
 * TestModule.command(6).once().delayMicros(500);
 * </pre>
 */
public final class Script {
    final int handle;
    final int target;
    final int number;
    final byte[] key;

    Script(int handle, int target, int number, byte[] key) {
        this.handle = handle;
        this.target = target;
        this.number = number;
        this.key = key;
    }

    /**
     * A one-shot script for the same calls: used once, before the standing
     * script, in the order one-shots were queued.
     */
    public Script once() {
        return TestModule.script(target, number, key, true);
    }

    /** The value the entry point returns (EDIConnect: the handle; 0 fails). */
    public Script result(int result) {
        TestModule.check(TestModule.nSetResult(handle, result));
        return this;
    }

    /** EDIConnect: the handle to return. */
    public Script returns(int handle) {
        return result(handle);
    }

    /** Handles (results) first, first + 1, ... on successive calls. */
    public Script numbered(int first) {
        result(first);
        TestModule.check(TestModule.nSetResultStep(handle, 1));
        return this;
    }

    /** The failure's error text (null: none). EDIGetLastError hands it out after a failing call. */
    public Script errorText(String text) {
        return errorText(text == null ? null : NativeText.encode(text));
    }

    public Script errorText(byte[] raw) {
        TestModule.check(TestModule.nSetErrorText(handle, raw));
        return this;
    }

    /**
     * Fails with the given error text (null: none): EDIConnect returns 0,
     * EDIDisconnect hands the text out, EDIVorn and EDIVornGetObjectsExt return -1.
     */
    public Script fails(String text) {
        if (target == TestModule.ON_DISCONNECT) return errorText(text);
        return result(target == TestModule.ON_CONNECT ? 0 : -1).errorText(text);
    }

    /** Fails with {@code result} and the given error text (null: none). */
    public Script fails(int result, String text) {
        return result(result).errorText(text);
    }

    /** Waits this long before answering (spins up to 2 ms, sleeps beyond). */
    public Script delayMicros(long micros) {
        TestModule.check(TestModule.nSetDelay(handle, micros));
        return this;
    }

    /**
     * Holds every call that uses this script before it answers, for ever until
     * {@link TestModule#releaseHeld()} (or a reset) lets it go on.
     */
    public Script holds() {
        return holds(true);
    }

    /** Whether calls that use this script are held ({@link #holds()}) or not. */
    public Script holds(boolean on) {
        TestModule.check(TestModule.nSetHold(handle, on));
        return this;
    }

    public Script answer(Answer answer) {
        int command = command();
        byte[] wire = answer.encode(command);
        TestModule.check(wire == null ? TestModule.nSetAnswerEmpty(handle) : TestModule.nSetAnswerWire(handle, wire));
        return this;
    }

    /**
     * Shorthand: for commands 4 and 6 the one answer record, for every other
     * call a list of the given records.
     */
    public Script answer(Rec<?>... records) {
        int command = command();
        if ((command == 4 || command == 6) && records.length == 1) return answer(Answer.record(records[0]));
        return answer(Answer.list(records));
    }

    /** No answer: null pointers and zero counts. */
    public Script empty() {
        return answer(Answer.empty());
    }

    /** EDIVornGetObjectsExt: the eight statistics written into a given statistics record. */
    public Script statistics(double... values) {
        if (values.length != 8) throw new IllegalArgumentException("eight statistics, not " + values.length);
        TestModule.check(TestModule.nSetStatistics(handle, values.clone()));
        return this;
    }

    /** Places every array of the answer so that it ends exactly at an inaccessible page. */
    public Script guardPages() {
        return guardPages(true);
    }

    /** Whether the answer's arrays end at an inaccessible page ({@link #guardPages()}) or not. */
    public Script guardPages(boolean on) {
        TestModule.check(TestModule.nSetGuard(handle, on));
        return this;
    }

    private int command() {
        switch (target) {
            case TestModule.ON_COMMAND: return number;
            case TestModule.ON_FETCH: return 6;
            case TestModule.ON_DEFINITION: return 4;
            case TestModule.ON_GET_OBJECTS:
            case TestModule.ON_GET_OBJECTS_FOR: return -1;
            case TestModule.ON_RELEASE: throw new IllegalStateException("a release takes no answer");
            default: throw new IllegalStateException("EDIConnect and EDIDisconnect take no answer");
        }
    }
}
