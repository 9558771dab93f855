package vorn.test.stream;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static vorn.test.common.Failures.digits;
import static vorn.test.common.Failures.reported;
import static vorn.test.common.StreamTrace.callerTrace;
import static vorn.test.stream.Session.assertCount;

import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.extension.RegisterExtension;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.ObjectStore;
import vorn.eservice.extimp.NativeException;
import vorn.test.common.OpenedInterface;
import vorn.testkit.Answer;
import vorn.testkit.Call;
import vorn.testkit.Layout;
import vorn.testkit.ModuleTest;
import vorn.testkit.TestModule;

/** ImportFramework.filterKartexObjects: the request of command 10, its answer and its refusal. */
@ExtendWith(ModuleTest.class)
class FilterTest {
    @RegisterExtension
    static final OpenedInterface INTERFACE = new OpenedInterface(Session.CONNECTION);

    @Test
    void theRequestCarriesCutTextsFlagAndParameterAndTheStoreCarriesTheCount() {
        Object[][] cases = {
            // territory, code, flag, parameter, territory sent, code sent
            {"1465011", "DROGA", true, 7, "1465011", "DROGA"},
            {digits(20), digits(40), false, -123456, digits(15), digits(31)},
            {null, null, true, 0, "", ""},
            {"Łódź", "Żółw_ęą", false, Integer.MAX_VALUE, "Łódź", "Żółw_ęą"},
        };
        for (Object[] c : cases) {
            TestModule.command(10).answer(Answer.statusList(3, "K", "ID", 2));
            KartexObjectStore store = ImportFramework.filterKartexObjects(
                    (String) c[0], (String) c[1], (Boolean) c[2], (Integer) c[3]);
            assertEquals(3, store.getCount());

            List<Call> filters = TestModule.commands(10);
            Call request = filters.get(filters.size() - 1);
            assertEquals(Session.CONNECTION, request.connection());
            assertEquals(0, request.reserved());
            assertEquals(Layout.current().filterSize, request.request().size());
            assertEquals(c[4], request.filterTerritory());
            assertEquals(c[5], request.filterCode());
            assertEquals((Boolean) c[2] ? 1 : 0, request.filterFlag());
            assertEquals(c[3], request.filterParameter());

            assertEquals(Session.reversed(3), Session.identifiers(new ObjectStore(store.getCount())));
        }
        assertCount(4, Call.Entry.FREE_COOKIE, 10);
    }

    @Test
    void aRefusedFilterQuotesTheFullTextsAndLeavesNoStream() {
        String territory = digits(20);
        String code = "Ż" + digits(39);
        String[][] cases = {{"brak uprawnień"}, {null}};
        for (String[] c : cases) {
            TestModule.command(10).fails(3, c[0]);
            NativeException e = assertThrows(NativeException.class,
                    () -> ImportFramework.filterKartexObjects(territory, code, true, 1));
            String detail = "Pobieranie obiektów o kodzie " + code + " dla terytu " + territory
                    + " generuje błąd [3]:\n" + (c[0] == null ? "" : c[0]);
            assertEquals(reported("Pobieranie obiektów zakończyło się błędem.", detail,
                    "Java_vorn_admin_extimp_ImportFramework_filterKartexObjects", 844), e.toString());
            assertNull(new KartexObjectStore(0).getNextObject(), "no stream after a refusal");
            TestModule.assertBalanced();
        }
        assertCount(0, Call.Entry.VORN, 6);
    }

    @Test
    void minusFourStartsTheStream() {
        TestModule.command(10).result(-4).answer(Answer.statusList(2, "K", "ID", 1));
        KartexObjectStore store = Session.filter();
        assertEquals(2, store.getCount());
        assertEquals(Session.reversed(2), Session.identifiers(new ObjectStore(store.getCount())));
        assertEquals(List.of("vorn 10", "free 6", "free 6", "free 10"), callerTrace());
    }

    @Test
    void aFilterThatMatchesNothingGivesAnEmptyStream() {
        for (Answer empty : new Answer[] {Answer.empty(), Answer.list(), Answer.nullList(4)}) {
            TestModule.command(10).answer(empty);
            KartexObjectStore store = Session.filter();
            assertNull(store.getNextObject());
            assertNull(store.getNextObject());
        }
        assertCount(0, Call.Entry.VORN, 6);
        assertCount(3, Call.Entry.FREE_COOKIE, 10);
    }

    @Test
    void withoutAModuleNothingHappens() {
        Session.close();
        assertNull(ImportFramework.filterKartexObjects("T", "K", false, 0));
        assertNull(new KartexObjectStore(0).getNextObject());
        assertEquals(0, TestModule.count(Call.Entry.VORN));
    }
}
