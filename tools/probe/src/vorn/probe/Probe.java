package vorn.probe;

import java.io.Console;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.TreeMap;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.ObjectData;
import vorn.admin.extimp.ObjectStore;
import vorn.admin.extimp.ZentoObjectStore;
import vorn.admin.extimp.meta.AttributeDefinition;
import vorn.admin.extimp.meta.CodeConfiguration;
import vorn.admin.extimp.meta.CodeDefinition;
import vorn.admin.extimp.meta.CodeInfo;
import vorn.admin.extimp.meta.Configuration;
import vorn.admin.extimp.meta.RelationDefinition;
import vorn.eservice.extimp.NativeException;
import vorn.eservice.impexp.KartexObject;
import vorn.eservice.impexp.ZentoObject;
import vorn.idl.TFlaggedBoundary;
import vorn.server.kxgraphics.EdiStatistics;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXFunctions;
import vorn.server.kxgraphics.KXPool;

/**
 * Checks an installation of the library and an import module through the library's Java classes,
 * as a server uses them: one line per step with its outcome and time, every NativeException with
 * its five fields.
 */
public final class Probe {
    private final Options options;
    private final PrintStream out;
    private final PrintStream err;
    private final Report report = new Report();
    private final Live live;

    private String login = "";
    private String loginSource;
    /** Why the login is empty when nothing asked for an empty one; a warning of the open step. */
    private String loginWarning;
    private ModuleFile exports;
    private long moduleHandle;
    private boolean interfaceTried;
    private List<CodeInfo> catalogue = List.of();
    private String streamCode;
    private long mapConnection;

    private Probe(Options options, PrintStream out, PrintStream err) {
        this.options = options;
        this.out = out;
        this.err = err;
        this.live = new Live(err, options.progress && !options.json && System.console() != null);
    }

    public static void main(String[] args) {
        PrintStream out = new PrintStream(new FileOutputStream(FileDescriptor.out), true, StandardCharsets.UTF_8);
        PrintStream err = new PrintStream(new FileOutputStream(FileDescriptor.err), true, StandardCharsets.UTF_8);
        Options options;
        try {
            options = Options.parse(args);
        } catch (Options.UsageException e) {
            err.println(Options.NAME + ": " + e.getMessage());
            err.println("Try: " + Options.NAME + " --help");
            System.exit(2);
            return;
        }
        if (options.help) {
            out.print(Options.usage());
            System.exit(0);
        }
        Probe probe = new Probe(options, out, err);
        probe.report.width = options.columns;
        probe.run();
        System.exit(probe.report.failed() ? 1 : 0);
    }

    private void run() {
        readLogin();
        report.header.put("probe", "vornimp");
        report.header.put("library", options.library);
        Map<String, Object> module = new LinkedHashMap<>();
        module.put("directory", options.directory);
        module.put("file", options.module);
        module.put("sample", options.sample);
        report.header.put("module", module);
        report.header.put("login", loginSource);
        if (!options.json) {
            out.print(report.lines(List.of(String.format("vornimp probe: %smodule %s in %s%s; login %s",
                    Report.HANG, options.module, options.directory, options.sample ? " (the sample)" : "", loginSource))));
        }

        // A step that fails blocks the steps that need it; the others still run.
        String blocked = run(1, null, this::loadLibrary) ? null : "the library is not loaded";
        String libraryBlocked = blocked;
        if (!run(2, blocked, this::loadModule) && blocked == null) blocked = "the module is not loaded";
        if (!run(3, blocked, this::openInterface) && blocked == null) blocked = "the interface is not open";
        run(4, blocked, this::metadata);
        run(5, blocked, this::stream);
        run(6, blocked, this::mapQuery);
        run(7, libraryBlocked, this::close);
        // What the library counted over the whole run, closing included.
        Counters counters = Counters.read(libraryBlocked == null);
        report.counters = counters.details();
        if (!options.json) out.print(report.lines(counters.lines()));
        saveCrashState(null);
        if (options.json) {
            out.print(report.json());
        } else {
            out.print(report.closingLine());
        }
        out.flush();
    }

    /**
     * Where the launcher finds what to say should the JVM crash (a module that writes where it
     * must not): a directory of its own, or null.
     */
    private static final String STATE = System.getProperty("vornimp.probe.state", "");
    private static final String CRASH_REPORT = System.getProperty("vornimp.probe.crashReport", "");

    /**
     * Leaves for the launcher the step that runs ({@code running}; null: the steps are done) and the
     * JSON report it prints should the JVM crash before the next, each written whole or not at all.
     */
    private void saveCrashState(Integer running) {
        if (STATE.isEmpty()) return;
        List<String> names = new ArrayList<>();
        for (String[] s : STEPS) names.add(s[0]);
        try {
            Path directory = Path.of(STATE);
            write(directory.resolve("step"), running == null ? "" : running + " " + names.get(running - 1) + "\n");
            if (options.json) write(directory.resolve("crash.json"), report.crashJson(running, names, CRASH_REPORT));
        } catch (IOException | RuntimeException e) {
            // The launcher then says less about a crash; the report itself is not touched.
        }
    }

    private static void write(Path file, String text) throws IOException {
        Path partial = file.resolveSibling(file.getFileName() + ".partial");
        Files.writeString(partial, text, StandardCharsets.UTF_8);
        Files.move(partial, file, java.nio.file.StandardCopyOption.REPLACE_EXISTING,
                java.nio.file.StandardCopyOption.ATOMIC_MOVE);
    }

    private interface Body {
        void run(Report.Step step) throws Exception;
    }

    /** The steps, in their order: the name each has in the report, and what it does (the help shows both). */
    static final List<String[]> STEPS = List.of(
            new String[] {"load library", "System.load, the library's version, how it builds objects"},
            new String[] {"load module", "the module's exports, then KXPool.loadModule"},
            new String[] {"open interface", "ImportFramework.openInterface with the login"},
            new String[] {"metadata", "configurations, the code catalogue, the first code definitions"},
            new String[] {"stream", "the objects of one code in one territory, through a store"},
            new String[] {"map query", "KXFunctions.getObjectsWithStatistics in boundaries"},
            new String[] {"close", "disconnect, closeInterface, unloadModule"});

