package vorn.common;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Base of the immutable value classes that the native library builds.
 *
 * <p>A subclass lists its fields once, in constructor order, in {@link #fields}; equality, hash
 * code and text all come from that list. Two values are equal only when they are of exactly the
 * same class and every field is equal: doubles bit for bit (as {@link Double#equals} compares
 * them, so {@code NaN} equals {@code NaN} and {@code 0.0} differs from {@code -0.0}), arrays
 * element by element, a null array never equal to an empty one.
 */
public abstract class Value {
    protected Value() {}

    /**
     * Adds this value's fields to {@code fields}, in constructor order. A subclass of a value class
     * adds the fields of its superclass first ({@code super.fields(fields)}).
     */
    protected abstract void fields(Fields fields);

    @Override
    public final boolean equals(Object other) {
        if (this == other) {
            return true;
        }
        if (other == null || other.getClass() != getClass()) {
            return false;
        }
        return Arrays.deepEquals(collect().values(), ((Value) other).collect().values());
    }

    @Override
    public final int hashCode() {
        return 31 * getClass().getName().hashCode() + Arrays.deepHashCode(collect().values());
    }

    /** One line: the class name without its package, then every field with its name. */
    @Override
    public String toString() {
        Fields fields = collect();
        StringBuilder text = new StringBuilder(displayName(getClass())).append('[');
        for (int i = 0; i < fields.names.size(); i++) {
            if (i > 0) {
                text.append(", ");
            }
            text.append(fields.names.get(i)).append('=');
            appendValue(text, fields.values.get(i));
        }
        return text.append(']').toString();
    }

    /** Copy of an array for a getter; null stays null. */
    protected static <T> T[] copyOf(T[] array) {
        return array == null ? null : array.clone();
    }

    private Fields collect() {
        Fields fields = new Fields();
        fields(fields);
        return fields;
    }

    /** {@code vorn.common.impexp.kxv.Text$Linear$Padded} becomes {@code Text.Linear.Padded}. */
    private static String displayName(Class<?> type) {
        String name = type.getName();
        return name.substring(name.lastIndexOf('.') + 1).replace('$', '.');
    }

    private static void appendValue(StringBuilder text, Object value) {
        if (value instanceof String) {
            appendQuoted(text, (String) value);
        } else if (value instanceof Object[]) {
            Object[] array = (Object[]) value;
            text.append('[');
            for (int i = 0; i < array.length; i++) {
                if (i > 0) {
                    text.append(", ");
                }
                appendValue(text, array[i]);
            }
            text.append(']');
        } else {
            text.append(value);
        }
    }

    /** Quoted, with quotes, backslashes and control characters escaped, so the text stays one line. */
    private static void appendQuoted(StringBuilder text, String value) {
        text.append('"');
        for (int i = 0; i < value.length(); i++) {
            char c = value.charAt(i);
            if (c == '"' || c == '\\') {
                text.append('\\').append(c);
            } else if (c < 0x20 || c == 0x7f) {
                text.append(String.format("\\u%04x", (int) c));
            } else {
                text.append(c);
            }
        }
        text.append('"');
    }

    /** The named fields of one value, in order. */
    public static final class Fields {
        private final List<String> names = new ArrayList<>();
        private final List<Object> values = new ArrayList<>();

        Fields() {}

        /** Adds one field; primitives arrive boxed, arrays as they are. */
        public Fields add(String name, Object value) {
            names.add(name);
            values.add(value);
            return this;
        }

        Object[] values() {
            return values.toArray();
        }
    }
}
