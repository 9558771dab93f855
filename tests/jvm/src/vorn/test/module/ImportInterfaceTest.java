package vorn.test.module;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static vorn.test.common.Failures.reported;

import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import vorn.admin.extimp.ImportFramework;
import vorn.eservice.extimp.NativeException;
import vorn.testkit.Call;
import vorn.testkit.ModuleTest;
import vorn.testkit.TestModule;

/** Opening and closing the import interface, with the library keeping both handles. */
@ExtendWith(ModuleTest.class)
class ImportInterfaceTest {
    private static final String LOGIN = "operator/sekret@baza";

    @AfterEach
    void close() {
        ImportFramework.closeInterface();
    }

    @Test
    void openConnectsAndEveryImportMethodUsesThatConnection() {
        TestModule.connect().returns(42);
        assertTrue(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), LOGIN));
        ImportFramework.getConfigs();
        assertEquals(42, TestModule.commands(1).get(0).connection());

        assertTrue(ImportFramework.closeInterface());
        assertEquals(42, TestModule.calls(Call.Entry.DISCONNECT).get(0).connection());
        assertFalse(ImportFramework.closeInterface(), "a second close has nothing to release");
        assertEquals(1, TestModule.count(Call.Entry.DISCONNECT));
    }

    @Test
    void aDirectoryThatDoesNotExistFailsBeforeAnyConnection() {
        NativeException e = assertThrows(NativeException.class,
                () -> ImportFramework.openInterface("/nie/ma/katalogu", TestModule.fileName(), LOGIN));
        assertEquals(135, e.getLineNumber());
        assertEquals(0, TestModule.count(Call.Entry.CONNECT));
        assertFalse(ImportFramework.closeInterface());
    }

    @Test
    void aWrongLoginKeepsTheModuleLoadedUntilClose() {
        TestModule.connect().fails("złe hasło");
        NativeException e = assertThrows(NativeException.class,
                () -> ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), LOGIN));
        assertEquals(190, e.getLineNumber());
        assertFalse(e.toString().contains(LOGIN));
        // The module is still there: a command reaches it.
        ImportFramework.getConfigs();
        assertEquals(1, TestModule.commands(1).size());
        assertTrue(ImportFramework.closeInterface(), "close releases the module");
        assertEquals(0, TestModule.count(Call.Entry.DISCONNECT), "there was no connection to close");
    }

    @Test
    void closeReleasesTheModuleEvenWhenDisconnectFails() {
        assertTrue(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), LOGIN));
        TestModule.disconnect().fails("zerwane");
        NativeException e = assertThrows(NativeException.class, ImportFramework::closeInterface);
        assertEquals(reported("Wywołanie EDIDisconnect zakończyło się błędem.", "EDIDisconnect spowodował błąd zerwane.",
                              "Java_vorn_server_kxgraphics_KXConnection_disconnect", 216),
                e.toString());
        TestModule.reset();
        ImportFramework.getConfigs();
        assertEquals(0, TestModule.calls().size(), "the module was released");
    }

    @Test
    void closeWithNothingOpenCallsNothing() {
        assertFalse(ImportFramework.closeInterface());
        assertEquals(0, TestModule.calls().size());
    }
}