    /** Runs step {@code number}, timing it, unless {@code blocked} says why it cannot run; true when it ran and did not fail. */
    private boolean run(int number, String blocked, Body body) {
        String name = STEPS.get(number - 1)[0];
        Report.Step step = report.step(number, name);
        if (blocked != null) {
            step.skip(blocked);
            print(step);
            return false;
        }
        saveCrashState(number);
        long start = System.nanoTime();
        live.start(number, name);
        utf8 = new ModuleRecords.Utf8Texts();
        try {
            body.run(step);
        } catch (Throwable t) {
            step.fail(name, t);
        }
        errorTextsInUtf8(step);
        utf8.warn(step);
        if (step.status != Report.Status.SKIPPED) step.millis = (System.nanoTime() - start) / 1e6;
        java.util.Set<String> missing = Reader.takeMissing();
        if (!missing.isEmpty()) {
            step.details.put("notShown", new ArrayList<>(missing));
            step.lines.add("not shown: " + Report.HANG + "the classes in use have no " + String.join(", ", missing)
                    + (options.classpath != null ? " (the server's classes from --classpath)" : ""));
        }
        live.end();
        print(step);
        return !step.failed();
    }

    /** Texts in UTF-8 that the running step met. */
    private ModuleRecords.Utf8Texts utf8 = new ModuleRecords.Utf8Texts();

    /** The module's words in the exceptions of a step (its failures, the stream's failed objects). */
    private void errorTextsInUtf8(Report.Step step) {
        List<Map<String, Object>> exceptions = new ArrayList<>(step.errors);
        if (step.details.get("failures") instanceof List<?> failures) {
            for (Object f : failures) if (f instanceof Map<?, ?> m) exceptions.add(cast(m));
        }
        for (Map<String, Object> e : exceptions) errorTextsInUtf8(e);
    }

    private void errorTextsInUtf8(Map<String, Object> exception) {
        Object call = exception.get("call");
        String of = call != null ? " of " + call : "";
        for (String field : List.of("shortMessage", "detailMessage")) {
            if (exception.get(field) instanceof String text) {
                utf8.addDecoded("the module's words in the NativeException" + of + " (" + field + ")", text);
            }
        }
        if (exception.get("suppressed") instanceof List<?> suppressed) {
            for (Object s : suppressed) if (s instanceof Map<?, ?> m) errorTextsInUtf8(cast(m));
        }
    }

    @SuppressWarnings("unchecked")
    private static Map<String, Object> cast(Map<?, ?> m) {
        return (Map<String, Object>) m;
    }

    /** The module's file, as the library loaded it. */
    private Path moduleFile() {
        return Path.of(options.directory).resolve(options.module);
    }

    private void print(Report.Step step) {
        if (!options.json) out.print(report.text(step));
    }

    // ---- Login ------------------------------------------------------------------------------

    private void readLogin() {
        String fromEnvironment = System.getenv(options.loginVariable);
        Console console = System.console();
        boolean sampleDatabase = options.sample || options.emptyLoginOpensSampleDatabase();
        String opensSample = sampleDatabase ? "; an empty login opens the sample database" : "";
        if (options.askLogin || (fromEnvironment == null && !options.sample && console != null)) {
            if (console == null) {
                loginSource = "empty (no terminal to ask at)";
                loginWarning = "the login is empty: --ask-login, but there is no terminal to ask at" + opensSample;
                return;
            }
            char[] typed = console.readPassword("Login for %s%s: ", options.module,
                    sampleDatabase ? " (empty: the sample database)" : "");
            login = typed == null ? "" : new String(typed);
            if (typed != null) Arrays.fill(typed, '\0');
            loginSource = !login.isEmpty() ? "typed at the terminal (not shown)"
                    : "empty, typed at the terminal" + (sampleDatabase ? " (the sample database)" : "");
        } else if (fromEnvironment != null) {
            login = fromEnvironment;
            loginSource = "from " + options.loginVariable + " (not shown)";
        } else if (options.sample && !options.loginVariableGiven) {
            loginSource = "empty (the sample database)";
        } else {
            // Nothing said the login should be empty: say why it is.
            String why = options.loginVariable + " is unset"
                    + (options.sample ? "" : " and there is no terminal to ask at");
            loginSource = "empty (" + why + ")";
            loginWarning = "the login is empty: " + why + opensSample;
        }
        report.secret(login);
        for (String item : login.split(";")) {
            int eq = item.indexOf('=');
            if (eq > 0 && item.substring(0, eq).trim().toLowerCase(Locale.ROOT).contains("password")) {
                report.secret(item.substring(eq + 1).trim());
            }
        }
    }

    // ---- 1, 2, 3: library, module, interface --------------------------------------------------

    private void loadLibrary(Report.Step step) {
        String path = Path.of(options.library).toAbsolutePath().toString();
        step.details.put("path", path);
        step.summary = path;
        try {
            System.load(path);
        } catch (NativeException | UnsatisfiedLinkError e) {
            // A NativeException here was raised by JNI_OnLoad.
            step.fail("System.load", e);
            String cause = e instanceof UnsatisfiedLinkError ? whyNoLibrary(Path.of(path)) : null;
            step.details.put("cause", cause);
            if (cause != null) step.lines.add(cause);
            return;
        }
        String version = null;
        try {
            version = ImportFramework.getVersion();
            step.details.put("version", version);
        } catch (NativeException | UnsatisfiedLinkError e) {
            step.fail("ImportFramework.getVersion", e);
        }
        ObjectBuilding building = ObjectBuilding.read();
        step.details.put("objectBuilding", building.how);
        step.details.put("objectBuilder", building.details());
        step.summary = path + (version != null ? ", version " + version : "") + " (objects built " + building.how + ")";
        step.lines.add("object building: " + Report.HANG + building.why());
        String handoff = System.getProperty("vornimp.stream.handoff");
        step.details.put("streamHandoff", handoff);
        step.lines.add("stream hand-off: " + Report.HANG + (handoff != null ? handoff : "the library does not say"));
        if (options.classpath != null) {
            step.lines.add("the server's classes: " + Report.HANG + options.classpath);
            step.details.put("serverClasses", options.classpath);
        }
    }

