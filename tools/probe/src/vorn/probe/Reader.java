package vorn.probe;

import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;
import java.util.concurrent.ConcurrentHashMap;

/**
 * Reads what the probe shows of the objects the library builds, through reflection: with the
 * server's own classes in place of the library's copies (--classpath), a getter the probe knows may
 * not be there. What cannot be read is noted once, to be reported, and reads as null.
 */
final class Reader {
    private Reader() {}

    private static final Object NONE = new Object();
    private static final Map<String, Object> METHODS = new ConcurrentHashMap<>();
    private static final Set<String> MISSING = new TreeSet<>();

    /** The value of {@code getter()} on {@code o}, or null when o is null or has no such getter. */
    static Object get(Object o, String getter) {
        if (o == null) return null;
        Class<?> c = o.getClass();
        Object m = METHODS.computeIfAbsent(c.getName() + "#" + getter, k -> {
            try {
                Method method = c.getMethod(getter);
                method.setAccessible(true);
                return method;
            } catch (NoSuchMethodException | RuntimeException e) {
                return NONE;
            }
        });
        if (m == NONE) {
            missing(c.getSimpleName() + "." + getter + "()");
            return null;
        }
        try {
            return ((Method) m).invoke(o);
        } catch (ReflectiveOperationException | RuntimeException e) {
            missing(c.getSimpleName() + "." + getter + "()");
            return null;
        }
    }

    static String text(Object o, String getter) {
        Object v = get(o, getter);
        return v == null ? null : String.valueOf(v);
    }

    static boolean flag(Object o, String getter) {
        return Boolean.TRUE.equals(get(o, getter));
    }

    static int number(Object o, String getter) {
        Object v = get(o, getter);
        return v instanceof Number n ? n.intValue() : 0;
    }

    static Object[] array(Object o, String getter) {
        Object v = get(o, getter);
        return v instanceof Object[] a ? a : null;
    }

    /** A double field of {@code o} by name (the statistics' s0 to s7), or NaN. */
    static double field(Object o, String name) {
        for (Class<?> c = o.getClass(); c != null; c = c.getSuperclass()) {
            try {
                Field f = c.getDeclaredField(name);
                f.setAccessible(true);
                return f.getDouble(o);
            } catch (NoSuchFieldException e) {
                // the superclass may have it
            } catch (ReflectiveOperationException | RuntimeException e) {
                break;
            }
        }
        missing(o.getClass().getSimpleName() + "." + name);
        return Double.NaN;
    }

    static synchronized void missing(String what) {
        MISSING.add(what);
    }

    /** What could not be read, in name order; emptied. */
    static synchronized Set<String> takeMissing() {
        Set<String> out = new TreeSet<>(MISSING);
        MISSING.clear();
        return out;
    }
}
