package vorn.test.builder;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import vorn.common.impexp.kxv.Hatch;
import vorn.common.impexp.kxv.Text;
import vorn.eservice.impexp.AttrData;
import vorn.eservice.impexp.Document;
import vorn.eservice.impexp.KartexObject;
import vorn.eservice.impexp.RelData;
import vorn.eservice.impexp.ZentoAttrData;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXFunctions;
import vorn.server.kxgraphics.KXPool;
import vorn.testkit.Answer;
import vorn.testkit.ModuleTest;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/**
 * The path the library chose at load, in a JVM set up for it ({@code vornimp.test.expectedPath},
 * default the builder's): the switch, classes the builder cannot construct, classes whose
 * equality cannot judge the self-check. On either path the objects come out right.
 */
@ExtendWith(ModuleTest.class)
class BuilderPathTest {
    private static Records.KartexObject record(String identifier) {
        return Records.kartexObject("K1", identifier).status(2)
                .attributes(Records.attribute("A", "wartość"))
                .relations(Records.relation("R", "middle", "ID-9"))
                .documents(Records.document().text1("D").text5("Łódź"))
                .hatches(Records.hatch().text1("H").value5(-0.0))
                .texts(Records.text().displayed("Nazwa").anchor(5, 6).padding(3));
    }

    private static KartexObject expected(String identifier) {
        return new KartexObject(true, identifier, "K1", (byte) 2,
                new AttrData[] {new ZentoAttrData("A", "wartość")}, new RelData[] {new RelData("R", "ID-9")},
                new Document[] {new Document("D", "", "", "", "Łódź")}, null, null,
                new Hatch[] {new Hatch("H", 0, 0, "", -0.0, 0, 0, null)}, null,
                new Text[] {new Text.Linear.Padded("", 0, 0, "", "Nazwa", 0, 0, 6, 5, 0, 3)});
    }

    @Test
    void theLibraryConvertsOnTheExpectedPath() {
        assertEquals(System.getProperty("vornimp.test.expectedPath", "java"), BuilderPath.inUse());

        long module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        assertNotEquals(0, module);
        try {
            TestModule.connect().returns(41);
            long connection = KXConnection.connect("operator");
            TestModule.getObjects().answer(Answer.copies(record("ID"), 3).numbered("ID-", 0));
            KartexObject[] objects = KXFunctions.getObjects("q", 0, null, null, connection);
            assertArrayEquals(new KartexObject[] {expected("ID-0"), expected("ID-1"), expected("ID-2")}, objects);
            assertEquals(KartexObject[].class, objects.getClass());
            assertEquals(ZentoAttrData[].class, objects[0].getAttributes().getClass());
            KXConnection.disconnect(connection);
        } finally {
            assertTrue(KXPool.unloadModule(module));
        }

        TestModule.connect().returns(42);
        assertTrue(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"));
        try {
            TestModule.command(10).answer(Answer.statusList(1, "K1", "S-", 1));
            TestModule.command(6).answer(record("S-0"));
            KartexObjectStore store = ImportFramework.filterKartexObjects("T", "K1", false, 0);
            assertNotNull(store);
            KartexObjectStore reader = new KartexObjectStore(store.getCount());
            assertEquals(expected("S-0"), reader.getNextObject());
            assertNull(reader.getNextObject());
        } finally {
            ImportFramework.closeInterface();
        }
    }
}