    /** Why the JVM would not load {@code file} as the library, in plain words; null when the file shows nothing. */
    private static String whyNoLibrary(Path file) {
        String give = ": give --library the vornimp library (libvornimp.so, or vornimp.dll on Windows)";
        if (Files.isDirectory(file)) return file + " is a directory" + give;
        if (!Files.exists(file)) {
            return "there is no file " + file.getFileName() + " in " + file.getParent()
                    + (Files.isDirectory(file.getParent()) ? "" : " (no such directory)") + give;
        }
        if (!Files.isReadable(file)) {
            return "the library " + file + " may not be read by this user: permission denied (give read"
                    + " permission, for example chmod a+r)";
        }
        ModuleFile f;
        try {
            f = ModuleFile.read(file);
        } catch (IOException e) {
            return file.getFileName() + " is not a library: " + e.getMessage() + give;
        }
        String mismatch = Loadability.mismatch(f, "library");
        if (mismatch == null) return null;
        return mismatch + (f.bits != Loadability.JVM_BITS && f.pe == Loadability.WINDOWS
                ? ": run the probe with a " + f.bits + "-bit JVM (the installed probe takes it from JAVA), or give"
                        + " --library the " + Loadability.JVM_BITS + "-bit build"
                : ": give --library a build of the library for this system");
    }

    private void loadModule(Report.Step step) {
        Path file = Path.of(options.directory).toAbsolutePath().resolve(options.module);
        Map<String, Object> e = new LinkedHashMap<>();
        step.details.put("exports", e);
        Path directory = Path.of(options.directory);
        String cause = null;
        if (!Files.exists(directory)) {
            cause = "the directory " + directory + " does not exist: give --dir the directory that holds the module";
        } else if (!Files.isDirectory(directory)) {
            cause = directory + " is a file, not a directory: give --dir the directory that holds the module and"
                    + " --module the module's file name";
        } else if (!Files.exists(file)) {
            cause = "there is no file " + options.module + " in " + directory + ": check --module (the file name,"
                    + " with its ending, such as .so or .dll)";
        } else if (!Files.isReadable(file)) {
            cause = "the module file " + file + " may not be read by this user: permission denied (give read"
                    + " permission, for example chmod a+r)";
        }
        step.details.put("cause", cause);
        if (cause != null) step.lines.add(cause);
        if (Files.isRegularFile(file) && Files.isReadable(file)) {
            try {
                exports = ModuleFile.read(file);
                e.put("format", exports.format);
                e.put("machine", exports.machine);
                e.put("missingMandatory", exports.missing(ModuleFile.MANDATORY));
                e.put("missingOptional", exports.missing(ModuleFile.OPTIONAL));
                e.put("needed", exports.needed);
            } catch (IOException ex) {
                e.put("unread", ex.getMessage());
            }
        } else {
            e.put("unread", cause != null ? cause : "not a regular file");
        }
        step.details.put("jvm", Loadability.jvm());

        long handle = 0;
        String reason = null;
        try {
            handle = KXPool.loadModule(options.directory, options.module);
        } catch (NativeException ex) {
            step.fail("KXPool.loadModule", ex);
            for (Throwable s : ex.getSuppressed()) {
                if (s instanceof UnsatisfiedLinkError && reason == null) reason = s.getMessage();
            }
        }
        moduleHandle = handle;
        step.details.put("loaded", handle != 0);
        if (handle == 0 && !step.failed()) step.fail("KXPool.loadModule returned 0 without an exception");

        // Why the system refused the file: its own words first, then what the file shows.
        if (handle == 0) {
            step.details.put("loaderReason", reason);
            if (reason != null) step.lines.add("the system's loader says: " + Report.HANG + reason);
            if (exports != null) {
                String mismatch = Loadability.mismatch(exports);
                step.details.put("mismatch", mismatch);
                if (mismatch != null) step.lines.add(mismatch);
                List<String> notFound = Loadability.notFound(exports, file);
                step.details.put("notFound", notFound);
                if (!notFound.isEmpty()) {
                    step.lines.add("needed libraries the system cannot find: " + Report.HANG + String.join(", ", notFound));
                    List<String> beside = new ArrayList<>();
                    for (String name : notFound) if (Files.isRegularFile(file.resolveSibling(name))) beside.add(name);
                    step.details.put("besideTheModule", beside);
                    if (!beside.isEmpty() && !exports.pe) {
                        step.lines.add(String.join(", ", beside) + (beside.size() == 1 ? " lies" : " lie")
                                + " next to the module, but Linux does not search the module's directory for the"
                                + " libraries a module needs. Either put " + file.getParent() + " on LD_LIBRARY_PATH"
                                + " before the JVM starts, or link the module with a run path of $ORIGIN"
                                + " (-Wl,-rpath,'$ORIGIN'; in CMake: set_target_properties(MODULE PROPERTIES"
                                + " INSTALL_RPATH \"$ORIGIN\" BUILD_RPATH \"$ORIGIN\"))");
                    }
                }
            }
        }

        List<String> parts = new ArrayList<>();
        if (exports != null) {
            List<String> mandatory = exports.missing(ModuleFile.MANDATORY);
            List<String> optional = exports.missing(ModuleFile.OPTIONAL);
            parts.add(exports.format + (exports.machine.startsWith("x86") ? "" : " " + exports.machine));
            if (mandatory.isEmpty() && optional.isEmpty()) parts.add("all nine entry points");
            if (!mandatory.isEmpty()) parts.add("missing mandatory: " + String.join(" ", mandatory));
            if (!optional.isEmpty()) parts.add("missing optional: " + String.join(" ", optional));
            if (!optional.contains("EDIVornGetObjectsExt") && optional.contains("EDIFreeVornGetObjects")) {
                mapQueriesOff = "the module exports EDIVornGetObjectsExt but not EDIFreeVornGetObjects: without the"
                        + " release every answer would stay with the module, so the library makes no map queries";
                step.lines.add(mapQueriesOff);
            } else if (optional.contains("EDIVornGetObjectsExt")) {
                mapQueriesOff = "the module does not export EDIVornGetObjectsExt: the library makes no map queries";
            }
            List<String> hidden = new ArrayList<>();
            for (String name : mandatory) if (exports.unexported.contains(name)) hidden.add(name);
            for (String name : optional) if (exports.unexported.contains(name)) hidden.add(name);
            step.details.put("notExported", hidden);
            if (!hidden.isEmpty()) {
                step.lines.add(String.join(", ", hidden) + (hidden.size() == 1 ? " is" : " are")
                        + " in the module but not exported (local symbols: nm shows them as 't'). Declare every entry"
                        + " point with VORN_MODULE_EXPORT from vornimp/module_abi.h, which exports it also when the"
                        + " module is built with hidden visibility (-fvisibility=hidden, CXX_VISIBILITY_PRESET"
                        + " hidden), and with extern \"C\" in C++");
            }
            for (String name : mandatory) {
                List<String> decorated = exports.decorated(name);
                if (!decorated.isEmpty()) {
                    step.lines.add(name + " is exported only as " + String.join(", ", decorated)
                            + " (export it undecorated, for example with a .def file)");
                }
            }
            if (!mandatory.isEmpty() && handle != 0) step.warn("the library loaded a module that lacks " + mandatory);
        } else {
            parts.add(cause != null ? "not found" : "exports not read: " + e.get("unread"));
        }
        step.summary = options.module + ": " + String.join("; ", parts);
    }

