package vorn.test.regression;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.data.ObjectStatusInfo;
import vorn.test.common.OpenedInterface;
import vorn.testkit.ModuleTest;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/**
 * Codes and identifiers of cross-check and deletion answers are decoded through the code page,
 * also when their bytes happen to be valid UTF-8: "PÓŁNOC" in Windows-1250 is 50 D3 A3 4E 4F 43,
 * and D3 A3 reads as one UTF-8 character.
 */
@ExtendWith(ModuleTest.class)
class StatusCodePageTest {
    @RegisterExtension
    static final OpenedInterface INTERFACE = new OpenedInterface(3);

    private static final String NORTH = "PÓŁNOC";
    private static final String IDENTIFIER = "ĘŁ-PÓŁNOC/7";

    @ParameterizedTest
    @ValueSource(strings = {"crossCheck", "getDeleteObjects"})
    void codesAndIdentifiersThatLookLikeUtf8(String method) {
        for (String text : new String[] {NORTH, IDENTIFIER}) {
            String asUtf8 = new String(text.getBytes(Charset.forName("windows-1250")), StandardCharsets.UTF_8);
            assertNotEquals(text, asUtf8);
            assertEquals(-1, asUtf8.indexOf('\uFFFD'), "the bytes of " + text + " are valid UTF-8");
        }
        ObjectStatusInfo[] answer;
        if (method.equals("crossCheck")) {
            TestModule.command(7).answer(Records.objectStatus(NORTH, IDENTIFIER, 1));
            answer = ImportFramework.crossCheck(new ObjectStatusInfo[] {new ObjectStatusInfo(NORTH, IDENTIFIER, false)});
        } else {
            TestModule.command(11).answer(Records.objectStatus(NORTH, IDENTIFIER, 1));
            answer = ImportFramework.getDeleteObjects("T");
        }
        assertEquals(1, answer.length);
        assertEquals(NORTH, answer[0].getCode());
        assertEquals(IDENTIFIER, answer[0].getIdentifier());
    }
}
