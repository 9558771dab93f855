package vorn.test.meta;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static vorn.test.common.Failures.digits;
import static vorn.test.meta.OpenInterface.commandTrace;
import static vorn.test.meta.OpenInterface.reported;

import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import vorn.admin.extimp.ImportFramework;
import vorn.eservice.extimp.NativeException;
import vorn.test.common.OpenedInterface;
import vorn.testkit.Call;
import vorn.testkit.Layout;
import vorn.testkit.ModuleTest;
import vorn.testkit.RecordView;
import vorn.testkit.TestModule;

/** Import parameters (command 2) and the three-text record of commands 9, 12 and 13. */
@ExtendWith(ModuleTest.class)
class ParametersTest {
    @RegisterExtension
    static final OpenedInterface INTERFACE = new OpenedInterface(OpenInterface.CONNECTION);

    @Test
    void allParametersGoInOneCommandEachCutTo32Bytes() {
        ImportFramework.setParams(new String[] {"ŻÓŁW=1", digits(40), null, digits(32)});

        assertEquals(List.of("vorn 2"), commandTrace(), "one command, never handed back");
        Call command = TestModule.commands(2).get(0);
        RecordView list = command.request();
        assertEquals(Layout.current().listSize, list.size());
        assertEquals(4, command.requestCount());
        assertEquals(List.of("ŻÓŁW=1", digits(32), "", digits(32)), command.parameterTexts());
        for (RecordView parameter : command.attachedRecords()) {
            assertEquals(Layout.PARAMETER_SIZE, parameter.size());
            byte[] text = parameter.bytesAt(Layout.PARAMETER_TEXT, Layout.PARAMETER_TEXT_WIDTH);
            int end = parameter.textAt(Layout.PARAMETER_TEXT, Layout.PARAMETER_TEXT_WIDTH).length();
            // Nothing but zeros after the text: no stale bytes reach the module.
            assertArrayEquals(new byte[text.length - end], Arrays.copyOfRange(text, end, text.length));
        }
        OpenInterface.assertCommandsOnConnection();
    }

    @Test
    void nullOrEmptyParameterListMakesNoCall() {
        ImportFramework.setParams(null);
        ImportFramework.setParams(new String[0]);
        assertEquals(List.of(), commandTrace());
    }

    @Test
    void rejectedParametersNameTheFirstOfTheList() {
        TestModule.command(2).fails(7, "nieznany parametr B");

        NativeException e = assertThrows(NativeException.class,
                () -> ImportFramework.setParams(new String[] {digits(33), "B"}));

        assertEquals(reported("Wywołanie EDIVorn SetParams zakończyło się błędem.",
                "Ustawienie parametru " + digits(32) + " nie powiodło się. [nieznany parametr B]", "setParams", 660),
                e.toString());
    }

    /** The three methods that send an ExportRecord, with their command. */
    interface ExportCall {
        void call(String first, String second, String third);
    }

    private static final Map<String, ExportCall> EXPORT_CALLS = Map.of(
            "setExportParam", ImportFramework::setExportParam,
            "endImport", ImportFramework::endImport,
            "deleteExport", ImportFramework::deleteExport);

    static Stream<Arguments> exportCalls() {
        return Stream.of(Arguments.of("setExportParam", 9), Arguments.of("endImport", 12),
                Arguments.of("deleteExport", 13));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("exportCalls")
    void exportRecordCarriesTheThreeTextsEachCutToItsField(String name, int command) {
        ExportCall method = EXPORT_CALLS.get(name);
        method.call(digits(127), digits(31), digits(255));
        method.call(digits(200), digits(40), digits(300));
        method.call(null, "ę", null);

        assertEquals(List.of("vorn " + command, "vorn " + command, "vorn " + command), commandTrace(),
                "never handed back");
        List<Call> calls = TestModule.commands(command);
        String[][] expected = {
                {digits(127), digits(31), digits(255)},
                {digits(127), digits(31), digits(255)},
                {"", "ę", ""}};
        for (int i = 0; i < calls.size(); i++) {
            RecordView record = calls.get(i).request();
            assertEquals(Layout.EXPORT_SIZE, record.size());
            assertEquals(Layout.EXPORT_SIZE, record.length());
            assertArrayEquals(expected[i], calls.get(i).exportTexts(), "call " + i);
        }
        RecordView full = calls.get(1).request();
        assertEquals(0, full.byteAt(Layout.EXPORT_TEXT2 - 1), "the first text ends inside its field");
        assertEquals(0, full.byteAt(Layout.EXPORT_TEXT3 - 1), "the second text ends inside its field");
        assertEquals(0, full.byteAt(Layout.EXPORT_SIZE - 1), "the third text ends inside its field");
        OpenInterface.assertCommandsOnConnection();
    }

    static Stream<Arguments> exportResults() {
        String export = "Ustawienie parametrów exportu zakończyło się błędem";
        String end = "Błąd kończenia importu";
        String delete = "Bład podczas usuwania informacji o zasobie";
        return Stream.of(
                Arguments.of("setExportParam", 9, -1, reported(export,
                        "Ustawienie parametrów exportu dla zwraca błąd -> [odmowa]", "setExportParam", 688)),
                Arguments.of("setExportParam", 9, 3, reported(export,
                        "Ustawienie parametrów exportu dla zwraca błąd -> [odmowa]", "setExportParam", 688)),
                Arguments.of("endImport", 12, -2, reported(end,
                        "Podczas kończenia importu w KARTEX Mapa wystapił błąd -> [odmowa]", "endImport", 741)),
                Arguments.of("endImport", 12, 1, reported(end,
                        "Podczas kończenia importu w KARTEX Mapa wystapił błąd -> [odmowa]", "endImport", 741)),
                Arguments.of("deleteExport", 13, 1, reported(delete,
                        "Podczas usuwania informacji o zasobie w systemie KARTEX Mapa wystąpił błąd -> [odmowa]",
                        "deleteExport", 768)),
                Arguments.of("deleteExport", 13, -1, reported(delete,
                        "Podczas usuwania informacji o zasobie w systemie KARTEX Mapa wystąpił błąd -> [odmowa]",
                        "deleteExport", 768)),
                Arguments.of("deleteExport", 13, 3, null),
                Arguments.of("deleteExport", 13, -2, null),
                Arguments.of("deleteExport", 13, 0, null),
                Arguments.of("endImport", 12, 0, null),
                Arguments.of("setExportParam", 9, 0, null));
    }

    @ParameterizedTest(name = "{0} answered {2}")
    @MethodSource("exportResults")
    void exportCommandResults(String name, int command, int result, String expected) {
        TestModule.command(command).fails(result, "odmowa");
        ExportCall method = EXPORT_CALLS.get(name);

        if (expected == null) {
            assertDoesNotThrow(() -> method.call("a", "b", "c"));
        } else {
            NativeException e = assertThrows(NativeException.class, () -> method.call("a", "b", "c"));
            assertEquals(expected, e.toString());
        }
        assertEquals(List.of("vorn " + command), commandTrace());
        assertEquals(expected == null ? 0 : 1, TestModule.calls(Call.Entry.GET_LAST_ERROR).size());
    }
}