    /** Why the library makes no map queries with this module (its exports say so), or null. */
    private String mapQueriesOff;

    private void openInterface(Report.Step step) {
        interfaceTried = true;
        if (loginWarning != null) step.warn(loginWarning);
        boolean open = false;
        try {
            open = ImportFramework.openInterface(options.directory, options.module, login);
        } catch (NativeException e) {
            step.fail("ImportFramework.openInterface", e);
            refusedLogin(step, e);
        }
        step.details.put("open", open);
        if (!open && !step.failed()) step.fail("ImportFramework.openInterface returned false without an exception");
        step.summary = open ? "connected, login " + loginSource : "not connected";
    }

    /** The library's report of a refused login (line 190 of the connect), said plainly beside its Polish. */
    private void refusedLogin(Report.Step step, NativeException e) {
        if (e.getLineNumber() != 190 || !String.valueOf(e.getFunctionName()).endsWith("_connect")) return;
        String cause = "the module refused the login (EDIConnect returned 0): check the login text, which is " + loginSource
                + "."
                + (e.getDetailMessage() == null ? " The module gave no reason."
                        : " The module's reason is in the detail below, in brackets after the library's Polish"
                                + " advice");
        step.details.put("cause", cause);
        step.lines.add(cause);
    }

    // ---- 4: metadata ------------------------------------------------------------------------------

    private void metadata(Report.Step step) {
        Configuration[] configurations = null;
        try {
            configurations = ImportFramework.getConfigs();
        } catch (NativeException | UnsatisfiedLinkError e) {
            step.fail("ImportFramework.getConfigs", e);
        }
        List<Object> configurationList = new ArrayList<>();
        if (configurations != null) {
            step.lines.add(counted(configurations.length, "configuration") + " (text 1, number 3, text 2):");
            for (Configuration c : configurations) {
                if (c == null) continue;
                String text1 = Reader.text(c, "getText1");
                String text2 = Reader.text(c, "getText2");
                int number3 = Reader.number(c, "getNumber3");
                configurationList.add(map("text1", text1, "text2", text2, "number3", number3));
                step.lines.add(String.format("  %-20s %-3d %s%s", text1, number3, Report.HANG, text2));
            }
        } else {
            step.lines.add("no configurations");
        }
        step.details.put("configurations", configurationList);

        CodeInfo[] infos = null;
        try {
            infos = ImportFramework.getCodeInfos();
        } catch (NativeException | UnsatisfiedLinkError e) {
            step.fail("ImportFramework.getCodeInfos", e);
        }
        List<CodeInfo> codes = new ArrayList<>();
        if (infos != null) {
            for (CodeInfo c : infos) {
                if (c != null) codes.add(c);
            }
        }
        catalogue = codes;
        List<Object> codeList = new ArrayList<>();
        List<String[]> rows = new ArrayList<>();
        rows.add(new String[] {"code", "#2", "text 3", "#4", "text 5", "#7", "#8", "text 6"});
        for (CodeInfo c : codes) {
            String text1 = Reader.text(c, "getText1");
            Object number2 = Reader.get(c, "getNumber2");
            Object text3 = Reader.get(c, "getText3");
            Object number4 = Reader.get(c, "getNumber4");
            Object text5 = Reader.get(c, "getText5");
            Object text6 = Reader.get(c, "getText6");
            Object number7 = Reader.get(c, "getNumber7");
            Object number8 = Reader.get(c, "getNumber8");
            codeList.add(map("text1", text1, "number2", number2, "text3", text3, "number4", number4, "text5", text5,
                    "text6", text6, "number7", number7, "number8", number8));
            rows.add(new String[] {shown(text1), shown(number2), shown(text3), shown(number4), shown(text5),
                shown(number7), shown(number8), shown(text6)});
        }
        step.details.put("codes", codeList);
        if (configurationList.isEmpty() || codes.isEmpty()) {
            askTheModule(step, configurationList.isEmpty(), codes.isEmpty());
        }
        if (!codes.isEmpty()) {
            step.lines.add(counted(codes.size(), "code") + " in the catalogue (the columns are CodeInfo's constructor"
                    + " arguments in their order, #: a number; the library passes them on uninterpreted):");
            table(step.lines, rows, "  ");
        }

        List<Object> definitions = new ArrayList<>();
        int n = Math.min(options.definitions, codes.size());
        if (n > 0) {
            String[] asked = new String[n];
            for (int i = 0; i < n; i++) asked[i] = codeOf(codes.get(i));
            CodeDefinition[] defs = null;
            try {
                defs = ImportFramework.getCodesDef(asked);
            } catch (NativeException | UnsatisfiedLinkError e) {
                step.fail("ImportFramework.getCodesDef", e);
            }
            if (defs != null) {
                step.lines.add(n == 1 ? "the definition of the first code:" : "definitions of the first " + n + " codes:");
                for (CodeDefinition d : defs) {
                    if (d == null) continue;
                    List<String> attributes = new ArrayList<>();
                    List<String> relations = new ArrayList<>();
                    List<String> configs = new ArrayList<>();
                    for (Object a : orEmpty(Reader.array(d, "getAttributes"))) attributes.add(Reader.text(a, "getText1"));
                    for (Object r : orEmpty(Reader.array(d, "getRelations"))) relations.add(Reader.text(r, "getText1"));
                    for (Object c : orEmpty(Reader.array(d, "getConfigurations"))) configs.add(Reader.text(c, "getText1"));
                    String code = Reader.text(d, "getCode");
                    definitions.add(map("code", code, "attributes", attributes, "relations", relations,
                            "configurations", configs));
                    step.lines.add(String.format("  %s: %s%s, %s, %s", code, Report.HANG,
                            counted(attributes, "attribute"), counted(relations, "relation"),
                            counted(configs, "configuration")));
                }
            } else if (!step.failed()) {
                step.warn("getCodesDef answered null");
            }
        }
        step.details.put("definitions", definitions);
        List<String> defined = new ArrayList<>();
        for (int i = 0; i < n; i++) defined.add(codeOf(codes.get(i)));
        ModuleRecords records = ModuleRecords.ofCatalogue(moduleFile(), login, defined);
        step.details.put("records", records.details());
        records.warn(step, utf8);
        step.summary = counted(configurationList.size(), "configuration") + ", " + counted(codes.size(), "code") + ", "
                + counted(definitions.size(), "definition");
    }

