package vorn.test.robust;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.io.IOException;
import java.lang.reflect.Array;
import java.lang.reflect.Constructor;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.jar.JarFile;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestFactory;
import org.junit.jupiter.api.extension.ExtendWith;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.ObjectStore;
import vorn.eservice.extimp.NativeException;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXPool;
import vorn.testkit.Answer;
import vorn.testkit.Call;
import vorn.testkit.ModuleTest;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/**
 * Every native method of the library's Java classes (every class of the library's jar that declares
 * one, found by reflection) called with null and absurd arguments: null, empty and huge texts, texts
 * with U+0000 and unpaired surrogates, null arrays, empty ones, arrays of nulls and huge ones,
 * zero, negative and extreme numbers and handles, and objects built from such values; once
 * varying one argument at a time from a plain call, and once with every argument null or absurd.
 * Each runs with nothing loaded (after everything was opened and closed again), with a module
 * loaded and connected, with the interface open, with a stream being read and with one read to its
 * end. A call must return or throw a clear exception: a {@link NativeException} with its fields, or
 * a standard Java exception whose message says what was wrong. With nothing loaded it returns the
 * neutral value (null, 0, false; the version excepted) and never calls the module; otherwise what
 * it returns is the module's answer, not judged here. Nothing crashes the JVM or makes it warn
 * (-Xcheck:jni), and afterwards the module's ledger is balanced.
 */
@ExtendWith(ModuleTest.class)
class EveryNativeTest {
    private static final String HUGE = "ż".repeat(1 << 20);
    private static final int HUGE_ARRAY = 100_000;
    private static final int CONNECTION = 71;

    enum State {
        NOTHING_LOADED("with nothing loaded"),
        MODULE_LOADED("with a module loaded and connected"),
        INTERFACE_OPEN("with the interface open"),
        STREAMING("with a stream being read"),
        STREAM_READ("with a stream read to its end");

        final String words;

        State(String words) {
            this.words = words;
        }
    }

    /** The classes of the library's jar that declare natives, and those natives, in a stable order. */
    private static List<Method> natives() throws IOException, ClassNotFoundException {
        String jar = System.getProperty("vornimp.java.jar");
        assertNotNull(jar, "vornimp.java.jar names the jar of the library's classes");
        List<String> names = new ArrayList<>();
        if (new File(jar).isDirectory()) {
            Path root = Path.of(jar);
            try (Stream<Path> files = Files.walk(root)) {
                files.map(p -> root.relativize(p).toString()).filter(n -> n.endsWith(".class")).forEach(names::add);
            }
        } else {
            try (JarFile file = new JarFile(jar)) {
                file.stream().map(e -> e.getName()).filter(n -> n.endsWith(".class")).forEach(names::add);
            }
        }
        List<Method> natives = new ArrayList<>();
        ClassLoader loader = KXPool.class.getClassLoader();
        for (String name : names) {
            String className = name.substring(0, name.length() - ".class".length()).replace('/', '.')
                    .replace(File.separatorChar, '.');
            if (className.endsWith("module-info")) continue;
            Class<?> c = Class.forName(className, false, loader);
            for (Method m : c.getDeclaredMethods()) {
                if (Modifier.isNative(m.getModifiers())) natives.add(m);
            }
        }
        natives.sort(Comparator.comparing(EveryNativeTest::nameOf));
        assertTrue(natives.stream().anyMatch(m -> m.getDeclaringClass() == KXPool.class), "the jar was read");
        return natives;
    }

    private static String nameOf(Method m) {
        return m.getDeclaringClass().getSimpleName() + "." + m.getName();
    }

    /** A fault of the library that these calls meet, not fixed yet: the test below shows it. */
    @TestFactory
    Stream<DynamicTest> everyNativeWithNullAndAbsurdArguments() throws Exception {
        List<Method> natives = natives();
        // Each native in every state in turn, so that the calls with nothing loaded come after a
        // stream, a module and the interface were opened and closed again.
        return natives.stream().flatMap(m -> Arrays.stream(State.values())
                .map(state -> DynamicTest.dynamicTest(nameOf(m) + " " + state.words, () -> exercise(state, m))));
    }

