package vorn.test.stream;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.extension.RegisterExtension;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.ObjectData;
import vorn.admin.extimp.ObjectStore;
import vorn.test.common.OpenedInterface;
import vorn.testkit.Answer;
import vorn.testkit.Call;
import vorn.testkit.ModuleTest;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/** A long stream: every object arrives once, in order, and every answer goes back. */
@ExtendWith(ModuleTest.class)
class LongStreamTest {
    private static final int OBJECTS = 300_000;

    @RegisterExtension
    static final OpenedInterface INTERFACE = new OpenedInterface(Session.CONNECTION);

    @Test
    void aLongStreamDeliversEveryObjectOnceAndHandsEverythingBack() {
        TestModule.callLogLimit(0);
        TestModule.command(10).answer(Answer.statusList(OBJECTS, "K", "ID", 1));
        TestModule.command(6).answer(Records.kartexObject()
                .attributes(Records.attribute("NAZWA", "Wisła"))
                .edges(Records.edge().points(Records.point(1, 2, 3, 4))));
        KartexObjectStore filtered = Session.filter();
        assertEquals(OBJECTS, filtered.getCount());
        ObjectStore store = new ObjectStore(filtered.getCount());

        int expected = OBJECTS - 1;
        for (ObjectData o; (o = store.getNextObject()) != null; expected--) {
            assertEquals("ID" + expected, o.getIdentifier());
            if (expected % 1000 == 0) assertEquals(1, o.getEdges()[0].getPoints().length);
        }
        assertEquals(-1, expected);
        assertNull(store.getNextObject());
        assertEquals(OBJECTS, TestModule.count(Call.Entry.VORN, 6));
        assertEquals(OBJECTS, TestModule.count(Call.Entry.FREE_COOKIE, 6));
    }
}