    /**
     * The library does not examine the results of commands 1 and 3, so an empty answer may be a
     * failure: the probe asks the module itself, on a connection of its own, and reports its words.
     */
    private void askTheModule(Report.Step step, boolean noConfigurations, boolean noCodes) {
        ModuleCatalogue asked = ModuleCatalogue.of(Path.of(options.directory).resolve(options.module), login);
        List<Object> answers = new ArrayList<>();
        for (ModuleCatalogue.Answer a : asked.answers) {
            answers.add(map("command", a.command(), "result", a.result(), "count", a.count(), "lastError",
                    a.lastError()));
        }
        step.details.put("moduleAnswers", answers);
        if (asked.unasked != null) {
            step.details.put("moduleNotAsked", asked.unasked);
            String what = noCodes ? "the module lists no object codes" : "the module lists no configurations";
            step.warn(what + "; the probe could not ask the module why: " + asked.unasked
                    + (asked.connectText != null ? " (" + asked.connectText + ")" : ""));
            return;
        }
        ModuleCatalogue.Answer configurations = asked.answer(1);
        if (noConfigurations && configurations != null) {
            if (configurations.failed()) {
                step.fail("the module's command 1 (configurations) failed with " + configurations.result()
                        + said(configurations) + ". The library does not examine this command's result: a server sees"
                        + " no configurations");
            } else if (configurations.count() <= 0) {
                step.lines.remove("no configurations");
                step.lines.add("no configurations: the module answers command 1 with none (result 0)");
            }
        }
        if (!noCodes) return;
        ModuleCatalogue.Answer extended = asked.answer(8);
        ModuleCatalogue.Answer basic = asked.answer(3);
        if (extended != null && !extended.failed()) {
            step.warn("the module lists no object codes: command 8 succeeded (result 0) with "
                    + counted(Math.max(0, extended.count()), "code"));
        } else if (basic != null && basic.failed()) {
            step.fail("the module's code catalogue failed: command 8 with " + (extended == null ? "?" : extended.result())
                    + (extended == null ? "" : said(extended)) + ", then command 3 with " + basic.result() + said(basic)
                    + ". The library does not examine command 3's result: a server sees an empty catalogue");
        } else {
            step.warn("the module lists no object codes: command 3 succeeded (result 0) with "
                    + counted(basic == null ? 0 : Math.max(0, basic.count()), "code") + " (command 8 is not offered:"
                    + " result " + (extended == null ? "?" : extended.result()) + ")");
        }
    }

    /** A warning for each of {@code codes} that a non-empty catalogue does not list. */
    private void warnUnknownCodes(Report.Step step, List<String> codes) {
        if (catalogue.isEmpty()) return;
        List<String> known = new ArrayList<>();
        for (CodeInfo c : catalogue) known.add(codeOf(c));
        List<String> unknown = new ArrayList<>();
        for (String c : codes) if (!known.contains(c)) unknown.add(c);
        if (unknown.isEmpty()) return;
        step.warn((unknown.size() == 1 ? "the catalogue has no code " : "the catalogue has no codes ")
                + String.join(", ", unknown) + " (it lists " + String.join(", ",
                        known.size() <= 12 ? known : known.subList(0, 12)) + (known.size() > 12 ? ", ..." : "")
                + "): check the spelling");
    }

    private static String said(ModuleCatalogue.Answer a) {
        return a.lastError() == null || a.lastError().isEmpty() ? " and no text in EDIGetLastError"
                : ", EDIGetLastError: \"" + a.lastError() + "\"";
    }

    // ---- 5: the object stream ----------------------------------------------------------------------

