package vorn.test.builder;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import mox.graph.PointExt2D;
import vorn.common.impexp.kxv.Edge;
import vorn.common.impexp.kxv.Hatch;
import vorn.common.impexp.kxv.Symbol;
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
 * default the builder's; {@code .expectedChosenBy}, default who the switch says;
 * {@code .expectedReason}, a part of the published reason): the switch, classes the builder cannot
 * construct, server classes as a server has them (fixtures). On either path the objects come out
 * as plain Java makes them, compared field by field ({@link Dump}), never by the classes' equality.
 */
@ExtendWith(ModuleTest.class)
class BuilderPathTest {
    private static Records.KartexObject record(String identifier) {
        return Records.kartexObject("K1", identifier).status(2)
                .attributes(Records.attribute("A", "wartość"))
                .relations(Records.relation("R", "middle", "ID-9"))
                .documents(Records.document().text1("D").text5("Łódź"))
                .points(Records.point(2, 1, 0, 7))
                .edges(Records.edge().text1("E").number2(-7).number3(9).number5(3).value6(0.5).flag8(1)
                        .points(Records.point(-0.0, 4, 0, 1)))
                .hatches(Records.hatch().text1("H").value5(-0.0))
                .symbols(Records.symbol().text1("S").text4("s4").number2(2).number3(-3).value5(1).value6(2)
                        .value7(0.25).value8(-4).value9(8))
                .texts(Records.text().displayed("Nazwa").anchor(5, 6).padding(3));
    }

    private static KartexObject expected(String identifier) {
        return new KartexObject(true, identifier, "K1", (byte) 2,
                new ZentoAttrData[] {new ZentoAttrData("A", "wartość")}, new RelData[] {new RelData("R", "ID-9")},
                new Document[] {new Document("D", "", "", "", "Łódź")},
                new PointExt2D[] {new PointExt2D(1, 2, (byte) 7)},
                new Edge[] {new Edge("E", -7, 9, "", 3, 0.5, 0, true,
                        new PointExt2D[] {new PointExt2D(4, -0.0, (byte) 1)})},
                new Hatch[] {new Hatch("H", 0, 0, "", -0.0, 0, 0, null)},
                new Symbol[] {symbol("S", 2, -3, "s4", 1, 2, 0.25, -4, 8)},
                new Text[] {new Text.Linear.Padded("", 0, 0, "", "Nazwa", 0, 0, 6, 5, 0, 3)});
    }

    /** Through reflection: a fixture's symbol has a constructor this class may not call. */
    private static Symbol symbol(String text1, int number2, int number3, String text4, double value5,
            double value6, double value7, double value8, double value9) {
        try {
            java.lang.reflect.Constructor<Symbol> c = Symbol.class.getDeclaredConstructor(String.class, int.class,
                    int.class, String.class, double.class, double.class, double.class, double.class, double.class);
            c.setAccessible(true);
            return c.newInstance(text1, number2, number3, text4, value5, value6, value7, value8, value9);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(e);
        }
    }

    private static void assertSameGraph(Object expected, Object actual) {
        assertEquals(Dump.of(expected), Dump.of(actual));
    }

    @Test
    void theLibraryConvertsOnTheExpectedPath() {
        String path = System.getProperty("vornimp.test.expectedPath", "java");
        assertEquals(path, BuilderPath.inUse(), "the builder's class is defined exactly when it is used");
        assertEquals(path, System.getProperty("vornimp.objectBuilder.path"));
        String switchValue = System.getProperty("vornimp.objectBuilder");
        boolean switched = path.equals(switchValue);
        assertEquals(System.getProperty("vornimp.test.expectedChosenBy", switched ? "property" : "check"),
                System.getProperty("vornimp.objectBuilder.chosenBy"));
        String reason = System.getProperty("vornimp.objectBuilder.reason");
        assertNotNull(reason);
        assertTrue(reason.contains(System.getProperty("vornimp.test.expectedReason", "")), reason);
        assertFalse(reason.contains("\n"), reason);

        long module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        assertNotEquals(0, module);
        try {
            TestModule.connect().returns(41);
            long connection = KXConnection.connect("operator");
            TestModule.getObjects().answer(Answer.copies(record("ID"), 3).numbered("ID-", 0));
            KartexObject[] objects = KXFunctions.getObjects("q", 0, null, null, connection);
            assertSameGraph(new KartexObject[] {expected("ID-0"), expected("ID-1"), expected("ID-2")}, objects);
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
            assertSameGraph(expected("S-0"), reader.getNextObject());
            assertNull(reader.getNextObject());
        } finally {
            ImportFramework.closeInterface();
        }
    }
}
