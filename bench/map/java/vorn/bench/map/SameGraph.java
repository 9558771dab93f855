package vorn.bench.map;

import java.lang.reflect.Array;
import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ConcurrentHashMap;
import java.util.function.IntFunction;

/**
 * Compares two object graphs field by field through reflection: the same class at every node,
 * every instance field of every class up the hierarchy, doubles and floats bit for bit (so a
 * NaN payload or the sign of a zero counts), arrays by their class, length and elements, strings
 * by their characters. The value classes' own {@code equals} is not used: it compares only the
 * fields a class lists and doubles as {@link Double#equals} does.
 */
final class SameGraph {
    private static final ConcurrentHashMap<Class<?>, Field[]> FIELDS = new ConcurrentHashMap<>();
    private static final int SHOWN = 5;

    private final String label;
    private final List<String> differences = new ArrayList<>();
    private long compared;

    private SameGraph(String label) {
        this.label = label;
    }

    /**
     * Checks {@code got[i]} against {@code expected.apply(i)} for every i (expected objects are
     * made one at a time, so that only one whole graph needs to fit the heap).
     *
     * @throws Mismatch naming the first differences
     */
    static long check(String label, Object[] got, int expectedCount, IntFunction<Object> expected) {
        SameGraph g = new SameGraph(label);
        if (got == null || got.length != expectedCount) {
            g.differ("the answer", (got == null ? "null" : got.length + " objects") + " instead of "
                    + expectedCount + " objects");
        } else {
            for (int i = 0; i < got.length && g.differences.size() < SHOWN; i++)
                g.same("object " + i, got[i], expected.apply(i));
        }
        if (!g.differences.isEmpty()) throw new Mismatch(label, g.differences);
        return g.compared;
    }

    /** Thrown when the graphs differ. */
    static final class Mismatch extends RuntimeException {
        private static final long serialVersionUID = 1L;

        Mismatch(String label, List<String> differences) {
            super(label + " builds another graph than plain Java:\n  " + String.join("\n  ", differences));
        }
    }

    private void differ(String path, String what) {
        if (differences.size() < SHOWN) differences.add(path + ": " + what);
    }

    private void same(String path, Object a, Object b) {
        compared++;
        if (a == null || b == null) {
            if (a != b) differ(path, (a == null ? "null" : "a " + a.getClass().getName()) + " where plain Java has "
                    + (b == null ? "null" : "a " + b.getClass().getName()));
            return;
        }
        Class<?> type = a.getClass();
        if (type != b.getClass()) {
            differ(path, "a " + type.getName() + " where plain Java has a " + b.getClass().getName());
            return;
        }
        if (type == String.class) {
            if (!a.equals(b)) differ(path, quote((String) a) + " where plain Java has " + quote((String) b));
            return;
        }
        if (type.isArray()) {
            int n = Array.getLength(a);
            if (n != Array.getLength(b)) {
                differ(path, n + " elements where plain Java has " + Array.getLength(b));
                return;
            }
            Class<?> element = type.getComponentType();
            for (int i = 0; i < n; i++) {
                if (element.isPrimitive()) {
                    primitive(path + "[" + i + "]", element, Array.get(a, i), Array.get(b, i));
                } else {
                    same(path + "[" + i + "]", Array.get(a, i), Array.get(b, i));
                }
            }
            return;
        }
        if (type.isEnum() || type.getName().startsWith("java.lang.")) {
            if (!a.equals(b)) differ(path, a + " where plain Java has " + b);
            return;
        }
        try {
            for (Field f : fields(type)) {
                Class<?> t = f.getType();
                if (t.isPrimitive()) {
                    primitive(path + "." + f.getName(), t, f.get(a), f.get(b));
                } else {
                    same(path + "." + f.getName(), f.get(a), f.get(b));
                }
            }
        } catch (IllegalAccessException e) {
            throw new IllegalStateException(e);
        }
    }

    private void primitive(String path, Class<?> t, Object a, Object b) {
        boolean equal;
        if (t == double.class) {
            equal = Double.doubleToRawLongBits((Double) a) == Double.doubleToRawLongBits((Double) b);
        } else if (t == float.class) {
            equal = Float.floatToRawIntBits((Float) a) == Float.floatToRawIntBits((Float) b);
        } else {
            equal = a.equals(b);
        }
        if (!equal) differ(path, bits(a) + " where plain Java has " + bits(b));
    }

    private static String bits(Object v) {
        if (v instanceof Double) return v + " (0x" + Long.toHexString(Double.doubleToRawLongBits((Double) v)) + ")";
        if (v instanceof Float) return v + " (0x" + Integer.toHexString(Float.floatToRawIntBits((Float) v)) + ")";
        return String.valueOf(v);
    }

    private static String quote(String s) {
        return s.length() > 60 ? "\"" + s.substring(0, 60) + "...\"" : "\"" + s + "\"";
    }

    private static Field[] fields(Class<?> type) {
        return FIELDS.computeIfAbsent(type, c -> {
            List<Field> all = new ArrayList<>();
            for (Class<?> k = c; k != null && k != Object.class; k = k.getSuperclass()) {
                for (Field f : k.getDeclaredFields()) {
                    if (Modifier.isStatic(f.getModifiers())) continue;
                    f.setAccessible(true);
                    all.add(f);
                }
            }
            return all.toArray(new Field[0]);
        });
    }
}