    private void stream(Report.Step step) {
        streamCode = options.code != null ? options.code
                : catalogue.isEmpty() ? null : codeOf(catalogue.get(0));
        if (streamCode == null) {
            step.skip("give --code: the catalogue is empty");
            return;
        }
        if (options.territory == null) {
            step.skip("give --territory to stream the objects of " + streamCode);
            return;
        }
        warnUnknownCodes(step, streamCode.isEmpty() ? List.of() : List.of(streamCode));
        step.details.put("code", streamCode);
        step.details.put("territory", options.territory);
        step.details.put("flag", options.flag);
        step.details.put("parameter", options.parameter);
        step.details.put("store", options.store);

        List<Object> passes = new ArrayList<>();
        List<Object> failures = new ArrayList<>();
        long count = 0;
        long delivered = 0;
        long failed = 0;
        long withoutContent = 0;
        List<Double> rates = new ArrayList<>();
        for (int pass = 1; pass <= options.repeat; pass++) {
            Pass p = streamOnce(step, failures, pass == 1);
            if (p == null) break;
            if (pass == 1) java.util.Collections.reverse(failures);
            count = p.count;
            delivered = p.objects;
            failed = p.failed;
            withoutContent = p.withoutContent;
            rates.add(p.perSecond());
            passes.add(map("millis", round(p.millis), "objectsPerSecond", Math.round(p.perSecond())));
            if (p.objects + p.failed != p.count) {
                step.fail(String.format("the store announced %d objects but the stream handed over %d",
                        p.count, p.objects + p.failed));
                break;
            }
        }
        double median = median(rates);
        if (!passes.isEmpty()) {
            ModuleRecords records = ModuleRecords.ofStream(moduleFile(), login, streamCode, options.territory,
                    options.flag, options.parameter);
            step.details.put("records", records.details());
            records.warn(step, utf8);
            if (count > 0 && withoutContent == count) {
                String statuses = records.statusesOfTheList();
                step.warn((count == 1 ? "the one entry" : "every one of the " + grouped(count) + " entries")
                        + " of the stream list has " + (statuses != null ? statuses : "a status other than 1")
                        + " (ObjectStatusRecord.status, command 10), so the library fetched none of them"
                        + " (command 6 only for status 1) and every object reached the server without content."
                        + " Give status 1 to every listed object that has content");
            }
        }
        step.details.put("count", count);
        step.details.put("objects", delivered);
        step.details.put("withoutContent", withoutContent);
        step.details.put("failed", failed);
        step.details.put("objectsPerSecond", Math.round(median));
        step.details.put("passes", passes);
        step.details.put("failures", failures);
        if (failed > 0) {
            long shown = Math.min(failed, options.failures);
            String why = grouped(failed) + " of " + counted(count, "object") + " failed"
                    + (shown == 0 ? "" : shown == failed ? "" : " (the first " + shown + " in the list shown)");
            // Objects the module cannot deliver are its data's failures, not the installation's,
            // unless nothing streams at all.
            if (options.strict || failed == count) {
                step.fail(why);
            } else {
                step.warn(why);
            }
            for (Object f : failures) {
                @SuppressWarnings("unchecked")
                Map<String, Object> m = (Map<String, Object>) f;
                Report.render(step.lines, m, "  ");
            }
        }
        if (passes.size() > 1) {
            StringBuilder s = new StringBuilder("passes (objects/s): " + Report.HANG);
            for (Object p : passes) s.append(grouped(((Number) ((Map<?, ?>) p).get("objectsPerSecond")).longValue())).append(' ');
            step.lines.add(s.toString().stripTrailing());
        }
        step.summary = String.format(Locale.ROOT, "%s in %s: %s (%s without content), %s failed; %s objects/s%s",
                streamCode.isEmpty() ? "every code" : streamCode,
                options.territory.isEmpty() ? "every territory" : options.territory, counted(delivered + failed, "object"),
                grouped(withoutContent), grouped(failed), grouped(Math.round(median)),
                passes.size() > 1 ? " (median of " + passes.size() + " passes)" : "");
    }

    private static final class Pass {
        volatile long count;
        volatile long objects;
        volatile long failed;
        long withoutContent;
        double millis;

        double perSecond() {
            return millis > 0 ? (objects + failed) * 1000.0 / millis : 0;
        }
    }

    /** One stream from the filter to its end; null when it could not start. */
    private Pass streamOnce(Report.Step step, List<Object> failures, boolean keepFailures) {
        Pass p = new Pass();
        long start = System.nanoTime();
        KartexObjectStore kartex;
        try {
            kartex = ImportFramework.filterKartexObjects(options.territory, streamCode, options.flag, options.parameter);
        } catch (NativeException e) {
            step.fail("ImportFramework.filterKartexObjects", e);
            return null;
        }
        if (kartex == null) {
            step.fail("ImportFramework.filterKartexObjects returned null without an exception");
            return null;
        }
        p.count = kartex.getCount();
        ObjectStore data = options.store.equals("data") ? new ObjectStore(p.count) : null;
        ZentoObjectStore zento = options.store.equals("zento") ? new ZentoObjectStore(p.count) : null;
        long limit = p.count + 1;
        // Drawn by time, not by count: a slow module shows its progress too.
        live.progress(() -> progress(p, (System.nanoTime() - start) / 1e6));
        while (p.objects + p.failed < limit) {
            boolean more;
            try {
                if (data != null) {
                    ObjectData o = data.getNextObject();
                    more = o != null;
                    if (more) {
                        if (Reader.number(o, "getStatus") != 1) p.withoutContent++;
                        for (String part : DATA_PARTS) Reader.get(o, part);
                    }
                } else if (zento != null) {
                    ZentoObject o = zento.getNextObject();
                    more = o != null;
                    if (more && Reader.flag(o, "isFlag1")) p.withoutContent++;
                } else {
                    KartexObject o = kartex.getNextObject();
                    more = o != null;
                    if (more && Reader.flag(o, "isFlag1")) p.withoutContent++;
                }
            } catch (NativeException e) {
                p.failed++;
                // The store fetches its list last to first: the failures seen last are the list's first.
                if (keepFailures && options.failures > 0) {
                    if (failures.size() == options.failures) failures.remove(0);
                    failures.add(Report.describe("getNextObject", e));
                }
                continue;
            }
            if (!more) break;
            p.objects++;
        }
        live.progress(null);
        p.millis = (System.nanoTime() - start) / 1e6;
        if (p.objects + p.failed >= limit) {
            step.fail("the stream did not end after the " + p.count + " objects its store announced");
        }
        return p;
    }

