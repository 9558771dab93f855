package vorn.test.meta;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.data.ObjectStatusInfo;
import vorn.testkit.ModuleTest;
import vorn.testkit.TestModule;

/** Without a loaded module every method returns its neutral value, calls nothing and raises nothing. */
@ExtendWith(ModuleTest.class)
class NoModuleTest {
    private static void callEveryMethod() {
        assertNull(ImportFramework.getConfigs());
        assertNull(ImportFramework.getCodeInfos());
        assertNull(ImportFramework.getCodesDef(new String[] {"K1"}));
        ImportFramework.setParams(new String[] {"P=1"});
        ImportFramework.setExportParam("a", "b", "c");
        assertNull(ImportFramework.crossCheck(new ObjectStatusInfo[] {new ObjectStatusInfo("K", "I", true)}));
        assertNull(ImportFramework.getDeleteObjects("T1"));
        ImportFramework.endImport("a", "b", "c");
        ImportFramework.deleteExport("a", "b", "c");
    }

    @Test
    void beforeAnyInterfaceIsOpened() {
        callEveryMethod();
        assertEquals(List.of(), TestModule.calls());
    }

    @Test
    void afterTheInterfaceIsClosed() {
        OpenInterface.open();
        OpenInterface.close();
        TestModule.reset();
        callEveryMethod();
        assertEquals(List.of(), TestModule.calls());
    }
}
