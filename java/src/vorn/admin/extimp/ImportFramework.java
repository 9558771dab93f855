package vorn.admin.extimp;

import vorn.admin.extimp.data.ObjectStatusInfo;
import vorn.admin.extimp.meta.CodeDefinition;
import vorn.admin.extimp.meta.CodeInfo;
import vorn.admin.extimp.meta.Configuration;

/** The import interface: one module and one connection, kept by the library. */
public final class ImportFramework {
    private ImportFramework() {}

    public static native boolean openInterface(String directory, String file, String login);
    public static native boolean closeInterface();
    public static native String getVersion();

    public static native Configuration[] getConfigs();
    public static native CodeInfo[] getCodeInfos();
    public static native CodeDefinition[] getCodesDef(String[] codes);

    public static native void setParams(String[] parameters);
    public static native void setExportParam(String first, String second, String third);

    public static native ObjectStatusInfo[] crossCheck(ObjectStatusInfo[] objects);
    public static native ObjectStatusInfo[] getDeleteObjects(String selector);
    public static native void endImport(String first, String second, String third);
    public static native void deleteExport(String first, String second, String third);

    /** Starts the object stream of one code in one territory. */
    public static native KartexObjectStore filterKartexObjects(String territory, String code,
            boolean flag, int parameter);
}