    private static String progress(Pass p, double millis) {
        long done = p.objects + p.failed;
        int width = 20;
        int filled = p.count > 0 ? (int) Math.min(width, done * width / p.count) : width;
        return String.format(Locale.ROOT, "[%s%s] %s/%s objects, %s/s", "#".repeat(filled), ".".repeat(width - filled),
                grouped(done), grouped(p.count), grouped(millis > 0 ? Math.round(done * 1000.0 / millis) : 0));
    }

    // ---- 6: the map query ---------------------------------------------------------------------------

    private void mapQuery(Report.Step step) {
        if (mapQueriesOff != null) {
            step.skip(mapQueriesOff);
            return;
        }
        List<String> codes = options.codes != null ? options.codes
                : streamCode != null ? List.of(streamCode)
                : catalogue.isEmpty() || codeOf(catalogue.get(0)) == null ? null : List.of(codeOf(catalogue.get(0)));
        if (codes == null) {
            step.skip("give --codes: the catalogue is empty");
            return;
        }
        if (options.boundaries.isEmpty() && !options.allBoundaries) {
            step.skip("give --boundary (or --boundary all)");
            return;
        }
        warnUnknownCodes(step, codes);
        for (int i = 0; i < options.boundaries.size(); i++) {
            Options.Boundary b = options.boundaries.get(i);
            List<String> inverted = new ArrayList<>();
            if (b.xMin() > b.xMax()) inverted.add("XMIN " + number(b.xMin()) + " > XMAX " + number(b.xMax()));
            if (b.yMin() > b.yMax()) inverted.add("YMIN " + number(b.yMin()) + " > YMAX " + number(b.yMax()));
            if (!inverted.isEmpty()) {
                step.warn("boundary " + (i + 1) + " is inverted (" + String.join(", ", inverted)
                        + "): it holds no point, so a module finds nothing in it; give XMIN,YMIN,XMAX,YMAX");
            }
        }
        TFlaggedBoundary[] boundaries = null;
        List<Object> boundaryList = new ArrayList<>();
        if (!options.allBoundaries) {
            boundaries = new TFlaggedBoundary[options.boundaries.size()];
            for (int i = 0; i < boundaries.length; i++) {
                Options.Boundary b = options.boundaries.get(i);
                boundaries[i] = new TFlaggedBoundary(b.xMin(), b.yMin(), b.xMax(), b.yMax(), b.flag());
                boundaryList.add(List.of(b.xMin(), b.yMin(), b.xMax(), b.yMax(), (int) b.flag()));
            }
        }
        step.details.put("codes", codes);
        step.details.put("boundaries", boundaryList);
        step.details.put("query", options.query);
        step.details.put("mode", options.mode);
        boolean noEntryPoint = exports != null && exports.missing(List.of("EDIVornGetObjectsExt")).size() == 1;

        try {
            mapConnection = KXConnection.connect(login);
        } catch (NativeException e) {
            step.fail("KXConnection.connect", e);
            refusedLogin(step, e);
            return;
        }
        if (mapConnection == 0) {
            step.fail("KXConnection.connect returned 0 without an exception");
            return;
        }
        EdiStatistics statistics = new EdiStatistics();
        KartexObject[] objects = null;
        long start = System.nanoTime();
        boolean answered = false;
        try {
            objects = KXFunctions.getObjectsWithStatistics(options.query, options.mode, codes.toArray(new String[0]),
                    boundaries, mapConnection, statistics);
            answered = true;
        } catch (NativeException e) {
            step.fail("KXFunctions.getObjectsWithStatistics", e);
        }
        double millis = (System.nanoTime() - start) / 1e6;
        int count = objects == null ? 0 : objects.length;
        Map<String, Integer> byCode = new TreeMap<>();
        if (objects != null) {
            for (KartexObject o : objects) byCode.merge(o == null ? "(null)" : String.valueOf(Reader.get(o, "getCode")), 1, Integer::sum);
        }
        double[] values = new double[8];
        for (int i = 0; i < 8; i++) values[i] = Reader.field(statistics, "s" + i);
        step.details.put("count", answered ? count : null);
        step.details.put("byCode", byCode);
        step.details.put("statistics", answered ? values : null);
        step.details.put("queryMillis", round(millis));
        if (noEntryPoint) step.warn("the module does not export EDIVornGetObjectsExt: the library answers null");
        if (!answered) {
            // The call raised: the server gets neither objects nor statistics.
            step.lines.add("objects: " + Report.HANG + "not available (the query failed)");
            step.lines.add("statistics: " + Report.HANG + "not available (the query failed)");
        } else {
            step.lines.add("objects by code: " + Report.HANG
                    + (byCode.isEmpty() ? "none" : byCode.toString().replaceAll("[{}]", "")));
            StringBuilder s = new StringBuilder("statistics: " + Report.HANG);
            List<String> labels = options.sample
                    ? List.of("objects", "attributes", "points", "edges", "hatches", "symbols", "texts", "module ms")
                    : null;
            for (int i = 0; i < values.length; i++) {
                s.append(String.format(Locale.ROOT, "%ss%d=%s", i == 0 ? "" : " ", i, number(values[i])));
                if (labels != null) s.append(" (").append(labels.get(i)).append(')');
            }
            step.lines.add(s.toString());
        }
        if (answered) {
            ModuleRecords records = ModuleRecords.ofMap(moduleFile(), login, options.query, options.mode, codes,
                    options.allBoundaries ? List.of() : options.boundaries, true);
            step.details.put("records", records.details());
            records.warn(step, utf8);
        }
        String picture = "";
        if (options.svg != null) {
            Path file = Path.of(options.svg).toAbsolutePath();
            try {
                Svg svg = Svg.write(file, objects, options.boundaries, codes,
                        "vornimp probe: " + count + " objects of " + String.join(",", codes), report::mask);
                Map<String, Object> drawn = new LinkedHashMap<>();
                drawn.put("file", file.toString());
                drawn.putAll(svg.drawn);
                drawn.put("notDrawn", svg.notDrawn);
                drawn.put("textsLeftOut", svg.textsLeftOut);
                drawn.put("textsLeftOutByCode", svg.textsLeftOutByCode);
                step.details.put("svg", drawn);
                picture = "; picture in " + file;
                step.lines.add("picture: " + Report.HANG + svg.drawn.entrySet().stream()
                        .map(k -> counted(k.getValue(), k.getKey()))
                        .collect(java.util.stream.Collectors.joining(", "))
                        + (svg.notDrawn > 0 ? "; " + counted(svg.notDrawn, "part") + " without points not drawn" : "")
                        + (svg.textsLeftOut > 0 ? "; " + counted(svg.textsLeftOut, "text")
                                + " left out where they would cover others" : ""));
            } catch (LinkageError e) {
                step.warn("the picture was not drawn: the classes in use do not offer what it reads (" + e + ")");
            } catch (IOException | RuntimeException e) {
                step.fail("the picture could not be written to " + file + ": " + Loadability.plain(e)
                        + " (give --svg a file in a directory that exists and that you may write to)");
            }
        }
        step.summary = String.format(Locale.ROOT, "%s of %s in %s in %s%s",
                answered ? counted(count, "object") : "no objects (the query failed)", String.join(",", codes),
                boundaries == null ? "no boundaries (everywhere)" : counted(boundaries.length, "boundary"),
                Report.millis(millis), picture);
    }

