package vorn.test.meta;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static vorn.test.common.Failures.digits;
import static vorn.test.meta.OpenInterface.commandTrace;
import static vorn.test.meta.OpenInterface.reported;

import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.extension.RegisterExtension;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.data.ObjectStatusInfo;
import vorn.eservice.extimp.NativeException;
import vorn.test.common.OpenedInterface;
import vorn.testkit.Answer;
import vorn.testkit.Call;
import vorn.testkit.Layout;
import vorn.testkit.ModuleTest;
import vorn.testkit.RecordView;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/** Cross-check (command 7) and the objects to delete (command 11). */
@ExtendWith(ModuleTest.class)
class StatusTest {
    @RegisterExtension
    static final OpenedInterface INTERFACE = new OpenedInterface(OpenInterface.CONNECTION);

    @Test
    void crossCheckSendsEveryObjectAndReturnsTheAnswerInTheModulesOrder() {
        // The answer need not match the question: three records for four objects.
        TestModule.command(7).answer(
                Records.objectStatus("K2", "ID-b", 1),
                Records.objectStatus("K1", "ID-a", 0),
                Records.objectStatus("Kóła", "ID-ż", 2).guard());

        ObjectStatusInfo[] answer = ImportFramework.crossCheck(new ObjectStatusInfo[] {
                new ObjectStatusInfo("K1", "ID-a", false),
                new ObjectStatusInfo(digits(32), digits(60), true),
                null,
                new ObjectStatusInfo(null, "ID-n", false)});

        assertArrayEquals(new ObjectStatusInfo[] {
                new ObjectStatusInfo("K2", "ID-b", false),
                new ObjectStatusInfo("K1", "ID-a", true),
                new ObjectStatusInfo("Kóła", "ID-ż", true)}, answer);

        assertEquals(List.of("vorn 7"), commandTrace(), "the answer of command 7 is never handed back");
        Call command = TestModule.commands(7).get(0);
        assertEquals(Layout.current().queryStatusSize, command.request().size());
        assertEquals(4, command.requestCount());
        assertEquals(0, command.request().pointerAt(Layout.current().queryStatusResults));
        assertEquals(0, command.request().intAt(Layout.current().queryStatusResultCount));
        List<RecordView> sent = command.attachedRecords();
        String[][] expected = {{"K1", "ID-a"}, {digits(31), digits(47)}, {"", ""}, {"", "ID-n"}};
        for (int i = 0; i < 4; i++) {
            RecordView r = sent.get(i);
            assertEquals(Layout.STATUS_SIZE, r.size());
            assertEquals(expected[i][0], r.textAt(Layout.STATUS_CODE, Layout.CODE_WIDTH), "code " + i);
            assertEquals(expected[i][1], r.textAt(Layout.STATUS_IDENTIFIER, Layout.IDENTIFIER_WIDTH), "id " + i);
        }
        assertEquals(0, sent.get(1).byteAt(Layout.STATUS_CODE + 31));
        assertEquals(0, sent.get(1).byteAt(Layout.STATUS_IDENTIFIER + 47));
        OpenInterface.assertCommandsOnConnection();
    }

    @Test
    void crossCheckOfNothingMakesNoCall() {
        assertNull(ImportFramework.crossCheck(null));
        assertNull(ImportFramework.crossCheck(new ObjectStatusInfo[0]));
        assertEquals(List.of(), commandTrace());
    }

    @Test
    void crossCheckWithAnEmptyAnswerGivesNull() {
        TestModule.command(7).answer(Answer.list());
        assertNull(ImportFramework.crossCheck(new ObjectStatusInfo[] {new ObjectStatusInfo("K", "I", true)}));
        assertEquals(List.of("vorn 7"), commandTrace());
    }

    @Test
    void failedCrossCheckIsReportedAndReturnsNothing() {
        TestModule.command(7).fails(-1, "baza niedostępna").answer(Records.objectStatus("K", "I", 0));

        NativeException e = assertThrows(NativeException.class,
                () -> ImportFramework.crossCheck(new ObjectStatusInfo[] {new ObjectStatusInfo("K", "I", true)}));

        assertEquals(reported("Wywołanie EDIVorn GetObjectStatus zakończyło się błędem.",
                "Kontrola krzyżowa pomiędzy obiektami Vorn oraz KXV Mapa zwraca błąd -> [baza niedostępna]",
                "crossCheck", 617), e.toString());
        assertEquals(List.of("vorn 7"), commandTrace());
    }

    @Test
    void deletionsArriveAsObjectsAndTheRecordGoesBack() {
        TestModule.command(11).answer(Records.objectStatus("K1", "ID1", 1), Records.objectStatus()
                .code(digits(31)).identifier(digits(48).getBytes()).status(7).guard());

        ObjectStatusInfo[] answer = ImportFramework.getDeleteObjects("T1");

        assertArrayEquals(new ObjectStatusInfo[] {
                new ObjectStatusInfo("K1", "ID1", false),
                new ObjectStatusInfo(digits(31), digits(48), true)}, answer);
        assertEquals(List.of("vorn 11", "free 11"), commandTrace());
        Call command = TestModule.commands(11).get(0);
        RecordView request = command.request();
        assertEquals(Layout.current().deletionSize, request.size());
        assertEquals(0, request.pointerAt(Layout.current().deletionResults));
        assertEquals(0, request.intAt(Layout.current().deletionResultCount));
        byte[] selector = request.bytesAt(Layout.current().deletionSelector, Layout.SELECTOR_WIDTH);
        assertArrayEquals(new byte[] {'T', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, selector);
        assertEquals(command.address(), TestModule.releases(11).get(0).address());
        OpenInterface.assertCommandsOnConnection();
    }

    @Test
    void deletionSelectorIsCutTo15BytesAndANullOneIsEmpty() {
        ImportFramework.getDeleteObjects(digits(20));
        ImportFramework.getDeleteObjects(null);

        List<Call> commands = TestModule.commands(11);
        assertEquals(digits(15), commands.get(0).deletionSelector());
        assertEquals(0, commands.get(0).request().byteAt(Layout.current().deletionSelector + 15));
        assertEquals("", commands.get(1).deletionSelector());
        assertEquals(List.of("vorn 11", "free 11", "vorn 11", "free 11"), commandTrace());
    }

    @Test
    void emptyDeletionAnswerGivesNull() {
        TestModule.command(11).answer(Answer.list());
        assertNull(ImportFramework.getDeleteObjects("T1"));
        assertEquals(List.of("vorn 11", "free 11"), commandTrace());
    }

    @Test
    void failedDeletionQueryIsReportedNotTakenForNothingToDelete() {
        TestModule.command(11).fails(-3, "brak uprawnień");

        NativeException e = assertThrows(NativeException.class, () -> ImportFramework.getDeleteObjects("T1"));

        assertEquals(reported("Pobranie obiektów do usunięcia zakończyło się błędem",
                "Błąd podczas pobierania obiektów do usuniecia -> [brak uprawnień]", "getDeleteObjects", 720),
                e.toString());
        assertEquals(List.of("vorn 11", "free 11"), commandTrace(), "the record goes back all the same");
        assertEquals(Arrays.asList(OpenInterface.CONNECTION),
                TestModule.calls(Call.Entry.GET_LAST_ERROR).stream().map(Call::connection).toList());
    }
}
