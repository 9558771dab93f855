package vorn.test.meta;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.extension.RegisterExtension;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.data.ObjectStatusInfo;
import vorn.admin.extimp.meta.CodeInfo;
import vorn.eservice.impexp.KartexObject;
import vorn.server.kxgraphics.KXFunctions;
import vorn.test.common.OpenedInterface;
import vorn.testkit.Layout;
import vorn.testkit.ModuleTest;
import vorn.testkit.NativeText;
import vorn.testkit.RecordView;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/**
 * Codes and identifiers are Windows-1250 text like every other field: the catalogue, the
 * stream and the map queries agree on them, and whatever the library delivers goes back to
 * the module through the cross-check as the module's own bytes, for every byte value.
 */
@ExtendWith(ModuleTest.class)
class CodePageRoundTripTest {

    @RegisterExtension
    static final OpenedInterface INTERFACE = new OpenedInterface(OpenInterface.CONNECTION);

    /**
     * The bytes 1 to 255, then every pair of a byte C0-DF and a byte 80-BF (in Windows-1250
     * many a Polish letter pair, in UTF-8 a valid character), cut into texts of at most
     * `width` bytes.
     */
    private static List<byte[]> everyByte(int width) {
        byte[] single = new byte[255];
        for (int b = 1; b <= 255; b++) single[b - 1] = (byte) b;
        byte[] pairs = new byte[32 * 64 * 2];
        for (int lead = 0xC0, k = 0; lead <= 0xDF; lead++) {
            for (int next = 0x80; next <= 0xBF; next++) {
                pairs[k++] = (byte) lead;
                pairs[k++] = (byte) next;
            }
        }
        List<byte[]> texts = new ArrayList<>();
        cut(single, width, texts);
        cut(pairs, width & ~1, texts);  // whole pairs in every text
        return texts;
    }

    private static void cut(byte[] bytes, int width, List<byte[]> into) {
        for (int first = 0; first < bytes.length; first += width)
            into.add(Arrays.copyOfRange(bytes, first, Math.min(bytes.length, first + width)));
    }

    @Test
    void aPolishCodeReadsTheSameInTheCatalogueTheStreamAndTheMap() {
        TestModule.command(8).answer(Records.codeInfoExt().text1("PÓŁNOC"));
        TestModule.command(10).answer(Records.objectStatus().code("PÓŁNOC").identifier("ŹRÓDŁO-1").status(3));
        TestModule.getObjects().answer(Records.kartexObject("PÓŁNOC", "ŹRÓDŁO-2"));

        CodeInfo[] catalogue = ImportFramework.getCodeInfos();
        KartexObjectStore filtered = ImportFramework.filterKartexObjects("T", "PÓŁNOC", false, 0);
        KartexObject streamed = new KartexObjectStore(filtered.getCount()).getNextObject();
        KartexObject[] map = KXFunctions.getObjects("", 0, new String[] {"PÓŁNOC"}, null, OpenInterface.CONNECTION);

        assertEquals("PÓŁNOC", catalogue[0].getText1());
        assertEquals("PÓŁNOC", streamed.getCode());
        assertEquals("ŹRÓDŁO-1", streamed.getIdentifier());
        assertEquals("PÓŁNOC", map[0].getCode());
        assertEquals("ŹRÓDŁO-2", map[0].getIdentifier());
        new KartexObjectStore(0).getNextObject();  // the end of the stream
    }

    @Test
    void everyByteOfACodeOrIdentifierGoesBackThroughTheCrossCheckAsItCame() {
        List<byte[]> identifiers = everyByte(Layout.IDENTIFIER_WIDTH - 1);
        List<byte[]> codes = everyByte(Layout.CODE_WIDTH - 1);
        int n = Math.max(identifiers.size(), codes.size());
        Records.ObjectStatus[] listed = new Records.ObjectStatus[n];
        Records.KartexObject[] mapped = new Records.KartexObject[n];
        for (int i = 0; i < n; i++) {
            byte[] id = identifiers.get(i % identifiers.size());
            byte[] code = codes.get(i % codes.size());
            listed[i] = Records.objectStatus().code(code).identifier(id).status(3);
            mapped[i] = Records.kartexObject().code(code).identifier(id);
        }
        TestModule.command(10).answer(listed);
        TestModule.getObjects().answer(mapped);

        List<KartexObject> delivered = new ArrayList<>();
        KartexObjectStore filtered = ImportFramework.filterKartexObjects("T", "K", false, 0);
        KartexObjectStore store = new KartexObjectStore(filtered.getCount());
        for (KartexObject o; (o = store.getNextObject()) != null; ) delivered.add(o);
        delivered.addAll(Arrays.asList(KXFunctions.getObjects("", 0, null, null, OpenInterface.CONNECTION)));
        assertEquals(2 * n, delivered.size());

        ObjectStatusInfo[] question = delivered.stream()
                .map(o -> new ObjectStatusInfo(o.getCode(), o.getIdentifier(), false))
                .toArray(ObjectStatusInfo[]::new);
        ImportFramework.crossCheck(question);
        List<RecordView> sent = TestModule.commands(7).get(0).attachedRecords();
        assertEquals(2 * n, sent.size());
        for (int k = 0; k < 2 * n; k++) {
            // The stream delivers its list last entry first; the map answer comes in order.
            int i = k < n ? n - 1 - k : k - n;
            byte[] id = identifiers.get(i % identifiers.size());
            byte[] code = codes.get(i % codes.size());
            assertEquals(NativeText.decode(id), delivered.get(k).getIdentifier(), "identifier " + k);
            assertArrayEquals(id, sent.get(k).bytesAt(Layout.STATUS_IDENTIFIER, id.length), "identifier " + k);
            assertEquals(0, sent.get(k).byteAt(Layout.STATUS_IDENTIFIER + id.length));
            assertArrayEquals(code, sent.get(k).bytesAt(Layout.STATUS_CODE, code.length), "code " + k);
            assertEquals(0, sent.get(k).byteAt(Layout.STATUS_CODE + code.length));
        }
    }
}
