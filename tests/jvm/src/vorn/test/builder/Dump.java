package vorn.test.builder;

import java.lang.reflect.Array;
import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;

/**
 * A canonical text of an object graph of the library's value classes: every object with its exact
 * class and every field (superclass fields first, in declaration order), doubles as their raw
 * bits, arrays with their exact class, texts with every unit outside printable ASCII escaped. Two
 * graphs have the same text exactly when they are equal value for value, class for class.
 */
final class Dump {
    /**
     * A 32-bit HotSpot passes a JNI call's double arguments through the x87 unit, which quietens
     * a signalling NaN (sets the top bit of its payload); the builder's path keeps it as the
     * module gave it. Only there, the dump shows a signalling NaN quietened.
     */
    private static final boolean QUIETENED_BY_JNI = "32".equals(System.getProperty("sun.arch.data.model"));

    /**
     * Fields left out ({@code vornimp.test.unstableFields}, names separated by commas): for server
     * classes whose fields differ on every construction, or with who constructed the object.
     */
    private static final java.util.Set<String> LEFT_OUT = new java.util.HashSet<>(
            java.util.Arrays.asList(System.getProperty("vornimp.test.unstableFields", "").split(",")));

    private Dump() {}

    private static long bitsOf(double d) {
        long bits = Double.doubleToRawLongBits(d);
        boolean signalling = Double.isNaN(d) && (bits & 0x0008000000000000L) == 0;
        return QUIETENED_BY_JNI && signalling ? bits | 0x0008000000000000L : bits;
    }

    static String of(Object o) {
        return of(o, new HashSet<>());
    }

    /** The canonical text, adding to {@code classes} the name of every object's class in the graph. */
    static String of(Object o, Set<String> classes) {
        StringBuilder b = new StringBuilder();
        append(b, o, classes);
        return b.toString();
    }

    private static void append(StringBuilder b, Object o, Set<String> classes) {
        if (o == null) {
            b.append("null");
        } else if (o instanceof String) {
            b.append('"');
            for (char c : ((String) o).toCharArray()) {
                if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') b.append(c);
                else b.append(String.format("\\u%04X", (int) c));
            }
            b.append('"');
        } else if (o instanceof Double) {
            b.append("d:").append(Long.toHexString(bitsOf((Double) o)));
        } else if (o instanceof Boolean || o instanceof Byte || o instanceof Integer || o instanceof Long) {
            b.append(o.getClass().getSimpleName().charAt(0)).append(':').append(o);
        } else if (o.getClass().isArray()) {
            b.append(o.getClass().getName()).append('(').append(Array.getLength(o)).append("){");
            for (int i = 0; i < Array.getLength(o); i++) {
                if (i > 0) b.append(", ");
                append(b, Array.get(o, i), classes);
            }
            b.append('}');
        } else if (o.getClass().getName().startsWith("vorn.") || o.getClass().getName().startsWith("mox.")) {
            classes.add(o.getClass().getName());
            b.append(o.getClass().getName()).append('{');
            boolean first = true;
            for (Field f : fields(o.getClass())) {
                if (!first) b.append(", ");
                first = false;
                b.append(f.getName()).append('=');
                try {
                    append(b, f.get(o), classes);
                } catch (IllegalAccessException e) {
                    throw new AssertionError(e);
                }
            }
            b.append('}');
        } else {
            throw new AssertionError("no canonical form for " + o.getClass());
        }
    }

    private static List<Field> fields(Class<?> c) {
        List<Field> out = new ArrayList<>();
        if (c.getSuperclass() != null && c.getSuperclass() != Object.class) out.addAll(fields(c.getSuperclass()));
        for (Field f : c.getDeclaredFields()) {
            if (Modifier.isStatic(f.getModifiers()) || LEFT_OUT.contains(f.getName())) continue;
            f.setAccessible(true);
            out.add(f);
        }
        return out;
    }
}
