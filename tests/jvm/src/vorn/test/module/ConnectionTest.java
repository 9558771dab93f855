package vorn.test.module;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static vorn.test.common.Failures.reported;
import static vorn.test.common.Failures.thrownBy;

import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import vorn.admin.extimp.ImportFramework;
import vorn.eservice.extimp.NativeException;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXPool;
import vorn.testkit.Call;
import vorn.testkit.ModuleTest;
import vorn.testkit.TestModule;

/** Connecting through the KXConnection methods, with the caller keeping the handle. */
@ExtendWith(ModuleTest.class)
class ConnectionTest {
    private static final String CONNECT = "Java_vorn_server_kxgraphics_KXConnection_connect";
    private static final String DISCONNECT = "Java_vorn_server_kxgraphics_KXConnection_disconnect";
    private static final String LOGIN = "operator/sekret@baza";

    private long module;

    @BeforeEach
    void load() {
        module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        assertNotEquals(0, module);
    }

    @AfterEach
    void unload() {
        assertTrue(KXPool.unloadModule(module));
    }

    @Test
    void connectHandsTheLoginOverAndReturnsTheHandleSignExtended() {
        TestModule.expectLogin(LOGIN);
        TestModule.connect().returns(-5);
        assertEquals(-5L, KXConnection.connect(LOGIN));
        Call call = TestModule.calls(Call.Entry.CONNECT).get(0);
        assertTrue(call.loginMatched());
        assertTrue(call.textPresetNull(), "the error-text pointer is set to none before the call");
    }

    @Test
    void aRefusedLoginCarriesTheModulesTextWhichGoesBack() {
        TestModule.connect().fails("brak użytkownika");
        NativeException e = assertThrows(NativeException.class, () -> KXConnection.connect(LOGIN));
        assertEquals(reported("Nieprawidłowy login do bazy KX.",
                              "Sprawdź ustawienia aliasu ODBC. Czy serwer jest dostępny? Sprawdź nazwy i hasła "
                                     + "użytkownika bazy danych oraz operatora KX. [brak użytkownika]",
                              CONNECT, 190),
                e.toString());
        assertFalse(e.toString().contains(LOGIN), "the login never appears in a message");
        assertEquals(1, TestModule.count(Call.Entry.FREE));
    }

    @Test
    void aRefusedLoginWithoutTextHasNoDetail() {
        TestModule.connect().fails(null);
        assertEquals(reported("Nieprawidłowy login do bazy KX.", null, CONNECT, 190),
                thrownBy(() -> KXConnection.connect(LOGIN)));
        assertEquals(0, TestModule.count(Call.Entry.FREE));
    }

    @Test
    void aNullLoginIsSentAsTheEmptyText() {
        TestModule.expectLogin("");
        assertEquals(1L, KXConnection.connect(null));
        assertTrue(TestModule.calls(Call.Entry.CONNECT).get(0).loginMatched());
    }

    @Test
    void disconnectOfZeroCallsNothing() {
        KXConnection.disconnect(0);
        assertEquals(0, TestModule.calls().size());
    }

    @Test
    void disconnectPassesTheLowHalfOfTheHandle() {
        KXConnection.disconnect(-5L);
        assertEquals(-5, TestModule.calls(Call.Entry.DISCONNECT).get(0).connection());
        KXConnection.disconnect(0x1_0000_0007L);
        assertEquals(7, TestModule.calls(Call.Entry.DISCONNECT).get(1).connection());
    }

    @Test
    void aDisconnectErrorIsReportedAndItsTextGoesBack() {
        TestModule.disconnect().fails("połączenie zerwane");
        assertEquals(reported("Wywołanie EDIDisconnect zakończyło się błędem.",
                              "EDIDisconnect spowodował błąd połączenie zerwane.", DISCONNECT, 216),
                thrownBy(() -> KXConnection.disconnect(3)));
        assertEquals(1, TestModule.count(Call.Entry.FREE));
    }

    @Test
    void withoutAModuleNothingIsCalledAndNothingRaised() {
        assertTrue(KXPool.unloadModule(module));
        assertEquals(0, KXConnection.connect(LOGIN));
        KXConnection.disconnect(3);
        assertEquals(0, TestModule.calls().size());
        module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
    }

    @Test
    void theVersionIsFixed() {
        assertEquals("13.1.0.0", ImportFramework.getVersion());
    }
}
