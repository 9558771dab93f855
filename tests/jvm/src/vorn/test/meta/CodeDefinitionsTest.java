package vorn.test.meta;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static vorn.test.common.Failures.digits;
import static vorn.test.meta.OpenInterface.commandTrace;
import static vorn.test.meta.OpenInterface.reported;

import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.extension.RegisterExtension;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.meta.AttributeDefinition;
import vorn.admin.extimp.meta.CodeConfiguration;
import vorn.admin.extimp.meta.CodeDefinition;
import vorn.admin.extimp.meta.RelationDefinition;
import vorn.eservice.extimp.NativeException;
import vorn.test.common.OpenedInterface;
import vorn.testkit.Call;
import vorn.testkit.Layout;
import vorn.testkit.ModuleTest;
import vorn.testkit.RecordView;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/** Code definitions: one command 4 per code, nested arrays, and failures that do not end the call. */
@ExtendWith(ModuleTest.class)
class CodeDefinitionsTest {
    private static final long QUIET_NAN_WITH_PAYLOAD = 0x7FF8_0000_DEAD_BEEFL;

    @RegisterExtension
    static final OpenedInterface INTERFACE = new OpenedInterface(OpenInterface.CONNECTION);

    @Test
    void definitionsArriveInCodeOrderWithTheirNestedArrays() {
        TestModule.definition("A").answer(Records.codeDefinition()
                .attributes(
                        Records.attributeDefinition().text1("a1").text2(digits(63)).number3(3).text4("ą4")
                                .number5(5).text6(digits(15)).flag7(1).number8(7),
                        Records.attributeDefinition().text1(digits(31)).text2("").number3(-3).text4(digits(31))
                                .number5(-5).text6("ź").flag7(0).number8(0x80FF_0102).guard())
                .relations(Records.relationDefinition("r1", digits(63)).guard())
                .configurations(
                        Records.codeConfiguration().text1("c1").number2(2).number3(3).text4("c4").value5(-0.0)
                                .flag6(1),
                        Records.codeConfiguration().text1("c2").number2(-2).number3(-3).text4(digits(31))
                                .value5(Double.longBitsToDouble(QUIET_NAN_WITH_PAYLOAD)).flag6(0),
                        Records.codeConfiguration().text1("c3").value5(Double.MIN_VALUE).flag6(2).guard()));
        // B has nothing; C has a valid pointer with count 0, a null pointer with a count, and a count 0.
        TestModule.definition("C").answer(Records.codeDefinition()
                .attributes(List.of()).relationsNull(3).configurationCount(0));

        CodeDefinition[] definitions = ImportFramework.getCodesDef(new String[] {"A", "B", "C"});

        assertArrayEquals(new CodeDefinition[] {
                new CodeDefinition("A",
                        new AttributeDefinition[] {
                                new AttributeDefinition("a1", digits(63), 3, "ą4", 5, digits(15), true, 7),
                                new AttributeDefinition(digits(31), "", -3, digits(31), -5, "ź", false,
                                        0x80FF_0102)},
                        new RelationDefinition[] {new RelationDefinition("r1", digits(63))},
                        new CodeConfiguration[] {
                                new CodeConfiguration("c1", 2, 3, "c4", -0.0, true),
                                new CodeConfiguration("c2", -2, -3, digits(31), Double.NaN, false),
                                new CodeConfiguration("c3", 0, 0, "", Double.MIN_VALUE, true)}),
                new CodeDefinition("B", null, null, null),
                new CodeDefinition("C", null, null, null)}, definitions);
        assertEquals(QUIET_NAN_WITH_PAYLOAD,
                Double.doubleToRawLongBits(definitions[0].getConfigurations()[1].getValue5()),
                "the double arrives bit for bit");

        assertEquals(List.of("vorn 4", "vorn 4", "vorn 4", "free 4", "free 4", "free 4"), commandTrace());
        List<Call> commands = TestModule.commands(4);
        List<Call> releases = TestModule.releases(4);
        for (int i = 0; i < 3; i++) {
            RecordView request = commands.get(i).request();
            assertEquals(Layout.current().definitionSize, request.size());
            assertEquals(new String[] {"A", "B", "C"}[i], commands.get(i).definitionCode());
            assertEquals(commands.get(i).address(), releases.get(i).address(), "record " + i + " handed back");
        }
        OpenInterface.assertCommandsOnConnection();
    }

    @Test
    void nullOrEmptyCodesMakeNoCallAndANullCodeIsSentEmpty() {
        assertNull(ImportFramework.getCodesDef(null));
        assertNull(ImportFramework.getCodesDef(new String[0]));
        assertEquals(List.of(), commandTrace());

        CodeDefinition[] definitions = ImportFramework.getCodesDef(new String[] {null, "K"});

        assertArrayEquals(new CodeDefinition[] {
                new CodeDefinition("", null, null, null), new CodeDefinition("K", null, null, null)}, definitions);
        assertEquals("", TestModule.commands(4).get(0).definitionCode());
    }

    @Test
    void everyCodeIsRequestedAndHandedBackWhenSeveralFail() {
        String cut = digits(31);
        TestModule.definition("A").answer(Records.codeDefinition().relations(Records.relationDefinition("r", "s")));
        TestModule.definition(cut).fails(-1, "zły kod");
        TestModule.definition("C").answer(Records.codeDefinition().attributes(Records.attributeDefinition()));
        // D fails without an error text, and hangs an array all the same: it must come back too.
        TestModule.definition("D").fails(5, null).answer(Records.codeDefinition()
                .configurations(Records.codeConfiguration()));

        NativeException last = assertThrows(NativeException.class,
                () -> ImportFramework.getCodesDef(new String[] {"A", digits(40), "C", "D"}));

        assertEquals(reported("Wywołanie EDIVorn GetCodes zakończyło się błędem.",
                "Nie można pobrać danych dla kodu D. []", "getCodesDef", 548), last.toString());
        Throwable[] earlier = last.getSuppressed();
        assertEquals(1, earlier.length);
        assertEquals(reported("Wywołanie EDIVorn GetCodes zakończyło się błędem.",
                "Nie można pobrać danych dla kodu " + cut + ". [zły kod]", "getCodesDef", 548),
                earlier[0].toString());
        assertEquals(0, earlier[0].getSuppressed().length);

        assertEquals(List.of("vorn 4", "vorn 4", "vorn 4", "vorn 4", "free 4", "free 4", "free 4", "free 4"),
                commandTrace());
        RecordView longCode = TestModule.commands(4).get(1).request();
        assertEquals(cut, longCode.textAt(4, 32));
        assertEquals(0, longCode.byteAt(4 + 31), "the code is cut to 31 bytes and a terminator");
        for (Call c : TestModule.calls(Call.Entry.GET_LAST_ERROR)) {
            assertEquals(OpenInterface.CONNECTION, c.connection());
            assertTrue(c.textPresetNull(), "the error text pointer is set to none first");
        }
        assertEquals(2, TestModule.calls(Call.Entry.GET_LAST_ERROR).size());
    }
}
