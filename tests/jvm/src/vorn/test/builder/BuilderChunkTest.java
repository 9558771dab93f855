package vorn.test.builder;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import vorn.eservice.impexp.AttrData;
import vorn.eservice.impexp.KartexObject;
import vorn.eservice.impexp.ZentoAttrData;
import vorn.eservice.impexp.ZentoObject;
import vorn.testkit.ModuleTest;

/**
 * The builder's reader fed chunks written here by hand, as the library hands them over (a direct
 * buffer of exactly the bytes written): a chunk it reads to its last byte builds its objects, and
 * the same chunk with one byte more raises instead of building objects from a chunk it read out
 * of step. Every way the library calls the reader: a map query's objects, one stream object of
 * each family, a stream's batch of each family.
 */
@ExtendWith(ModuleTest.class)
class BuilderChunkTest {
    /** A key of a library's copy for the batches that no copy of the library uses. */
    private static final long COPY = 0x7465737400000001L;

    /** Writes a chunk in the buffer's layout (builder/buffer_sink.h). */
    private static final class Chunk {
        private final ByteBuffer b = ByteBuffer.allocate(4096).order(ByteOrder.nativeOrder());

        Chunk bool(boolean v) {
            b.put((byte) (v ? 1 : 0));
            return this;
        }

        Chunk b(int v) {
            b.put((byte) v);
            return this;
        }

        Chunk i(int v) {
            b.putInt(v);
            return this;
        }

        /** Latin-1 text: its length, then its bytes. */
        Chunk text(String s) {
            byte[] bytes = s.getBytes(StandardCharsets.ISO_8859_1);
            b.putInt(bytes.length).put(bytes);
            return this;
        }

        Chunk emptyParts(int n) {
            for (int k = 0; k < n; k++) b.putInt(0);
            return this;
        }

        /** A map object with one attribute and no other part. */
        Chunk kartexObject(String identifier) {
            bool(true).text(identifier).text("K1").b(2);
            i(1).text("A").text("B");  // attributes
            return emptyParts(7);  // relations, documents, points, edges, hatches, symbols, texts
        }

        /** A Zento object with one attribute and no other part. */
        Chunk zentoObject(String identifier) {
            bool(false).text(identifier).text("K2");
            i(0);  // vertices
            i(1).text("A").text("B");  // attributes
            return emptyParts(3);  // descriptions, relations, documents
        }

        /** What was written, and {@code extra} zero bytes after it, as the library hands a chunk over. */
        ByteBuffer handedOver(int extra) {
            ByteBuffer direct = ByteBuffer.allocateDirect(b.position() + extra);
            direct.put(b.array(), 0, b.position());
            direct.clear();
            return direct;
        }
    }

    private static KartexObject kartexObject(String identifier) {
        return new KartexObject(true, identifier, "K1", (byte) 2, new AttrData[] {new ZentoAttrData("A", "B")}, null,
                null, null, null, null, null, null);
    }

    private static ZentoObject zentoObject(String identifier) {
        return new ZentoObject(false, identifier, "K2", null, new AttrData[] {new ZentoAttrData("A", "B")}, null, null,
                null);
    }

    private interface Entry {
        Object[] read(ByteBuffer chunk) throws Throwable;
    }

    private static Method reader(String name, Class<?>... parameters) throws ReflectiveOperationException {
        Class<?> builder = Class.forName(BuilderPath.BUILDER_CLASS, false, KartexObject.class.getClassLoader());
        Method m = builder.getDeclaredMethod(name, parameters);
        m.setAccessible(true);
        return m;
    }

    private static Object call(Method m, Object... arguments) throws Throwable {
        try {
            return m.invoke(null, arguments);
        } catch (InvocationTargetException e) {
            throw e.getCause();
        }
    }

    /** A batch of {@code count}: the objects the reader made the batch, which is then let go. */
    private static Object[] batch(Method build, ByteBuffer chunk, int count) throws Throwable {
        Method batchOf = reader("batch", long.class);
        Method drop = reader("dropBatch", long.class);
        try {
            assertEquals(count, call(build, chunk, count, COPY));
            return (Object[]) call(batchOf, COPY);
        } finally {
            call(drop, COPY);
        }
    }

    @Test
    void aChunkWithOneByteLeftOverIsRefused() throws Throwable {
        assertEquals("java", BuilderPath.inUse(), "the builder's class is defined");
        Method kartexObjects = reader("kartexObjects", ByteBuffer.class, Object[].class, int.class, int.class);
        Method kartexOne = reader("streamKartexObject", ByteBuffer.class);
        Method zentoOne = reader("streamZentoObject", ByteBuffer.class);
        Method kartexBatch = reader("streamKartexObjects", ByteBuffer.class, int.class, long.class);
        Method zentoBatch = reader("streamZentoObjects", ByteBuffer.class, int.class, long.class);
        Object[][] cases = {
            {"a map query's objects", new Chunk().kartexObject("M1").kartexObject("M2"),
                (Entry) chunk -> {
                    Object[] result = new Object[2];
                    call(kartexObjects, chunk, result, 0, 2);
                    return result;
                },
                new Object[] {kartexObject("M1"), kartexObject("M2")}},
            {"a stream's map object", new Chunk().kartexObject("S1"),
                (Entry) chunk -> new Object[] {call(kartexOne, chunk)}, new Object[] {kartexObject("S1")}},
            {"a stream's Zento object", new Chunk().zentoObject("Z1"),
                (Entry) chunk -> new Object[] {call(zentoOne, chunk)}, new Object[] {zentoObject("Z1")}},
            {"a batch of map objects", new Chunk().kartexObject("B1").kartexObject("B2"),
                (Entry) chunk -> batch(kartexBatch, chunk, 2), new Object[] {kartexObject("B1"), kartexObject("B2")}},
            {"a batch of Zento objects", new Chunk().zentoObject("C1").zentoObject("C2"),
                (Entry) chunk -> batch(zentoBatch, chunk, 2), new Object[] {zentoObject("C1"), zentoObject("C2")}},
        };
        for (Object[] c : cases) {
            String name = (String) c[0];
            Chunk chunk = (Chunk) c[1];
            Entry entry = (Entry) c[2];
            assertArrayEquals((Object[]) c[3], entry.read(chunk.handedOver(0)), name + ": read whole");
            int whole = chunk.handedOver(0).capacity();
            IllegalStateException e = assertThrows(IllegalStateException.class,
                    () -> entry.read(chunk.handedOver(1)), name + ": one byte left over");
            assertEquals("vornimp: the builder read its objects' last byte at byte " + whole + " of the "
                    + (whole + 1) + " the library wrote into a chunk", e.getMessage(), name);
        }
        assertNull(call(reader("batch", long.class), COPY), "no batch is left");
    }
}
