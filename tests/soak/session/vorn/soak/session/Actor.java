package vorn.soak.session;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.ObjectData;
import vorn.admin.extimp.ObjectStore;
import vorn.admin.extimp.ZentoObjectStore;
import vorn.admin.extimp.data.ObjectStatusInfo;
import vorn.admin.extimp.meta.CodeDefinition;
import vorn.eservice.extimp.NativeException;
import vorn.eservice.impexp.KartexObject;
import vorn.eservice.impexp.ZentoObject;
import vorn.idl.TFlaggedBoundary;
import vorn.server.kxgraphics.EdiStatistics;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXFunctions;
import vorn.server.kxgraphics.KXPool;
import vorn.soak.Host;
import vorn.soak.Round;
import vorn.soak.session.Plan.Failure;
import vorn.testkit.Answer;
import vorn.testkit.Records;
import vorn.testkit.Script;
import vorn.testkit.TestModule;

/**
 * One calling thread: random natives, one after another, each result checked against what the
 * module was scripted to answer, until the soak says stop. It keeps a module mapping and a
 * connection of its own for map queries, as a server's map thread does, and gives both back at
 * its end.
 */
final class Actor implements Runnable {
    private static final String[] STORES = {"KartexObjectStore", "ZentoObjectStore", "ObjectStore"};
    private static final Pattern FETCH_FAILED =
            Pattern.compile("Pobieranie obiektu o identyfikatorze (.*) generuje błąd \\[(.*)\\]\\.", Pattern.DOTALL);

    private final Driver d;
    private final Book book;
    private final Random r;
    /** The last list index this thread got of each stream: a stream comes from its last entry to its first. */
    private final Map<Book.Stream, Integer> lastIndex = new HashMap<>();
    private long module;
    private long connection;
    /** When this thread gives its connection, and its mapping, back (System.nanoTime). */
    private long reconnectAt, releaseAt;

    Actor(Driver d, long seed) {
        this.d = d;
        this.book = d.book;
        this.r = new Random(seed);
    }

    @Override
    public void run() {
        try {
            while (!Host.stopping()) step();
        } finally {
            releaseMap();
        }
    }

    private void step() {
        Pace pace = d.pace;
        int p = r.nextInt(100);
        if (p < 35) read();
        else if (p < 45) {
            Book.Stream latest = book.latest;
            if (latest == null || latest.delivered.get() >= latest.n || pace.due("filter", r, 20, 1500)) filter();
            else read();
        } else if (p < 48) {
            if (pace.due("interface", r, 100, 3000)) toggleInterface();
        } else if (p < 63) meta();
        else if (p < 88) map();
        else if (p < 90) {
            if (pace.due("pool", r, 20, 500)) pool();
        } else if (p < 94) {
            if (pace.due("fault", r, 20, 400)) transientFault();
        } else if (p < 97) {
            if (pace.due("arguments", r, 10, 300)) arguments();
        } else pause(r.nextInt(20));
    }

    private Round round() {
        return d.round;
    }

