package vorn.test.module;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static vorn.test.common.Failures.reported;

import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import vorn.admin.extimp.ImportFramework;
import vorn.eservice.extimp.NativeException;
import vorn.server.kxgraphics.KXPool;
import vorn.test.common.Failures;
import vorn.testkit.ModuleTest;
import vorn.testkit.TestModule;

/**
 * A module the system refuses to map: the exception keeps its fixed texts and carries the
 * loader's own reason as a suppressed UnsatisfiedLinkError. The fixtures are built by
 * testing/unloadable.
 */
@ExtendWith(ModuleTest.class)
class LoaderReasonTest {
    private static final String LOAD = "Java_vorn_server_kxgraphics_KXPool_loadModule";

    private static String notLoaded(String directory, String file) {
        return reported("Nie można załadować modułu.",
                "W katalogu " + directory + " nie znaleziono modułu o nazwie " + file + ". Możliwe przyczyny:\n"
                        + "\t\t* Brak pliku albo niepoprawna nazwa\n"
                        + "\t\t* Nie zainstalowano 'vcredist' i nie mozna wczytać biblioteki",
                LOAD, 135);
    }

    /** The one suppressed exception of {@code e}: the loader's reason. */
    private static String reason(NativeException e) {
        Throwable[] suppressed = e.getSuppressed();
        assertEquals(1, suppressed.length, java.util.Arrays.toString(suppressed));
        assertEquals(UnsatisfiedLinkError.class, suppressed[0].getClass());
        String message = suppressed[0].getMessage();
        assertFalse(message == null || message.isBlank(), "an empty reason");
        return message;
    }

    // Each file fails for its own reason; the reason names what the loader found wrong. A file
    // that is in the directory but refused gives its refusal ("./name: ..."), not the "not found"
    // of the search of the system's paths that follows it.
    @Test
    void theLoadersReasonComesWithTheFixedTexts() {
        String fixtures = System.getProperty("vornimp.unloadable.dir");
        String needs = System.getProperty("vornimp.unloadable.needs");
        String text = System.getProperty("vornimp.unloadable.text");
        String otherWidth = System.getProperty("vornimp.unloadable.otherwidth", "");
        String otherClass = TestModule.pointerSize() == 8 ? "ELFCLASS32" : "ELFCLASS64";

        List<String[]> cases = new ArrayList<>(List.of(
                new String[] {TestModule.dir(), "brak.so", "brak.so"},
                new String[] {fixtures, text, "./" + text + ":"},
                new String[] {fixtures, needs, "libunloadable_first.so"}));
        if (!otherWidth.isEmpty()) cases.add(new String[] {fixtures, otherWidth, otherClass});

        for (String[] c : cases) {
            NativeException e = assertThrows(NativeException.class, () -> KXPool.loadModule(c[0], c[1]), c[1]);
            assertEquals(notLoaded(c[0], c[1]), e.toString(), c[1]);
            String reason = reason(e);
            assertTrue(reason.contains(c[2]), c[1] + ": no \"" + c[2] + "\" in the reason: " + reason);
        }
    }

    @Test
    void openInterfaceCarriesTheReasonToo() {
        String fixtures = System.getProperty("vornimp.unloadable.dir");
        String needs = System.getProperty("vornimp.unloadable.needs");
        NativeException e = assertThrows(NativeException.class,
                () -> ImportFramework.openInterface(fixtures, needs, ""));
        assertEquals(notLoaded(fixtures, needs), e.toString());
        assertTrue(reason(e).contains("libunloadable_first.so"));
        assertFalse(ImportFramework.closeInterface());
    }

    // Failures that are not the loader's carry nothing more.
    @Test
    void noReasonWhereTheLoaderWasNotAsked() {
        NativeException missingDirectory = assertThrows(NativeException.class,
                () -> KXPool.loadModule(TestModule.dir() + "/nie-ma", TestModule.fileName()));
        Failures.assertNoSuppressed(missingDirectory);
        NativeException emptyName = assertThrows(NativeException.class, () -> KXPool.loadModule(TestModule.dir(), ""));
        assertEquals(notLoaded(TestModule.dir(), ""), emptyName.toString());
        Failures.assertNoSuppressed(emptyName);
    }
}