    // ---- 7: close --------------------------------------------------------------------------------------

    private void close(Report.Step step) {
        List<String> done = new ArrayList<>();
        if (mapConnection != 0) {
            try {
                KXConnection.disconnect(mapConnection);
                done.add("map connection closed");
            } catch (NativeException e) {
                step.fail("KXConnection.disconnect", e);
            }
        }
        if (interfaceTried) {
            try {
                boolean released = ImportFramework.closeInterface();
                step.details.put("closeInterface", released);
                done.add(released ? "interface closed" : "closeInterface released no module");
            } catch (NativeException e) {
                step.fail("ImportFramework.closeInterface", e);
            }
        }
        if (moduleHandle != 0) {
            try {
                boolean released = KXPool.unloadModule(moduleHandle);
                step.details.put("unloadModule", released);
                done.add(released ? "module released" : "unloadModule released nothing");
                if (!released && !step.failed()) step.fail("KXPool.unloadModule returned false");
            } catch (NativeException e) {
                step.fail("KXPool.unloadModule", e);
            }
        }
        step.summary = done.isEmpty() ? "nothing was open" : String.join(", ", done);
    }

    // ---- Helpers ------------------------------------------------------------------------------------------

    private static Map<String, Object> map(Object... keysAndValues) {
        Map<String, Object> m = new LinkedHashMap<>();
        for (int i = 0; i + 1 < keysAndValues.length; i += 2) m.put((String) keysAndValues[i], keysAndValues[i + 1]);
        return m;
    }

    private static final List<String> DATA_PARTS = List.of("getAttributes", "getVertices", "getRelations",
            "getDocuments", "getEdges", "getHatches", "getSymbols", "getTexts");

    /** A value read from an object; "?" when it could not be read. */
    private static String shown(Object value) {
        return value == null ? "?" : String.valueOf(value);
    }

    /** A catalogue entry's code: its first text. */
    private static String codeOf(CodeInfo c) {
        return Reader.text(c, "getText1");
    }

    private static <T> List<T> orEmpty(T[] array) {
        return array == null ? List.of() : Arrays.asList(array);
    }

    /** "1 code", "2 codes", "no codes". */
    static String counted(long n, String what) {
        String plural = what.endsWith("y") ? what.substring(0, what.length() - 1) + "ies"
                : what.endsWith("h") || what.endsWith("s") ? what + "es" : what + "s";
        return n == 0 ? "no " + plural : grouped(n) + " " + (n == 1 ? what : plural);
    }

    private static String counted(List<String> names, String what) {
        String word = names.size() == 1 ? what : what + "s";
        return names.isEmpty() ? "no " + what + "s" : names.size() + " " + word + " (" + String.join(", ", names) + ")";
    }

    private static void table(List<String> out, List<String[]> rows, String indent) {
        int[] width = new int[rows.get(0).length];
        for (String[] r : rows) {
            for (int i = 0; i < r.length; i++) width[i] = Math.max(width[i], String.valueOf(r[i]).length());
        }
        for (String[] r : rows) {
            StringBuilder s = new StringBuilder(indent);
            for (int i = 0; i < r.length; i++) {
                String cell = String.valueOf(r[i]);
                s.append(i == r.length - 1 ? Report.HANG + cell : String.format("%-" + width[i] + "s  ", cell));
            }
            out.add(s.toString().stripTrailing());
        }
    }

    static double median(List<Double> values) {
        if (values.isEmpty()) return 0;
        List<Double> sorted = new ArrayList<>(values);
        java.util.Collections.sort(sorted);
        int n = sorted.size();
        return n % 2 == 1 ? sorted.get(n / 2) : (sorted.get(n / 2 - 1) + sorted.get(n / 2)) / 2;
    }

    private static double round(double ms) {
        return Math.round(ms * 1000) / 1000.0;
    }

    private static String number(double d) {
        return d == Math.rint(d) && Math.abs(d) < 1e15 ? Long.toString((long) d) : String.format(Locale.ROOT, "%.3f", d);
    }

    private static String grouped(long n) {
        return String.format(Locale.ROOT, "%,d", n);
    }
}
