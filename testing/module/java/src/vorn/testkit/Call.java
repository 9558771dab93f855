package vorn.testkit;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.List;

/** One call the test module received, as the call log recorded it. */
public final class Call {
    /** The nine entry points. */
    public enum Entry {
        CONNECT("EDIConnect"), DISCONNECT("EDIDisconnect"), FREE("EDIFree"), GET_LAST_ERROR("EDIGetLastError"),
        VORN("EDIVorn"), FREE_COOKIE("EDIFreeVornCookie"), GET_OBJECTS("EDIVornGetObjects"),
        GET_OBJECTS_EXT("EDIVornGetObjectsExt"), FREE_GET_OBJECTS("EDIFreeVornGetObjects");

        public final String exportName;

        Entry(String exportName) {
            this.exportName = exportName;
        }

        /** The number the native call log uses. */
        public int code() {
            return ordinal() + 1;
        }

        static Entry of(int code) {
            return values()[code - 1];
        }
    }

    static final int LOGIN_GIVEN = 0x1, LOGIN_EXPECTED = 0x2, LOGIN_MATCHED = 0x4, TEXT_HANDED_OUT = 0x8,
            TEXT_POINTER_NULL = 0x10, TEXT_PRESET_NULL = 0x20, STATISTICS_NULL = 0x40, QUERY_NULL = 0x80,
            ANSWER_PRESET_NULL = 0x100, COUNT_PRESET_ZERO = 0x200, MISUSE = 0x400, KNOWN_TEXT = 0x800;

    private final long seq;
    private final Entry entry;
    private final int thread, connection, command, argument, result, flags, codeCount, boundaryCount, answerCount;
    private final long address;
    private final byte[] request, attached, attached2, text;

    private Call(ByteBuffer b) {
        seq = b.getLong();
        entry = Entry.of(b.getInt());
        thread = b.getInt();
        connection = b.getInt();
        command = b.getInt();
        argument = b.getInt();
        result = b.getInt();
        flags = b.getInt();
        codeCount = b.getInt();
        boundaryCount = b.getInt();
        answerCount = b.getInt();
        address = b.getLong();
        request = bytes(b);
        attached = bytes(b);
        attached2 = bytes(b);
        text = bytes(b);
    }

    private static byte[] bytes(ByteBuffer b) {
        byte[] out = new byte[b.getInt()];
        b.get(out);
        return out;
    }

    static List<Call> parse(byte[] log) {
        ByteBuffer b = ByteBuffer.wrap(log).order(ByteOrder.LITTLE_ENDIAN);
        int n = b.getInt();
        List<Call> calls = new ArrayList<>(n);
        for (int i = 0; i < n; i++) calls.add(new Call(b));
        return calls;
    }

    /** Order of the calls since the process started (1, 2, ...; gaps are calls made before a reset). */
    public long seq() { return seq; }
    public Entry entry() { return entry; }
    /** A small number per calling thread (1, 2, ... in order of first call). */
    public int thread() { return thread; }
    /** The connection argument; for EDIConnect the handle it returned. */
    public int connection() { return connection; }
    /** EDIVorn and EDIFreeVornCookie: the command code. */
    public int command() { return command; }
    /** EDIVorn: the second ("reserved") argument, which must be 0. */
    public int reserved() { return argument; }
    /** EDIVornGetObjectsExt: the module value of the query mode. */
    public int mode() { return argument; }
    public int result() { return result; }
    public int codeCount() { return codeCount; }
    public int boundaryCount() { return boundaryCount; }
    /** EDIVornGetObjectsExt: the count handed out; EDIFreeVornGetObjects: the count passed back. */
    public int answerCount() { return answerCount; }
    /**
     * EDIVorn / EDIFreeVornCookie: the record's address; EDIFree: the text;
     * EDIVornGetObjectsExt / EDIFreeVornGetObjects: the answer array;
     * EDIConnect, EDIDisconnect, EDIGetLastError: the text handed out (0: none).
     */
    public long address() { return address; }

    /** EDIConnect: the library passed a login (its text is never recorded). */
    public boolean loginGiven() { return (flags & LOGIN_GIVEN) != 0; }
    /** EDIConnect: the login equalled the one given to {@link TestModule#expectLogin}. */
    public boolean loginMatched() { return (flags & LOGIN_MATCHED) != 0; }
    public boolean loginExpected() { return (flags & LOGIN_EXPECTED) != 0; }
    /** The call handed out an error text. */
    public boolean textHandedOut() { return (flags & TEXT_HANDED_OUT) != 0; }
    /** The error-text address argument was null. */
    public boolean textPointerNull() { return (flags & TEXT_POINTER_NULL) != 0; }
    /** The error-text pointer was set to none before the call (as the library must). */
    public boolean textPresetNull() { return (flags & TEXT_PRESET_NULL) != 0; }
    public boolean statisticsNull() { return (flags & STATISTICS_NULL) != 0; }
    public boolean queryNull() { return (flags & QUERY_NULL) != 0; }
    /** EDIVornGetObjectsExt: the answer pointer was none on entry. */
    public boolean answerPresetNull() { return (flags & ANSWER_PRESET_NULL) != 0; }
    /** EDIVornGetObjectsExt: the answer count was 0 on entry. */
    public boolean countPresetZero() { return (flags & COUNT_PRESET_ZERO) != 0; }
    /** The ledger recorded a misuse for this call. */
    public boolean misuse() { return (flags & MISUSE) != 0; }
    /** EDIFree: the text was one the module had handed out. */
    public boolean knownText() { return (flags & KNOWN_TEXT) != 0; }

