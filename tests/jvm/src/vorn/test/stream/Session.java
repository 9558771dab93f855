package vorn.test.stream;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.util.ArrayList;
import java.util.List;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.ObjectData;
import vorn.admin.extimp.ObjectStore;
import vorn.test.common.OpenedInterface;
import vorn.testkit.Call;
import vorn.testkit.TestModule;

/** What the stream tests share; {@link OpenedInterface} opens the interface on {@link #CONNECTION}. */
final class Session {
    /** The connection the test module gives the library. */
    static final int CONNECTION = 31;

    private Session() {}

    static void close() {
        OpenedInterface.close();
    }

    /** Starts a stream of any code in any territory. */
    static KartexObjectStore filter() {
        KartexObjectStore store = ImportFramework.filterKartexObjects("TERYT", "KOD", false, 0);
        assertNotNull(store);
        return store;
    }

    /** Reads the stream to its end as ObjectData; their identifiers. */
    static List<String> identifiers(ObjectStore store) {
        List<String> seen = new ArrayList<>();
        for (ObjectData o; (o = store.getNextObject()) != null; ) seen.add(o.getIdentifier());
        assertNull(store.getNextObject(), "after the end");
        return seen;
    }

    /** "ID<n-1>", ..., "ID0": a generated list delivered last entry first. */
    static List<String> reversed(int n) {
        List<String> ids = new ArrayList<>();
        for (int i = n - 1; i >= 0; i--) ids.add("ID" + i);
        return ids;
    }

    static void assertCount(long expected, Call.Entry entry, int command) {
        assertEquals(expected, TestModule.count(entry, command), entry + " " + command);
    }
}
