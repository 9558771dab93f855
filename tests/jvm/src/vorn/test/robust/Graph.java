package vorn.test.robust;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Array;
import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

/**
 * Fields filled to their last byte, each with its own letter, and the strings found anywhere in a
 * converted result: a read past a field shows up as a letter that belongs to another field, as a
 * byte of a number, or as a crash at a guard page.
 */
final class Graph {
    /** Filler for the numbers that follow a text field: no zero byte to stop a read past it. */
    static final int NO_ZERO_INT = 0x7A7A7A7A;
    static final double NO_ZERO_DOUBLE = Double.longBitsToDouble(0x7A7A7A7A7A7A7A7AL);

    private final Map<Character, Integer> widths = new TreeMap<>();
    private char next = 'A';

    /** A field of `width` bytes, all one new letter, without a terminator. */
    byte[] full(int width) {
        char letter = next++;
        if (letter == 'Z' + 1) letter = next = 'a';
        if (letter == 'z') throw new IllegalStateException("out of letters");
        widths.put(letter, width);
        byte[] b = new byte[width];
        Arrays.fill(b, (byte) letter);
        return b;
    }

    /**
     * Every string reachable from `result` is one run of a letter handed out by {@link #full}, as
     * long as its field or one byte shorter, and every letter handed out arrives.
     */
    void assertEveryFieldWholeAndAlone(Object result) {
        assertFieldsWholeAndAlone(result, "");
    }

    /** As above, except that the fields of the letters in `absent` are not part of `result`. */
    void assertFieldsWholeAndAlone(Object result, String absent) {
        Map<Character, Integer> seen = new TreeMap<>();
        for (String s : strings(result)) {
            assertTrue(!s.isEmpty(), "an empty string in " + result);
            char c = s.charAt(0);
            Integer width = widths.get(c);
            assertTrue(width != null, "string " + printable(s) + " is no field's");
            assertTrue(s.chars().allMatch(x -> x == c), "read past field " + c + ": " + printable(s));
            assertTrue(s.length() == width || s.length() == width - 1,
                    "field " + c + " of " + width + " bytes arrived as " + s.length() + " characters");
            seen.merge(c, 1, Integer::sum);
        }
        Map<Character, Integer> expected = new TreeMap<>(widths);
        for (char c : absent.toCharArray()) expected.remove(c);
        assertEquals(expected.keySet(), seen.keySet(), "fields that arrived");
    }

    static String printable(String s) {
        StringBuilder b = new StringBuilder("\"");
        for (char c : s.toCharArray()) b.append(c >= 0x20 && c < 0x7F ? String.valueOf(c) : String.format("\\u%04X", (int) c));
        return b.append('"').toString();
    }

    /** Every String in the object graph of the library's value classes. */
    static List<String> strings(Object root) {
        List<String> out = new ArrayList<>();
        walk(root, out, new IdentityHashMap<>());
        return out;
    }

    private static void walk(Object o, List<String> out, IdentityHashMap<Object, Boolean> done) {
        if (o == null || done.put(o, Boolean.TRUE) != null) return;
        if (o instanceof String) {
            out.add((String) o);
            return;
        }
        Class<?> c = o.getClass();
        if (c.isArray()) {
            if (!c.getComponentType().isPrimitive())
                for (int i = 0; i < Array.getLength(o); i++) walk(Array.get(o, i), out, done);
            return;
        }
        if (!c.getName().startsWith("vorn.") && !c.getName().startsWith("mox.")) return;
        for (; c != null && c != Object.class; c = c.getSuperclass()) {
            for (Field f : c.getDeclaredFields()) {
                if (Modifier.isStatic(f.getModifiers()) || f.getType().isPrimitive()) continue;
                f.setAccessible(true);
                try {
                    walk(f.get(o), out, done);
                } catch (IllegalAccessException e) {
                    throw new AssertionError(e);
                }
            }
        }
    }
}