    /** The request record as the library passed it, before the answer (the command's record length). */
    public RecordView request() { return new RecordView(request); }

    /** Command 2: the ParameterRecords; command 7: the request's ObjectStatusRecords. */
    public List<RecordView> attachedRecords() {
        int stride = command == 2 ? Layout.PARAMETER_SIZE : Layout.STATUS_SIZE;
        return new RecordView(attached).split(stride);
    }

    /** Command 2: the parameter texts in array order. */
    public List<String> parameterTexts() {
        List<String> out = new ArrayList<>();
        for (RecordView r : new RecordView(attached).split(Layout.PARAMETER_SIZE))
            out.add(r.textAt(Layout.PARAMETER_TEXT, Layout.PARAMETER_TEXT_WIDTH));
        return out;
    }

    /** EDIVornGetObjectsExt: the CodeFilterRecords. */
    public List<RecordView> codeRecords() { return new RecordView(attached).split(Layout.CODE_FILTER_SIZE); }

    /** EDIVornGetObjectsExt: the codes, in order. */
    public List<String> codes() {
        List<String> out = new ArrayList<>();
        for (RecordView r : codeRecords()) out.add(r.textAt(Layout.CODE_FILTER_CODE, 32));
        return out;
    }

    /** EDIVornGetObjectsExt: the BoundaryRecords. */
    public List<RecordView> boundaries() { return new RecordView(attached2).split(Layout.BOUNDARY_SIZE); }

    /** EDIVornGetObjectsExt: the query text (null when the pointer was null). */
    public String queryText() { return queryNull() ? null : NativeText.decode(text); }
    public byte[] queryBytes() { return text.clone(); }

    // ---- layout-aware readers of the request -----------------------------------

    private RecordView r() { return request(); }
    private Layout l() { return Layout.current(); }

    /** Command 4: the requested code. */
    public String definitionCode() { return r().textAt(4, 32); }
    /** Command 6: the request's code and identifier. */
    public String fetchCode() { return r().textAt(4, 32); }
    public String fetchIdentifier() { return r().textAt(36, 48); }
    /** Command 10: the filter's fields. */
    public String filterCode() { return r().textAt(Layout.FILTER_CODE, 32); }
    public String filterTerritory() { return r().textAt(Layout.FILTER_TERRITORY, Layout.FILTER_TERRITORY_WIDTH); }
    public int filterFlag() { return r().byteAt(Layout.FILTER_FLAG); }
    public int filterParameter() { return r().intAt(l().filterParameter); }
    /** Command 11: the selector. */
    public String deletionSelector() { return r().textAt(l().deletionSelector, Layout.SELECTOR_WIDTH); }
    /** Commands 9, 12, 13: the three texts. */
    public String[] exportTexts() {
        RecordView v = r();
        return new String[] {v.textAt(Layout.EXPORT_TEXT1, 128), v.textAt(Layout.EXPORT_TEXT2, 32),
                v.textAt(Layout.EXPORT_TEXT3, 256)};
    }
    /** Commands 1, 2, 3, 8: the ListRecord count; command 7: the StatusQueryRecord's count. */
    public int requestCount() {
        return command == 7 ? r().intAt(l().queryStatusCount) : r().intAt(l().listCount);
    }

    @Override
    public String toString() {
        StringBuilder sb = new StringBuilder("#").append(seq).append(' ').append(entry.exportName).append('(');
        switch (entry) {
            case VORN: sb.append("connection ").append(connection).append(", command ").append(command); break;
            case FREE_COOKIE: sb.append("command ").append(command).append(", 0x").append(Long.toHexString(address)); break;
            case FREE: sb.append("0x").append(Long.toHexString(address)); break;
            case GET_OBJECTS_EXT:
                sb.append("connection ").append(connection).append(", mode ").append(mode()).append(", ")
                        .append(codeCount).append(" codes, ").append(boundaryCount).append(" boundaries");
                break;
            case FREE_GET_OBJECTS: sb.append("0x").append(Long.toHexString(address)).append(", ").append(answerCount); break;
            case CONNECT: sb.append(loginGiven() ? "login" : "null"); break;
            default: sb.append("connection ").append(connection);
        }
        sb.append(") -> ").append(result);
        if (misuse()) sb.append(" [misuse]");
        return sb.append(" (thread ").append(thread).append(')').toString();
    }
}
