package vorn.test.module;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static vorn.test.common.Failures.reported;
import static vorn.test.common.Failures.thrownBy;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import vorn.admin.extimp.ImportFramework;
import vorn.eservice.extimp.NativeException;
import vorn.server.kxgraphics.KXFunctions;
import vorn.server.kxgraphics.KXPool;
import vorn.test.common.Failures;
import vorn.testkit.Call;
import vorn.testkit.ModuleTest;
import vorn.testkit.TestModule;

@ExtendWith(ModuleTest.class)
class ModuleLoadingTest {
    private static final String LOAD = "Java_vorn_server_kxgraphics_KXPool_loadModule";
    private static final String UNLOAD = "Java_vorn_server_kxgraphics_KXPool_unloadModule";

    private long handle;

    @AfterEach
    void release() {
        if (handle != 0) assertTrue(KXPool.unloadModule(handle));
        handle = 0;
    }

    private static Path workingDirectory() throws IOException {
        return Files.readSymbolicLink(Paths.get("/proc/self/cwd"));
    }

    @Test
    void loadsTheModuleFromItsDirectoryByBareNameAndReleasesIt() throws IOException {
        handle = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        assertNotEquals(0, handle);
        assertEquals(Paths.get(TestModule.dir()).toRealPath(), workingDirectory());
        // The table points into the module: a command reaches it.
        assertNull(ImportFramework.getConfigs());
        assertEquals(1, TestModule.commands(1).size());

        assertTrue(KXPool.unloadModule(handle));
        handle = 0;
        // After the release nothing calls into the module any more.
        TestModule.reset();
        assertNull(ImportFramework.getConfigs());
        assertEquals(0, TestModule.calls().size());
    }

    @Test
    void aDirectoryThatDoesNotExistLeavesTheWorkingDirectoryAndMapsNothing() throws IOException {
        Path before = workingDirectory();
        String missing = TestModule.dir() + "/nie-ma-takiego-katalogu-ż";
        assertEquals(reported("Nie można zmienić katalogu roboczego.",
                              "Katalog " + missing + " nie istnieje, lub jest niedostępny.", LOAD, 135),
                thrownBy(() -> KXPool.loadModule(missing, TestModule.fileName())));
        assertEquals(before, workingDirectory());
    }

    @Test
    void aFileThatDoesNotExistChangesTheWorkingDirectoryAllTheSame() throws IOException {
        String message = thrownBy(() -> KXPool.loadModule(TestModule.dir(), "brak.so"));
        assertEquals(reported("Nie można załadować modułu.",
                              "W katalogu " + TestModule.dir() + " nie znaleziono modułu o nazwie brak.so. "
                                     + "Możliwe przyczyny:\n\t\t* Brak pliku albo niepoprawna nazwa\n"
                                     + "\t\t* Nie zainstalowano 'vcredist' i nie mozna wczytać biblioteki",
                              LOAD, 135),
                message);
        assertEquals(Paths.get(TestModule.dir()).toRealPath(), workingDirectory());
    }

    @Test
    void aModuleWithoutAMandatoryExportIsReleasedAndNamesWhatIsMissing() {
        String file = TestModule.noFreeFileName();
        NativeException e = assertThrows(NativeException.class, () -> KXPool.loadModule(TestModule.dir(), file));
        // The found entry points give empty texts, so the parenthesis holds two spaces, the
        // name and six spaces.
        assertEquals(reported("Nie można pobrać wskaźnika do funkcji.",
                              "Moduł " + file + " nie eksportuje funkcji (  EDIFree      ).", LOAD, 135),
                e.toString());
        Failures.assertNoSuppressed(e);
        // Nothing of it is callable afterwards.
        assertNull(ImportFramework.getConfigs());
    }

    @Test
    void aModuleWithoutTheOptionalExportsLoadsAndItsMapQueriesAnswerNull() {
        handle = KXPool.loadModule(TestModule.dir(), TestModule.noOptionalFileName());
        assertNotEquals(0, handle);
        assertNull(KXFunctions.getObjects("q", 0, new String[] {"A"}, null, 1));
    }

    @Test
    void unloadingHandleZeroDoesNothing() {
        assertFalse(KXPool.unloadModule(0));
    }

    @Test
    void unloadingAHandleThatWasNeverLoadedIsAFailedReleaseNotACrash() {
        assertEquals(reported("Zwolnienie modułu się nie powiodło.",
                              "Wywołanie FreeLibrary zakończyło się niepowodzeniem.", UNLOAD, 158),
                thrownBy(() -> KXPool.unloadModule(0x12345678L)));
        handle = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        assertTrue(KXPool.unloadModule(handle));
        assertEquals(reported("Zwolnienie modułu się nie powiodło.",
                              "Wywołanie FreeLibrary zakończyło się niepowodzeniem.", UNLOAD, 158),
                thrownBy(() -> KXPool.unloadModule(handle)), "a second release of the same handle");
        handle = 0;
    }

    @Test
    void loadingAgainRepointsTheTableAndTheOldHandleStaysValid() {
        long first = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        handle = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        assertEquals(first, handle, "the same file maps to the same library");
        assertTrue(KXPool.unloadModule(first));
        // The second mapping still holds the library and the table.
        assertNull(ImportFramework.getConfigs());
        assertEquals(1, TestModule.commands(1).size());
    }

    @Test
    void nullArgumentsAreEmptyTexts() {
        assertEquals(reported("Nie można zmienić katalogu roboczego.", "Katalog  nie istnieje, lub jest niedostępny.",
                              LOAD, 135),
                thrownBy(() -> KXPool.loadModule(null, null)));
        assertTrue(thrownBy(() -> KXPool.loadModule(TestModule.dir(), null))
                .startsWith("NativeException[shortMessage=Nie można załadować modułu., detailMessage=W katalogu "
                        + TestModule.dir() + " nie znaleziono modułu o nazwie . "));
    }

    @Test
    void callsRecordNoEntryPointOfTheModuleDuringLoading() {
        handle = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        assertArrayEquals(new Object[0], TestModule.calls().stream().map(Call::entry).toArray());
    }
}