    private static void pause(long millis) {
        try {
            Thread.sleep(millis);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    private static String shown(Object o) {
        String s = o instanceof Object[] ? Arrays.deepToString((Object[]) o) : String.valueOf(o);
        return s.length() > 1500 ? s.substring(0, 1500) + "... (" + s.length() + " characters)" : s;
    }

    // ---- the stream ----------------------------------------------------------------------

    private static Object next(String store, long count) {
        switch (store) {
            case "KartexObjectStore": return new KartexObjectStore(count).getNextObject();
            case "ZentoObjectStore": return new ZentoObjectStore(count).getNextObject();
            default: return new ObjectStore(count).getNextObject();
        }
    }

    private static String identifierOf(Object o) {
        if (o instanceof KartexObject) return ((KartexObject) o).getIdentifier();
        if (o instanceof ZentoObject) return ((ZentoObject) o).getIdentifier();
        return ((ObjectData) o).getIdentifier();
    }

    /** A few objects of the stream, through one store class. */
    private void read() {
        String store = STORES[r.nextInt(STORES.length)];
        for (int i = 0, burst = 1 + r.nextInt(40); i < burst && !Host.stopping(); i++) {
            Book.Stream latest = book.latest;
            long ended = d.endedUpTo;
            long disturbancesBefore = book.disturbances.get();
            boolean calm = book.disturbing.get() == 0;
            book.readers.incrementAndGet();
            long changesAtStart = book.changes.incrementAndGet();
            Outcome<Object> o;
            int others;
            long changes;
            boolean end = false;
            Object[] parts = null;
            try {
                o = Outcome.of(store + ".getNextObject", () -> next(store, latest == null ? 0 : latest.n));
                if (o.error != null) {
                    fetchFailure(store, o.error, latest, ended);
                } else if (o.value != null) {
                    parts = object(store, o.value, latest, ended);
                } else if (o.ok()) {
                    end = true;
                }
            } finally {
                changes = book.changes.incrementAndGet();
                others = book.readers.decrementAndGet();
            }
            // The current object is this call's only when no other call that may change it ran
            // during this one, and none is running now.
            boolean alone = changes == changesAtStart + 1 && others == 0 && book.disturbing.get() == 0;
            if (end) {
                if (latest != null && latest.started && calm && others == 0 && book.disturbing.get() == 0
                        && disturbancesBefore == latest.disturbancesAtStart
                        && book.disturbances.get() == latest.disturbancesAtStart
                        && latest.delivered.get() < latest.n)
                    Host.failure("the " + latest + " ended for " + store + " after " + latest.delivered.get()
                            + " objects, with nothing else in the way");
                if (o.ok() && alone && store.equals("ObjectStore")) getters(null, null, changes);
                return;
            }
            if (o.value instanceof ObjectData && parts != null && alone) getters((ObjectData) o.value, parts, changes);
        }
    }

    /** Checks one object; for an ObjectData the parts its getters must give. */
    private Object[] object(String store, Object o, Book.Stream latest, long ended) {
        String id = identifierOf(o);
        int[] ix = new int[1];
        Book.Stream s = book.of(id, ix);
        if (s == null) {
            Host.failure(store + ".getNextObject gave an object of no stream asked for: " + shown(o));
            return null;
        }
        if (!arrived(store, s, ix[0], latest, ended, shown(o))) return null;
        int status = s.status[ix[0]];
        Content content;
        if (status != 1) {
            content = Content.empty();
        } else if (s.expected[ix[0]] instanceof Content) {
            content = (Content) s.expected[ix[0]];
        } else {
            Host.failure(store + ".getNextObject gave " + id + ", whose fetch fails (" + s.expected[ix[0]] + "): " + shown(o));
            return null;
        }
        Object expected;
        switch (store) {
            case "KartexObjectStore": expected = content.kartex(id, s.code, status); break;
            case "ZentoObjectStore": expected = content.zento(id, s.code, status); break;
            default: expected = content.data(id, status);
        }
        if (!expected.equals(o)) {
            Host.failure(store + ".getNextObject gave a wrong " + id + " of the " + s + "\n got      " + shown(o)
                    + "\n expected " + shown(expected));
        }
        Host.count("objects checked");
        return status == 1 ? content.dataParts() : Content.empty().dataParts();
    }

    /** An object of `s` at `index` came: once, in list order, from a stream not ended before the call. */
    private boolean arrived(String store, Book.Stream s, int index, Book.Stream latest, long ended, String what) {
        boolean ok = true;
        if (!s.seen.add(index)) {
            Host.failure(store + ".getNextObject handed out " + s.identifier(index) + " of the " + s + " a second time: " + what);
            ok = false;
        }
        Integer last = lastIndex.get(s);
        if (last != null && index >= last) {
            Host.failure(store + ".getNextObject gave " + s.identifier(index) + " after " + s.identifier(last)
                    + " on the same thread: not from the list's last entry to its first");
        }
        lastIndex.put(s, index);
        if (latest != null && s.number < latest.number)
            Host.failure(store + ".getNextObject gave " + s.identifier(index) + " of the " + s
                    + ", which the start of the " + latest + " had ended before the call");
        if (s.number <= ended)
            Host.failure(store + ".getNextObject gave " + s.identifier(index) + " of the " + s
                    + ", which a close had ended before the call");
        s.delivered.incrementAndGet();
        return ok;
    }

    private void fetchFailure(String store, NativeException e, Book.Stream latest, long ended) {
        if (Sites.streamBusy(Sites.store(store)).matches(e)) {
            Host.count("stream calls given up: the stream busy on another thread");
            return;
        }
        if (!Sites.objectFailed(store).matches(e)) {
            Sites.unexpected(store + ".getNextObject", e, "the failure of a fetch (" + Sites.objectFailed(store) + ")");
            return;
        }
        Matcher m = FETCH_FAILED.matcher(e.getDetailMessage() == null ? "" : e.getDetailMessage());
        int[] ix = new int[1];
        Book.Stream s = m.matches() ? book.of(m.group(1), ix) : null;
        if (s == null) {
            Sites.unexpected(store + ".getNextObject", e, "the failure of a fetch of a stream asked for");
            return;
        }
        if (!arrived(store, s, ix[0], latest, ended, e.toString())) return;
        Object expected = s.status[ix[0]] == 1 ? s.expected[ix[0]] : null;
        if (!(expected instanceof Failure)) {
            Sites.unexpected(store + ".getNextObject", e, s.identifier(ix[0]) + " as an object");
            return;
        }
        Failure f = (Failure) expected;
        String said = f.text() != null ? f.text() : Integer.toString(f.result());
        if (!said.equals(m.group(2)))
            Sites.unexpected(store + ".getNextObject", e, "the module's text [" + said + "]");
        Host.count("failed fetches reported");
    }

    /**
     * Some getters of the ObjectData just handed out (null: after the end of the stream). Only
     * while no other call can have changed the current object is the answer held to the
     * object's own parts.
     */
    private void getters(ObjectData o, Object[] parts, long changes) {
        for (Content.Getter g : Content.Getter.values()) {
            if (r.nextInt(3) != 0) continue;
            ObjectData target = o != null ? o : new ObjectData("", 0, 0, 0, 0, 0, 0, 0, 0, 0);
            Outcome<Object> got = Outcome.of("ObjectData." + g, () -> g.call(target));
            if (got.error != null && Sites.streamBusy(Sites.getter(g.name())).matches(got.error)) {
                Host.count("stream calls given up: the stream busy on another thread");
                continue;
            }
            if (got.error != null) {
                Sites.unexpected("ObjectData " + g, got.error, "no exception");
                continue;
            }
            if (!got.ok() || book.changes.get() != changes) {
                Host.count("getters not checked (the current object may have changed)");
                continue;
            }
            Object expected = parts == null ? null : parts[g.ordinal()];
            boolean same = expected == null ? got.value == null
                    : got.value != null && got.value.getClass() == expected.getClass()
                            && Arrays.equals((Object[]) got.value, (Object[]) expected);
            if (!same)
                Host.failure("ObjectData " + g + (o == null ? " after the end of the stream" : " of " + shown(o))
                        + " gave " + shown(got.value) + "\n expected " + shown(expected)
                        + "\n (no other call of the stream overlapped; in flight now: " + Host.callsInFlightNow() + ")");
            else Host.count("getters checked");
        }
    }

    // ---- filters -------------------------------------------------------------------------------

    /** A new stream: its list scripted, some of its objects scripted one by one, then the filter. */
    private void filter() {
        if (!d.filterLock.tryLock()) return;
        try {
            Plan plan = d.plan;
            long number = Host.nextNumber();
            String code = "K" + number % 7, territory = "T" + r.nextInt(3);
            int p = r.nextInt(100);
            int n = p < 8 ? 0 : p < 70 ? 1 + r.nextInt(60) : p < 95 ? 61 + r.nextInt(340) : 401 + r.nextInt(2600);
            boolean uniform = n > 400 || r.nextInt(4) != 0;
            int[] status = new int[n];
            Object[] expected = new Object[n];
            for (int i = 0; i < n; i++) {
                status[i] = uniform || r.nextInt(8) != 0 ? 1 : new int[] {0, 2, -1, 7}[r.nextInt(4)];
                expected[i] = plan.base;
            }
            Book.Stream s = new Book.Stream(number, code, territory, n, status, expected);
            java.util.Set<Integer> scripted = new java.util.HashSet<>();
            for (int k = 0, own = Math.min(n, 60); k < own; k++) {
                int i = r.nextInt(Math.max(1, n));
                if (n == 0 || status[i] != 1 || r.nextInt(100) >= 25 || !scripted.add(i)) continue;
                Script f = TestModule.fetch(s.identifier(i)).result(0).errorText((String) null).holds(false)
                        .delayMicros(0).guardPages(false);
                int q = r.nextInt(100);
                if (q < 40) {
                    Content content = Content.random(r);
                    boolean guard = r.nextInt(3) == 0;
                    f.guardPages(guard).answer(content.record());
                    if (guard) Host.fault("guard pages");
                    expected[i] = content;
                } else if (q < 85) {
                    Failure fail = new Failure(r.nextBoolean() ? -1 : 3 + r.nextInt(5),
                            r.nextInt(4) == 0 ? null : Plan.MARK + ": brak obiektu " + i);
                    f.fails(fail.result(), fail.text());
                    // A failure that still hangs parts on the record: they come back all the same.
                    f.answer(r.nextBoolean() ? Content.random(r).record() : Records.kartexObject());
                    expected[i] = fail;
                    Host.fault("fetch fails");
                } else if (q < 98) {
                    f.delayMicros(100 + r.nextInt(r.nextInt(10) == 0 ? 50_000 : 2_000)).answer(plan.base.record());
                    Host.fault("delay");
                } else {
                    f.holds(true).answer(plan.base.record());
                    Host.fault("held call");
                }
            }

            // The list, and what may go wrong with it.
            Script list = TestModule.command(10).result(0).errorText((String) null).holds(false).delayMicros(0)
                    .guardPages(r.nextInt(4) == 0);
            Answer answer;
            if (n > 400 && uniform) {
                answer = Answer.statusList(n, code, s.prefix, 1);
            } else {
                List<Records.ObjectStatus> entries = new ArrayList<>();
                for (int i = 0; i < n; i++) entries.add(Records.objectStatus(code, s.identifier(i), status[i]));
                answer = Answer.list(entries);
            }
            long count = n;
            Failure refused = null;
            int q = r.nextInt(100);
            Book.Stream registered = s;
            if (q < 5) {
                refused = new Failure(r.nextBoolean() ? -1 : 5, r.nextInt(3) == 0 ? null : Plan.MARK + ": brak listy");
                list.fails(refused.result(), refused.text());
                Host.fault("list fails");
            } else if (q < 10) {
                list.result(-4);
            } else if (q < 13) {
                answer = Answer.nullList(5);
                count = 5;
                registered = new Book.Stream(number, code, territory, 0, new int[0], new Object[0]);
                Host.fault("list with a null pointer and a count");
            } else if (q < 16 && n > 0) {
                answer = answer.count(-2);
                count = -2;
                registered = new Book.Stream(number, code, territory, 0, new int[0], new Object[0]);
                Host.fault("list with a negative count");
            }
            slowly(list, 20, 1000, 50_000, 80);
            list.answer(answer);
            book.byPrefix.put(registered.prefix, registered);

            boolean flag = r.nextBoolean();
            int parameter = r.nextInt(5) - 1;
            long token = d.presence.enter();
            book.disturbBegin();
            Outcome<KartexObjectStore> o = Outcome.of("filterKartexObjects",
                    () -> ImportFramework.filterKartexObjects(territory, code, flag, parameter));
            book.disturbEnd();
            boolean certain = d.presence.certain(token);
            if (o.value != null) {
                if (refused != null) Host.failure("filterKartexObjects started a stream although command 10 failed");
                if (o.value.getCount() != count)
                    Host.failure("filterKartexObjects gave a store of " + o.value.getCount() + " objects, not " + count);
                registered.disturbancesAtStart = book.disturbances.get();
                registered.started = true;
                book.latest = registered;
            } else if (o.error != null && Sites.streamBusy(Sites.framework("filterKartexObjects")).matches(o.error)) {
                Host.count("stream calls given up: the stream busy on another thread");
            } else if (o.error != null) {
                String detail = String.format("Pobieranie obiektów o kodzie %s dla terytu %s generuje błąd [%d]:\n%s", code,
                        territory, refused == null ? 0 : refused.result(), refused == null || refused.text() == null ? ""
                                : refused.text());
                if (refused == null || !Sites.streamNotStarted().matches(o.error) || !detail.equals(o.error.getDetailMessage()))
                    Sites.unexpected("filterKartexObjects", o.error, refused == null ? "a stream" : detail);
            } else if (o.ok() && certain) {
                Host.failure("filterKartexObjects gave null although a module was loaded");
            }
        } finally {
            d.filterLock.unlock();
        }
    }

    /** One call in `delayOdds` delayed (from..from+spread µs), one in `holdOdds` held. */
    private void slowly(Script s, int delayOdds, int from, int spread, int holdOdds) {
        if (r.nextInt(delayOdds) == 0) {
            s.delayMicros(from + r.nextInt(spread));
            Host.fault("delay");
        }
        if (r.nextInt(holdOdds) == 0) {
            s.holds(true);
            Host.fault("held call");
        }
    }

    // ---- the interface -------------------------------------------------------------------------

    private void toggleInterface() {
        if (!d.interfaceLock.tryLock()) return;
        try {
            if (!d.interfaceOpen) open();
            else close();
            if (r.nextInt(10) == 0) close();  // once more: nothing to close, or what a failed close left
        } finally {
            d.interfaceLock.unlock();
        }
    }

    private void open() {
        Round round = round();
        long token = d.presence.loadBegins();
        Outcome<Boolean> o = Outcome.of("openInterface",
                () -> ImportFramework.openInterface(round.moduleDirectory, round.moduleFile, d.login));
        // The module is loaded (the connection may have been refused).
        boolean mapped = o.ok() && Boolean.TRUE.equals(o.value) || o.error != null && refusedConnect(o.error);
        boolean counts = mapped && !d.interfaceCounted;
        d.presence.loadEnds(token, counts);
        if (mapped) {
            d.interfaceOpen = true;
            if (counts) d.interfaceCounted = true;
        } else if (o.error != null && Sites.moduleNotLoaded().matches(o.error)) {
            // every slot of the table held by calls still inside the module
            Host.count("loads refused");
        } else if (o.error != null) {
            Sites.unexpected("openInterface", o.error, "true, or a refused login");
        } else if (o.ok()) {
            Host.failure("openInterface gave " + o.value + " without an exception");
        }
    }


    private void close() {
        if (d.interfaceCounted) {
            d.interfaceCounted = false;
            d.presence.releasing();
        }
        long latest = book.latest == null ? 0 : book.latest.number;
        book.disturbBegin();
        Outcome<Boolean> o = Outcome.of("closeInterface", ImportFramework::closeInterface);
        book.disturbEnd();
        if (o.ok()) {
            d.interfaceOpen = false;
            // True: the close ended the stream, and released the module (false: nothing was open).
            if (Boolean.TRUE.equals(o.value)) d.endedUpTo = Math.max(d.endedUpTo, latest);
        } else if (o.error != null) {
            d.closeFailure("closeInterface", o.error);
            // What a close left because a call stayed inside, the next close must finish.
            if (!Sites.from(o.error, Sites.notReleased())) d.interfaceOpen = false;
        }
    }

    /**
     * The login refused by a one-shot fault of the soak's: with its text, or without one when
     * the connect came between the script's result and its text (the kit queues a one-shot
     * script before its setters run).
     */
    private static boolean refusedConnect(NativeException e) {
        boolean refused = Sites.loginRefused().matches(e)
                && (e.getDetailMessage() == null || e.getDetailMessage().contains(Plan.MARK));
        if (refused) Host.count("connects refused");
        return refused;
    }

    // ---- metadata --------------------------------------------------------------------------------

    private void meta() {
        Plan plan = d.plan;
        long token = d.presence.enter();
        switch (r.nextInt(10)) {
            case 0: {
                Outcome<String> o = Outcome.of("getVersion", ImportFramework::getVersion);
                if (o.error != null) Sites.unexpected("getVersion", o.error, "a version");
                else if (o.ok() && o.value == null) Host.failure("getVersion gave null");
                else if (o.ok() && d.version != null && !d.version.equals(o.value))
                    Host.failure("getVersion gave " + o.value + ", earlier " + d.version);
                else if (o.ok()) d.version = o.value;
                break;
            }
            case 1:
                answer("getConfigs", Outcome.of("getConfigs", ImportFramework::getConfigs), plan.configurations, token);
                break;
            case 2:
                answer("getCodeInfos", Outcome.of("getCodeInfos", ImportFramework::getCodeInfos), plan.codeInfos, token);
                break;
            case 3:
                definitions(plan, token);
                break;
            case 4: {
                String[] parameters = {Content.letters(r, r.nextInt(40)), Content.letters(r, r.nextInt(40))};
                done("setParams", Outcome.run("setParams", () -> ImportFramework.setParams(parameters)), plan.params,
                        Sites.setParams(), token);
                break;
            }
            case 5:
                done("setExportParam", Outcome.run("setExportParam",
                        () -> ImportFramework.setExportParam(Content.letters(r, 8), Content.letters(r, 8), Content.letters(r, 8))),
                        plan.exportParam, Sites.exportParam(), token);
                break;
            case 6:
                done("endImport", Outcome.run("endImport",
                        () -> ImportFramework.endImport(Content.letters(r, 8), Content.letters(r, 8), Content.letters(r, 8))),
                        plan.endImport, Sites.endImport(), token);
                break;
            case 7:
                done("deleteExport", Outcome.run("deleteExport",
                        () -> ImportFramework.deleteExport(Content.letters(r, 8), Content.letters(r, 8), Content.letters(r, 8))),
                        plan.deleteExport, Sites.deleteExport(), token);
                break;
            case 8: {
                ObjectStatusInfo[] asked = new ObjectStatusInfo[1 + r.nextInt(4)];
                for (int i = 0; i < asked.length; i++)
                    asked[i] = r.nextInt(6) == 0 ? null : new ObjectStatusInfo(Content.letters(r, 5), Content.letters(r, 9), r.nextBoolean());
                Outcome<ObjectStatusInfo[]> o = Outcome.of("crossCheck", () -> ImportFramework.crossCheck(asked));
                failingAnswer("crossCheck", o, plan.crossCheckAnswer, plan.crossCheck, Sites.crossCheck(), token);
                break;
            }
            default: {
                String selector = Content.letters(r, r.nextInt(20));
                Outcome<ObjectStatusInfo[]> o = Outcome.of("getDeleteObjects", () -> ImportFramework.getDeleteObjects(selector));
                failingAnswer("getDeleteObjects", o, plan.deletionAnswer, plan.deletions, Sites.deletions(), token);
            }
        }
    }

    /** An array answer (null when the module gave nothing); null also when no module was certainly there. */
    private void answer(String what, Outcome<? extends Object[]> o, Object[] expected, long token) {
        if (o.error != null) {
            Sites.unexpected(what, o.error, "no exception");
        } else if (o.ok() && o.value == null) {
            if (expected != null && d.presence.certain(token))
                Host.failure(what + " gave null instead of " + shown(expected));
        } else if (o.ok() && !Arrays.equals(o.value, expected)) {
            Host.failure(what + " gave " + shown(o.value) + "\n expected " + shown(expected));
        }
    }

    /** A call that answers nothing: it fails exactly when the module's command does. */
    private void done(String what, Outcome<Void> o, Failure failure, Sites.Site site, long token) {
        if (o.error != null) failed(what, o.error, failure, site);
        else if (o.ok() && failure != null && d.presence.certain(token))
            Host.failure(what + " returned although the module's command failed (" + failure + ")");
    }

    /** A failure the module's command was scripted to give, reported at its site with its text. */
    private void failed(String what, NativeException e, Failure failure, Sites.Site site) {
        if (failure == null || !site.matches(e) || !Sites.detailEnds(e, Sites.quoted(failure.text())))
            Sites.unexpected(what, e, failure == null ? "no exception" : site + " ending " + Sites.quoted(failure.text()));
    }

    private void failingAnswer(String what, Outcome<ObjectStatusInfo[]> o, ObjectStatusInfo[] expected, Failure failure,
            Sites.Site site, long token) {
        if (o.error != null) failed(what, o.error, failure, site);
        else if (o.ok() && failure != null) {
            if (d.presence.certain(token))
                Host.failure(what + " gave " + shown(o.value) + " although the module's command failed (" + failure + ")");
        } else answer(what, o, expected, token);
    }

    private void definitions(Plan plan, long token) {
        String[] codes = new String[1 + r.nextInt(4)];
        for (int i = 0; i < codes.length; i++) codes[i] = Plan.CODES[r.nextInt(Plan.CODES.length)];
        List<String> failing = new ArrayList<>();
        CodeDefinition[] expected = new CodeDefinition[codes.length];
        for (int i = 0; i < codes.length; i++) {
            Object x = plan.definitions.get(codes[i]);
            if (x instanceof Failure) failing.add(codes[i]);
            else expected[i] = (CodeDefinition) x;
        }
        Outcome<CodeDefinition[]> o = Outcome.of("getCodesDef", () -> ImportFramework.getCodesDef(codes));
        if (o.error != null) {
            if (failing.isEmpty()) {
                Sites.unexpected("getCodesDef", o.error, "no exception");
                return;
            }
            // The last failure is raised, each earlier one suppressed in the one after it.
            List<NativeException> all = new ArrayList<>();
            for (Throwable t = o.error; t != null; t = t.getSuppressed().length == 1 ? t.getSuppressed()[0] : null) {
                if (!(t instanceof NativeException) || all.size() > failing.size()) break;
                all.add(0, (NativeException) t);
            }
            if (all.size() != failing.size()) {
                Sites.unexpected("getCodesDef", o.error, failing.size() + " failures, for " + failing
                        + ", each earlier one suppressed in the next");
                return;
            }
            for (int i = 0; i < all.size(); i++) {
                Failure f = (Failure) plan.definitions.get(failing.get(i));
                String detail = "Nie można pobrać danych dla kodu " + failing.get(i) + ". " + Sites.quoted(f.text());
                String said = all.get(i).getDetailMessage();
                String code = "Nie można pobrać danych dla kodu " + failing.get(i) + ". [";
                if (!Sites.codeDefinition().matches(all.get(i)) || said == null || !said.startsWith(code)
                        || !detail.equals(said))
                    Sites.unexpected("getCodesDef", all.get(i), detail);
            }
        } else if (o.ok() && o.value == null) {
            if (d.presence.certain(token)) Host.failure("getCodesDef gave null although a module was loaded");
        } else if (o.ok()) {
            if (!failing.isEmpty()) Host.failure("getCodesDef returned although " + failing + " fail");
            else if (!Arrays.equals(o.value, expected))
                Host.failure("getCodesDef " + Arrays.toString(codes) + " gave " + shown(o.value) + "\n expected " + shown(expected));
        }
    }

    // ---- map queries ------------------------------------------------------------------------------

    private void map() {
        Round round = round();
        if (module == 0) {
            module = load(round);
            long now = System.nanoTime();
            releaseAt = now + (1_000 + r.nextInt(20_000)) * 1_000_000L;
            reconnectAt = now + (500 + r.nextInt(10_000)) * 1_000_000L;
            return;
        }
        if (connection == 0) {
            long token = d.presence.enter();
            Outcome<Long> o = Outcome.of("KXConnection.connect", () -> KXConnection.connect(d.login));
            if (o.ok() && o.value != 0) {
                connection = o.value;
                d.connections.incrementAndGet();
            }
            else if (o.error != null && !refusedConnect(o.error)) Sites.unexpected("KXConnection.connect", o.error, "a connection");
            else if (o.ok() && d.presence.certain(token)) Host.failure("KXConnection.connect gave 0 with a module loaded");
            return;
        }
        long now = System.nanoTime();
        if (now > releaseAt) {
            releaseMap();
        } else if (now > reconnectAt) {
            disconnect();
            reconnectAt = now + (500 + r.nextInt(10_000)) * 1_000_000L;
        } else {
            query();
        }
    }

    private void disconnect() {
        long c = connection;
        connection = 0;
        d.connections.decrementAndGet();
        Outcome<Void> o = Outcome.run("KXConnection.disconnect", () -> KXConnection.disconnect(c));
        if (o.error != null && !Driver.disconnectFailure(o.error))
            Sites.unexpected("KXConnection.disconnect", o.error, "no exception, or the module's disconnect text");
    }

    /** Gives back the connection and the mapping. */
    private void releaseMap() {
        if (connection != 0) disconnect();
        if (module == 0) return;
        long m = module;
        module = 0;
        d.presence.releasing();
        book.disturbBegin();
        Outcome<Boolean> o = Outcome.of("KXPool.unloadModule", () -> KXPool.unloadModule(m));
        book.disturbEnd();
        if (o.error != null) d.closeFailure("KXPool.unloadModule", o.error);
        else if (o.ok() && !Boolean.TRUE.equals(o.value)) Host.failure("KXPool.unloadModule of a mapping gave false");
    }

    /** One map query, its answer scripted for this thread's connection alone. */
    private void query() {
        int conn = (int) connection;
        Script s = TestModule.getObjects(conn).result(0).errorText((String) null).holds(false).delayMicros(0)
                .guardPages(false);
        KartexObject[] expected = null;
        Failure failure = null;
        Answer answer;
        // Copies of one object: each expected object made only when it is compared.
        Content copies = null;
        String copiesOf = null;
        int p = r.nextInt(100);
        String prefix = "M" + Host.nextNumber() + "_";
        if (p < 55 || p >= 95) {
            int n = r.nextInt(7);
            List<Records.KartexObject> records = new ArrayList<>();
            List<KartexObject> objects = new ArrayList<>();
            for (int i = 0; i < n; i++) {
                Content content = Content.random(r).as("K" + r.nextInt(9), prefix + i, r.nextInt(5) == 0 ? r.nextInt(4) - 1 : 1);
                records.add(content.record());
                objects.add(content.mapObject());
            }
            answer = Answer.list(records);
            expected = n == 0 ? null : objects.toArray(new KartexObject[0]);
            if (p >= 95) {
                failure = new Failure(r.nextBoolean() ? -1 : 9, r.nextInt(4) == 0 ? null : Plan.MARK + ": mapa");
                s.fails(failure.result(), failure.text());
                Host.fault("map query fails");
            }
        } else if (p < 85) {
            boolean many = r.nextInt(10) == 0;
            int n = 1 + r.nextInt(many ? 5000 : 60);
            Content content = (many ? Content.small(r) : Content.random(r)).as("K" + r.nextInt(9), "", 1);
            answer = Answer.copies(content.record(), n).numbered(prefix, 0);
            if (r.nextInt(3) == 0) answer = answer.ownParts();
            copies = content;
            copiesOf = prefix;
            expected = new KartexObject[n];
        } else if (p < 90) {
            answer = Answer.nullList(r.nextBoolean() ? Integer.MAX_VALUE : 3);
            Host.fault("map answer with a null pointer and a count");
        } else {
            answer = Answer.list(Content.random(r).as("K", prefix + 0, 1).record()).count(r.nextBoolean() ? -3 : Integer.MIN_VALUE);
            Host.fault("map answer with a negative count");
        }
        if (r.nextInt(4) == 0) {
            s.guardPages(true);
            Host.fault("guard pages");
        }
        slowly(s, 10, 100, 20_000, 60);
        s.answer(answer);
        boolean withStatistics = r.nextBoolean();
        double[] statistics = new double[8];
        for (int i = 0; i < 8; i++) statistics[i] = Content.number(r);
        if (withStatistics) s.statistics(statistics);
        EdiStatistics st = new EdiStatistics();
        String[] codes = r.nextBoolean() ? null : new String[] {"K1", r.nextBoolean() ? null : "K2"};
        TFlaggedBoundary[] boundaries = r.nextBoolean() ? null
                : new TFlaggedBoundary[] {new TFlaggedBoundary(0, 0, 100, 100, (byte) r.nextInt(3))};
        String query = Content.letters(r, r.nextInt(20));
        int mode = r.nextInt(3);
        long token = d.presence.enter();
        String what = withStatistics ? "KXFunctions.getObjectsWithStatistics" : "KXFunctions.getObjects";
        long c = connection;
        Outcome<KartexObject[]> o = Outcome.of(what, () -> withStatistics
                ? KXFunctions.getObjectsWithStatistics(query, mode, codes, boundaries, c, st)
                : KXFunctions.getObjects(query, mode, codes, boundaries, c));
        boolean certain = d.presence.certain(token);
        if (o.error != null) {
            if (failure == null || !Sites.mapQuery(withStatistics).matches(o.error)
                    || !("Pobieranie obiektów zwraca błąd -> " + Sites.quoted(failure.text())).equals(o.error.getDetailMessage()))
                Sites.unexpected(what, o.error, failure == null ? "objects" : "the module's failure " + failure);
        } else if (o.ok() && o.value == null) {
            if ((expected != null || failure != null) && certain) {
                String now = Host.callsInFlightNow();
                // Once more, to tell a moment without a module from an answer lost for good.
                Outcome<KartexObject[]> again = Outcome.of(what, () -> withStatistics
                        ? KXFunctions.getObjectsWithStatistics(query, mode, codes, boundaries, c, st)
                        : KXFunctions.getObjects(query, mode, codes, boundaries, c));
                Host.failure(what + " on connection " + c + " gave null instead of "
                        + (failure != null ? "the failure " + failure : expected.length + " objects")
                        + " (a module was loaded all the while: " + d.presence.mappings() + " mappings; in flight now: "
                        + now + "; asked once more, it gave " + (again.error != null ? again.error.toString()
                                : again.value == null ? "null" : again.value.length + " objects") + ")");
            }
        } else if (o.ok()) {
            if (failure != null) Host.failure(what + " returned objects although the module failed (" + failure + ")");
            else if (copies == null ? !Arrays.equals(o.value, expected) : !sameCopies(o.value, copies, copiesOf, expected.length)) {
                String diff = expected == null ? "expected null" : firstDifference(o.value, expected, copies, copiesOf);
                Host.failure(what + " gave a wrong answer of " + o.value.length + " objects: " + diff);
            } else {
                Host.count("map objects checked", expected.length);
                if (withStatistics && !Arrays.equals(st.values(), statistics))
                    Host.failure(what + " gave the statistics " + Arrays.toString(st.values()) + ", not "
                            + Arrays.toString(statistics));
            }
        }
    }

    private static boolean sameCopies(KartexObject[] got, Content copies, String prefix, int n) {
        if (got.length != n) return false;
        for (int i = 0; i < n; i++)
            if (!copies.as(copies.code(), prefix + i, 1).mapObject().equals(got[i])) return false;
        return true;
    }

    private static String firstDifference(KartexObject[] got, KartexObject[] expected, Content copies, String prefix) {
        if (got.length != expected.length) return got.length + " objects instead of " + expected.length;
        for (int i = 0; i < got.length; i++) {
            KartexObject e = copies == null ? expected[i] : copies.as(copies.code(), prefix + i, 1).mapObject();
            if (!got[i].equals(e)) return "object " + i + "\n got      " + shown(got[i]) + "\n expected " + shown(e);
        }
        return "?";
    }

    // ---- modules ------------------------------------------------------------------------------------

    /** A mapping of the round's module more, held a moment and released. */
    private void pool() {
        long h = load(round());
        if (h == 0) return;
        pause(r.nextInt(30));
        d.presence.releasing();
        book.disturbBegin();
        Outcome<Boolean> u = Outcome.of("KXPool.unloadModule", () -> KXPool.unloadModule(h));
        book.disturbEnd();
        if (u.error != null) d.closeFailure("KXPool.unloadModule", u.error);
        else if (u.ok() && !Boolean.TRUE.equals(u.value)) Host.failure("KXPool.unloadModule of a mapping gave false");
    }

    /**
     * A mapping of the round's module: its handle, or 0 when the load was refused (every slot
     * of the table held by calls still inside earlier modules, or another load's directory
     * made the working directory meanwhile).
     */
    private long load(Round round) {
        long token = d.presence.servingLoadBegins();
        Outcome<Long> o = Outcome.of("KXPool.loadModule", () -> KXPool.loadModule(round.moduleDirectory, round.moduleFile));
        boolean mapped = o.ok() && o.value != 0;
        d.presence.servingLoadEnds(token, mapped);
        if (mapped) return o.value;
        if (o.error != null && Sites.moduleNotLoaded().matches(o.error)) {
            Host.count("loads refused");
        } else if (o.error != null) {
            Sites.unexpected("KXPool.loadModule", o.error, "a module");
        } else if (o.ok()) {
            Host.failure("KXPool.loadModule gave 0 without an exception");
        }
        return 0;
    }

    /** A fault for whichever call comes next. */
    private void transientFault() {
        int unique = 2_100_000_000 + (int) (Host.nextNumber() % 40_000_000);
        switch (r.nextInt(7)) {
            case 0:
                TestModule.connect().once().fails(Plan.MARK + ": odmowa połączenia");
                Host.fault("connect refused");
                break;
            case 1:
                TestModule.connect().once().returns(unique).holds(true);
                Host.fault("held call");
                break;
            case 2:
                TestModule.disconnect().once().errorText(Plan.MARK + ": rozłączenie nie powiodło się");
                Host.fault("disconnect fails");
                break;
            case 3:
                TestModule.release(6).once().holds(true);
                Host.fault("held hand-back");
                break;
            case 4:
                TestModule.release(10).once().holds(r.nextBoolean()).delayMicros(r.nextInt(20_000));
                Host.fault("held hand-back");
                break;
            case 5:
                TestModule.mapRelease().once().holds(r.nextBoolean()).delayMicros(r.nextInt(20_000));
                Host.fault("held hand-back");
                break;
            default:
                TestModule.release(new int[] {1, 3, 4, 8, 11}[r.nextInt(5)]).once().holds(true);
                Host.fault("held hand-back");
        }
    }

    /** Arguments a careless server passes. */
    private void arguments() {
        Round round = round();
        long token = d.presence.enter();
        switch (r.nextInt(7)) {
            case 0: {
                Outcome<Long> o = Outcome.of("KXPool.loadModule",
                        () -> KXPool.loadModule(round.moduleDirectory, "brak-" + Host.nextNumber() + ".so"));
                if (o.error == null || !Sites.moduleNotLoaded().matches(o.error) || o.error.getSuppressed().length != 1
                        || !(o.error.getSuppressed()[0] instanceof UnsatisfiedLinkError)) {
                    if (o.error != null) Sites.unexpected("KXPool.loadModule of a missing file", o.error,
                            "135 with the system's reason");
                    else if (o.ok()) Host.failure("KXPool.loadModule of a missing file gave " + o.value);
                }
                Host.fault("missing module file");
                break;
            }
            case 1: {
                Outcome<Long> o = Outcome.of("KXPool.loadModule",
                        () -> KXPool.loadModule(round.moduleDirectory + "/brak-" + Host.nextNumber(), round.moduleFile));
                if (o.error == null || !Sites.workingDirectory().matches(o.error)) {
                    if (o.error != null) Sites.unexpected("KXPool.loadModule from a missing directory", o.error, "135");
                    else if (o.ok()) Host.failure("KXPool.loadModule from a missing directory gave " + o.value);
                }
                Host.fault("missing module directory");
                break;
            }
            case 2: {
                Outcome<Boolean> zero = Outcome.of("KXPool.unloadModule", () -> KXPool.unloadModule(0));
                if (zero.error != null) Sites.unexpected("KXPool.unloadModule(0)", zero.error, "false");
                else if (zero.ok() && zero.value) Host.failure("KXPool.unloadModule(0) gave true");
                Outcome<Boolean> garbage = Outcome.of("KXPool.unloadModule", () -> KXPool.unloadModule(0xDEADBEEFL));
                if (garbage.error == null || !Sites.notReleased().matches(garbage.error)) {
                    if (garbage.error != null) Sites.unexpected("KXPool.unloadModule of a handle never given", garbage.error, "158");
                    else if (garbage.ok()) Host.failure("KXPool.unloadModule of a handle never given gave " + garbage.value);
                }
                Outcome<Void> none = Outcome.run("KXConnection.disconnect", () -> KXConnection.disconnect(0));
                if (none.error != null) Sites.unexpected("KXConnection.disconnect(0)", none.error, "nothing");
                Host.fault("handles never given");
                break;
            }
            case 3: {
                Outcome<CodeDefinition[]> a = Outcome.of("getCodesDef", () -> ImportFramework.getCodesDef(null));
                Outcome<ObjectStatusInfo[]> b = Outcome.of("crossCheck", () -> ImportFramework.crossCheck(null));
                Outcome<ObjectStatusInfo[]> c = Outcome.of("crossCheck", () -> ImportFramework.crossCheck(new ObjectStatusInfo[0]));
                for (Outcome<?> x : List.of(a, b, c)) {
                    if (x.error != null) Sites.unexpected("a call with a null or empty array", x.error, "null");
                    else if (x.ok() && x.value != null) Host.failure("a call with a null or empty array gave " + shown(x.value));
                }
                Host.fault("null arrays");
                break;
            }
            case 4:
            case 5: {
                if (connection == 0) break;
                boolean statistics = r.nextBoolean();
                long c = connection;
                TFlaggedBoundary[] boundaries = {new TFlaggedBoundary(1, 2, 3, 4, (byte) 0), null};
                String what = statistics ? "KXFunctions.getObjectsWithStatistics" : "KXFunctions.getObjects";
                Outcome<KartexObject[]> o = Outcome.of(what, () -> statistics
                        ? KXFunctions.getObjectsWithStatistics("q", 0, null, r.nextBoolean() ? boundaries : null, c, null)
                        : KXFunctions.getObjects("q", 0, null, boundaries, c));
                boolean certain = d.presence.certain(token);
                if (o.error != null) {
                    if (!Sites.from(o.error, Sites.nullBoundary(), Sites.statisticsNull()))
                        Sites.unexpected(what + " with a null boundary or statistics", o.error, "328 or 47");
                } else if (o.ok() && certain) {
                    Host.failure(what + " with a null boundary or null statistics gave " + shown(o.value));
                }
                Host.fault("null boundary or statistics");
                break;
            }
            default: {
                if (!d.pace.due("module without EDIFree", r, 5_000, 40_000)) break;
                // A module without EDIFree: refused, and no module is loaded after it. Until a load
                // makes one current again, a disconnect finds no module to call: the connections
                // open now may never be disconnected.
                Host.count("connections a lost table may strand", d.connections.get() + (d.interfaceOpen ? 1 : 0));
                long loading = d.presence.loadBegins();
                Outcome<Long> o = Outcome.of("KXPool.loadModule",
                        () -> KXPool.loadModule(round.moduleDirectory, TestModule.noFreeFileName()));
                d.presence.loadEnds(loading, false);
                if (o.error == null || !o.error.getShortMessage().equals("Nie można pobrać wskaźnika do funkcji.")
                        || o.error.getLineNumber() != 135) {
                    if (o.error != null) Sites.unexpected("KXPool.loadModule of a module without EDIFree", o.error, "135");
                    else if (o.ok()) Host.failure("KXPool.loadModule of a module without EDIFree gave " + o.value);
                }
                Host.fault("module without EDIFree");
            }
        }
    }
}
