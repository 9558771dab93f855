package vorn.test.builder;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.BeforeAllCallback;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.extension.ExtensionContext;
import vorn.eservice.impexp.AttrData;
import vorn.eservice.impexp.KartexObject;
import vorn.eservice.impexp.ZentoAttrData;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXFunctions;
import vorn.server.kxgraphics.KXPool;
import vorn.testkit.Answer;
import vorn.testkit.ModuleTest;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/**
 * The server's loader already holds a class of the builder's name when the library loads, so
 * defining the builder there fails (a duplicate definition): the library converts through JNI,
 * raises nothing at load, and leaves the loader's own class alone.
 */
@ExtendWith({DefineFailureTest.ImpostorFirst.class, ModuleTest.class})
class DefineFailureTest {
    /** Loads the class of the builder's name before the library is loaded. */
    static final class ImpostorFirst implements BeforeAllCallback {
        @Override
        public void beforeAll(ExtensionContext context) throws Exception {
            Class.forName(BuilderPath.BUILDER_CLASS, true, KartexObject.class.getClassLoader());
        }
    }

    @Test
    void theObjectsAreBuiltThroughJniAndTheLoadersClassStays() throws Exception {
        Class<?> found = Class.forName(BuilderPath.BUILDER_CLASS, false, KartexObject.class.getClassLoader());
        assertTrue(found.getField("IMPOSTOR").getBoolean(null), "the loader's own class is still the one it holds");
        assertEquals("jni", System.getProperty("vornimp.objectBuilder.path"));
        assertEquals("a class named vornimp.internal.ObjectBuilder that is not the library's is already in the"
                + " server's loader", System.getProperty("vornimp.objectBuilder.reason"));

        long module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        assertNotEquals(0, module);
        try {
            TestModule.connect().returns(41);
            long connection = KXConnection.connect("operator");
            TestModule.getObjects().answer(Answer.copies(
                    Records.kartexObject("K1", "ID").attributes(Records.attribute("A", "")), 2).numbered("ID-", 0));
            KartexObject[] objects = KXFunctions.getObjects("q", 0, null, null, connection);
            KartexObject[] expected = new KartexObject[2];
            for (int i = 0; i < 2; i++) {
                expected[i] = new KartexObject(false, "ID-" + i, "K1", (byte) 0,
                        new AttrData[] {new ZentoAttrData("A", "")}, null, null, null, null, null, null, null);
            }
            assertArrayEquals(expected, objects);
            // Through JNI every text is a string of its own; the builder would hand out the one
            // empty string for both.
            assertNotSame(objects[0].getAttributes()[0].getText2(), objects[1].getAttributes()[0].getText2());
            KXConnection.disconnect(connection);
        } finally {
            assertTrue(KXPool.unloadModule(module));
        }
        assertEquals(BuilderPath.BUILDER_CLASS, found.getName());
    }
}