    /**
     * openInterface on an open interface closes it first (overwritten, its module and connection
     * could never be released, and the natives would go on calling its module): whether the
     * second open loads or fails, after the close every connection is disconnected, the module
     * released and never called again.
     */
    @Test
    void openingAnOpenInterfaceLosesNothing() {
        for (boolean secondLoads : new boolean[] {false, true}) {
            TestModule.reset();
            TestModule.connect().numbered(80);
            assertTrue(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"));
            if (secondLoads) {
                assertTrue(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"));
                assertTrue(ImportFramework.closeInterface(), "the second module is released");
            } else {
                assertThrows(NativeException.class, () -> ImportFramework.openInterface("x", "x", "x"));
                assertFalse(ImportFramework.closeInterface(), "the failed open left nothing open");
            }
            assertEquals(TestModule.count(Call.Entry.CONNECT), TestModule.count(Call.Entry.DISCONNECT),
                    "every connection is disconnected: " + TestModule.calls());
            TestModule.reset();
            ImportFramework.setExportParam("a", "b", "c");
            assertEquals(List.of(), TestModule.calls(), "nothing calls the module after the close");
        }
    }

    // ---- the states ---------------------------------------------------------------------------

    /** What a state holds open, for the plain arguments and for the clean-up. */
    private static final class Session {
        final State state;
        long module;
        long connection;
        final List<Long> connections = new ArrayList<>();
        final List<Long> modules = new ArrayList<>();

        Session(State state) {
            this.state = state;
        }
    }

    private static Session open(State state) {
        TestModule.reset();
        TestModule.connect().returns(CONNECTION);
        TestModule.command(1).answer(Records.configuration("A", "Opis", 3));
        TestModule.command(8).answer(Records.codeInfoExt().text1("K1").number2(2));
        TestModule.command(4).answer(Records.codeDefinition());
        TestModule.command(7).answer(Records.objectStatus("K1", "ID1", 2));
        TestModule.command(11).answer(Records.objectStatus("K1", "ID2", 1));
        TestModule.command(10).answer(Answer.statusList(1000, "K1", "ID", 1));
        TestModule.command(6).answer(streamedObject());
        TestModule.getObjects().answer(Answer.copies(streamedObject(), 3).numbered("M", 0));
        Session s = new Session(state);
        switch (state) {
            case NOTHING_LOADED:
                break;
            case MODULE_LOADED:
                s.module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
                assertNotEquals(0, s.module);
                s.connection = KXConnection.connect("operator");
                assertEquals(CONNECTION, s.connection);
                break;
            case INTERFACE_OPEN:
            case STREAMING:
            case STREAM_READ:
                assertTrue(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"));
                if (state != State.INTERFACE_OPEN) {
                    if (state == State.STREAM_READ) TestModule.command(10).answer(Answer.statusList(3, "K1", "ID", 1));
                    KartexObjectStore store = ImportFramework.filterKartexObjects("T", "K1", false, 0);
                    assertNotNull(store);
                    ObjectStore reader = new ObjectStore(store.getCount());
                    assertNotNull(reader.getNextObject(), "a current object");
                    if (state == State.STREAM_READ) {
                        while (reader.getNextObject() != null) {}
                    }
                }
                break;
        }
        return s;
    }

    private static Records.KartexObject streamedObject() {
        return Records.kartexObject("K1", "ID").attributes(Records.attribute("A", "wartość"))
                .points(Records.point(1, 2, 0, 3))
                .edges(Records.edge().text1("E").points(Records.point(4, 5, 0, 1)))
                .texts(Records.text().displayed("Nazwa"));
    }

    /** Ends what the state and the calls opened; what went wrong, or null. */
    private static String close(Session s) {
        ImportFramework.closeInterface();
        for (long c : s.connections) KXConnection.disconnect(c);
        if (s.state == State.MODULE_LOADED) KXConnection.disconnect(s.connection);
        String wrong = null;
        for (long m : s.modules) {
            if (!KXPool.unloadModule(m)) wrong = "a module loaded by a call would not unload";
        }
        if (s.module != 0 && !KXPool.unloadModule(s.module)) wrong = "the module would not unload";
        if (s.state == State.NOTHING_LOADED) {
            List<Call> calls = TestModule.calls();
            if (!calls.isEmpty()) wrong = "the module was called with nothing loaded: " + calls.get(0);
        }
        if (!TestModule.ledger().balanced()) wrong = "the ledger is not balanced:\n" + TestModule.ledger().report();
        TestModule.reset();
        return wrong;
    }

    // ---- the arguments ------------------------------------------------------------------------

    /**
     * The value of a plain call, varied one argument at a time: for an object, one made by its
     * public constructor with the fewest arguments, from plain values.
     */
    private static Object plain(Class<?> type, Session s) {
        return plain(type, s, 1);
    }

    private static Object plain(Class<?> type, Session s, int depth) {
        if (!type.isPrimitive() && !type.isArray() && type != String.class) {
            if (depth == 0 || Modifier.isAbstract(type.getModifiers())) return null;
            Constructor<?>[] constructors = type.getConstructors();
            Arrays.sort(constructors, Comparator.comparingInt(Constructor::getParameterCount));
            for (Constructor<?> c : constructors) {
                Class<?>[] types = c.getParameterTypes();
                Object[] arguments = new Object[types.length];
                for (int k = 0; k < types.length; k++) arguments[k] = plain(types[k], s, depth - 1);
                try {
                    return c.newInstance(arguments);
                } catch (ReflectiveOperationException | RuntimeException e) {
                    // The next constructor, then.
                }
            }
            return null;
        }
        if (type == String.class) return "x";
        if (type == int.class) return 0;
        if (type == long.class) return s.connection;
        if (type == boolean.class) return false;
        if (type == byte.class) return (byte) 0;
        if (type == short.class) return (short) 0;
        if (type == char.class) return 'x';
        if (type == float.class) return 0f;
        if (type == double.class) return 0.0;
        return null;
    }

    /** Null and absurd values of {@code type}; {@code depth} bounds objects made of objects. */
    private static List<Object> absurd(Class<?> type, Session s, int depth) {
        List<Object> v = new ArrayList<>();
        if (type == String.class) {
            v.addAll(Arrays.asList(null, "", HUGE, "A\u0000B", "\u0000", "\uD800", "A\uDC00B", "x\uDBFF",
                    "ż".repeat(300)));
        } else if (type == int.class) {
            v.addAll(List.of(0, -1, 1, Integer.MIN_VALUE, Integer.MAX_VALUE));
        } else if (type == long.class) {
            v.addAll(List.of(0L, -1L, 1L, Long.MIN_VALUE, Long.MAX_VALUE, 0xFFFFFFFFL, 0x1_0000_0000L + CONNECTION));
            if (s.connection != 0) v.add(s.connection);
        } else if (type == boolean.class) {
            v.addAll(List.of(false, true));
        } else if (type == byte.class) {
            v.addAll(List.of((byte) 0, (byte) -1, Byte.MIN_VALUE, Byte.MAX_VALUE));
        } else if (type == short.class) {
            v.addAll(List.of((short) 0, (short) -1, Short.MIN_VALUE, Short.MAX_VALUE));
        } else if (type == char.class) {
            v.addAll(List.of('\u0000', '\uD800', '\uFFFF'));
        } else if (type == float.class) {
            v.addAll(List.of(-0f, Float.NaN, Float.NEGATIVE_INFINITY, Float.MAX_VALUE));
        } else if (type == double.class) {
            v.addAll(List.of(-0.0, Double.NaN, Double.longBitsToDouble(0x7FF8000000000123L),
                    Double.NEGATIVE_INFINITY, Double.POSITIVE_INFINITY, Double.MAX_VALUE, Double.MIN_VALUE));
        } else if (type.isArray()) {
            Class<?> element = type.getComponentType();
            v.add(null);
            v.add(Array.newInstance(element, 0));
            if (!element.isPrimitive()) v.add(Array.newInstance(element, 1));
            List<Object> elements = depth > 0 ? absurd(element, s, depth - 1) : List.of();
            elements = elements.stream().filter(e -> e != null).limit(40).collect(Collectors.toList());
            if (!elements.isEmpty()) {
                Object some = Array.newInstance(element, elements.size() + 1);
                for (int k = 0; k < elements.size(); k++) Array.set(some, k + 1, elements.get(k));
                v.add(some);
            }
            v.add(Array.newInstance(element, HUGE_ARRAY));
            // Many of one small element: the first that is not null.
            Object small = plain(element, s);
            if (small == null && !elements.isEmpty()) small = elements.get(0);
            if (small != null) {
                Object many = Array.newInstance(element, HUGE_ARRAY);
                for (int k = 0; k < HUGE_ARRAY; k++) Array.set(many, k, small);
                v.add(many);
            }
        } else {
            v.add(null);
            if (depth > 0) v.addAll(instances(type, s, depth - 1));
        }
        return v;
    }

    /**
     * Objects of {@code type} from each of its public constructors: with the plain values, with
     * every argument absurd, and (for the receivers of instance natives) one argument at a time.
     */
    private static List<Object> instances(Class<?> type, Session s, int depth) {
        List<Object> made = new ArrayList<>();
        if (Modifier.isAbstract(type.getModifiers())) return made;
        for (Constructor<?> c : type.getConstructors()) {
            for (Object[] arguments : argumentLists(c.getParameterTypes(), s, depth)) {
                try {
                    made.add(c.newInstance(arguments));
                } catch (ReflectiveOperationException | RuntimeException e) {
                    // A constructor that refuses the values makes nothing.
                }
            }
        }
        return made;
    }

    /** The plain call, each argument in turn absurd, and every argument the first (null) and the last of its values. */
    private static List<Object[]> argumentLists(Class<?>[] types, Session s, int depth) {
        List<Object[]> lists = new ArrayList<>();
        Object[] plain = new Object[types.length];
        for (int k = 0; k < types.length; k++) plain[k] = plain(types[k], s);
        lists.add(plain);
        List<List<Object>> values = new ArrayList<>();
        for (Class<?> t : types) values.add(absurd(t, s, depth));
        for (int k = 0; k < types.length; k++) {
            for (Object value : values.get(k)) {
                Object[] one = plain.clone();
                one[k] = value;
                lists.add(one);
            }
        }
        if (types.length > 1) {
            Object[] first = new Object[types.length];
            Object[] last = new Object[types.length];
            for (int k = 0; k < types.length; k++) {
                first[k] = values.get(k).get(0);
                last[k] = values.get(k).get(values.get(k).size() - 1);
            }
            lists.add(first);
            lists.add(last);
        }
        return lists;
    }

    // ---- a call and what it may end in --------------------------------------------------------

    private static void exercise(State state, Method m) {
        List<String> problems = new ArrayList<>();
        Session s = open(state);
        try {
            List<Object> receivers = new ArrayList<>();
            if (Modifier.isStatic(m.getModifiers())) {
                receivers.add(null);
            } else {
                receivers.addAll(instances(m.getDeclaringClass(), s, 1));
                assertFalse(receivers.isEmpty(), "an object to call " + nameOf(m) + " on");
            }
            List<Object[]> lists = argumentLists(m.getParameterTypes(), s, 2);
            for (Object receiver : receivers) {
                for (Object[] arguments : lists) {
                    String problem = call(s, m, receiver, arguments);
                    if (problem != null) problems.add(problem);
                }
            }
        } finally {
            String wrong = close(s);
            if (wrong != null) problems.add(wrong);
        }
        if (!problems.isEmpty()) {
            throw new AssertionError(problems.size() + " calls of " + nameOf(m) + " " + state.words + " went wrong:\n"
                    + problems.stream().limit(20).collect(Collectors.joining("\n")));
        }
    }

    /** Calls {@code m}; what was wrong with the way it ended, or null. */
    private static String call(Session s, Method m, Object receiver, Object[] arguments) {
        Object result;
        try {
            result = m.invoke(receiver, arguments);
        } catch (IllegalAccessException e) {
            throw new AssertionError(e);
        } catch (InvocationTargetException e) {
            String unclear = unclear(e.getCause());
            return unclear == null ? null : describe(m, receiver, arguments) + " threw " + unclear;
        }
        if (s.state == State.NOTHING_LOADED && !neutral(result) && !m.getName().equals("getVersion")) {
            return describe(m, receiver, arguments) + " returned " + shown(result) + " with nothing loaded";
        }
        // Handles a call made are given back, so that the next state starts from nothing.
        if (result instanceof Long && (Long) result != 0) {
            if (m.getDeclaringClass() == KXConnection.class) s.connections.add((Long) result);
            if (m.getDeclaringClass() == KXPool.class) s.modules.add((Long) result);
        }
        return null;
    }

    private static boolean neutral(Object result) {
        return result == null || Boolean.FALSE.equals(result) || Long.valueOf(0).equals(result)
                || Integer.valueOf(0).equals(result);
    }

    /** Why {@code e} is no clear exception, or null when it is one. */
    private static String unclear(Throwable e) {
        if (e instanceof NativeException) {
            NativeException n = (NativeException) e;
            boolean clear = !isBlank(n.getShortMessage()) && !isBlank(n.getSourceFile())
                    && !isBlank(n.getFunctionName()) && n.getLineNumber() > 0;
            return clear ? null : e.toString();
        }
        List<Class<?>> standard = List.of(NullPointerException.class, IllegalArgumentException.class,
                IllegalStateException.class, IndexOutOfBoundsException.class, OutOfMemoryError.class);
        boolean known = standard.stream().anyMatch(c -> c.isInstance(e));
        return known && !isBlank(e.getMessage()) ? null : e.toString();
    }

    private static boolean isBlank(String s) {
        return s == null || s.isBlank();
    }

    private static String describe(Method m, Object receiver, Object[] arguments) {
        StringBuilder b = new StringBuilder();
        if (receiver != null) b.append(shown(receiver)).append('.');
        b.append(nameOf(m)).append('(');
        for (int k = 0; k < arguments.length; k++) b.append(k == 0 ? "" : ", ").append(shown(arguments[k]));
        return b.append(')').toString();
    }

    private static String shown(Object v) {
        if (v == null) return "null";
        if (v instanceof String) {
            String t = (String) v;
            if (t.length() > 40) return "<" + t.length() + " units of '" + escaped(t.substring(0, 1)) + "'>";
            return '"' + escaped(t) + '"';
        }
        if (v.getClass().isArray()) {
            int n = Array.getLength(v);
            if (n > 4) return "<" + n + " x " + shown(Array.get(v, n - 1)) + ">";
            StringBuilder b = new StringBuilder("{");
            for (int k = 0; k < n; k++) b.append(k == 0 ? "" : ", ").append(shown(Array.get(v, k)));
            return b.append('}').toString();
        }
        return String.valueOf(v);
    }

    private static String escaped(String t) {
        StringBuilder b = new StringBuilder();
        for (char c : t.toCharArray()) {
            if (c < 0x20 || Character.isSurrogate(c)) b.append(String.format("\\u%04X", (int) c));
            else b.append(c);
        }
        return b.toString();
    }
}
