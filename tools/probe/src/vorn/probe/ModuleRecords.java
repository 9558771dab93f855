package vorn.probe;

import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * The records a module answers with, looked at byte by byte by the probe's native helper on a
 * connection of its own (module_records.c): the mistakes of a module writer that the library
 * cannot report, since it cannot tell them from data. A size word that is not the record's length,
 * texts in UTF-8, text records left zeroed, and the statuses of a stream list.
 */
final class ModuleRecords {
    /** Records of one kind whose size word was checked, and how many were wrong (the first value). */
    record Size(String record, long checked, long wrong, int first, int expected, String where) {}

    /** Texts of one field that are UTF-8, with one of them. */
    record Utf8(String what, long count, byte[] example, String where) {}

    /** Text records: how many were looked at, how many have a reference at (0, 0), how many padding 0. */
    record Texts(long checked, long referenceZero, long paddingZero, String where) {}

    /** Why the records could not be looked at (null when they were). */
    final String unlooked;
    final List<Size> sizes = new ArrayList<>();
    final List<Utf8> texts = new ArrayList<>();
    Texts textRecords;
    /** The statuses of the stream list's entries, by value ("other" past the first eight). */
    final Map<String, Long> statuses = new LinkedHashMap<>();
    long listed;
    long fetched;
    /** The first command that failed ("map" for the map query) and its result, or null. */
    String failed;

    private ModuleRecords(String unlooked) {
        this.unlooked = unlooked;
    }

    private static native String[] catalogue(String file, byte[] login, byte[][] codes);

    private static native String[] stream(String file, byte[] login, byte[] code, byte[] territory, boolean flag,
            int parameter, int fetches);

    private static native String[] map(String file, byte[] login, byte[] query, int mode, byte[][] codes,
            double[] boundaries, boolean statistics);

    /** How many listed objects the look at a stream fetches: a sample, from the list's end. */
    static final int FETCHES = 8;

    /** Commands 1, 8 or 3, and 4 for each of {@code codes}. */
    static ModuleRecords ofCatalogue(Path file, String login, List<String> codes) {
        return call(login, bytes -> catalogue(file.toAbsolutePath().toString(), bytes, texts(codes)));
    }

    /** Command 10 as the stream issued it, and command 6 for a sample of its entries. */
    static ModuleRecords ofStream(Path file, String login, String code, String territory, boolean flag, int parameter) {
        return call(login, bytes -> stream(file.toAbsolutePath().toString(), bytes, text(code), text(territory), flag,
                parameter, FETCHES));
    }

    /** The map query as the library issued it. */
    static ModuleRecords ofMap(Path file, String login, String query, int mode, List<String> codes,
            List<Options.Boundary> boundaries, boolean statistics) {
        double[] corners = new double[5 * boundaries.size()];
        for (int i = 0; i < boundaries.size(); i++) {
            Options.Boundary b = boundaries.get(i);
            corners[5 * i] = b.xMin();
            corners[5 * i + 1] = b.yMin();
            corners[5 * i + 2] = b.xMax();
            corners[5 * i + 3] = b.yMax();
            corners[5 * i + 4] = b.flag();
        }
        return call(login, bytes -> map(file.toAbsolutePath().toString(), bytes, text(query), mode, texts(codes),
                corners, statistics));
    }

    private interface Look {
        String[] run(byte[] login);
    }

    private static ModuleRecords call(String login, Look look) {
        String failure = ModuleCatalogue.loadHelper();
        if (failure != null) return new ModuleRecords(failure);
        byte[] bytes = login.getBytes(ModuleCatalogue.nativeCharset());
        String[] lines;
        try {
            lines = look.run(bytes);
        } catch (UnsatisfiedLinkError e) {
            return new ModuleRecords("the probe's native helper lacks the look at records (an older helper?)");
        } finally {
            java.util.Arrays.fill(bytes, (byte) 0);
        }
        if (lines == null || lines.length == 0) return new ModuleRecords("the probe's native helper failed");
        ModuleRecords r = new ModuleRecords(lines[0]);
        for (int i = 1; i < lines.length; i++) {
            if (lines[i] != null) r.parse(lines[i].split("\t", -1));
        }
        return r;
    }

    private void parse(String[] f) {
        switch (f[0]) {
            case "size" -> sizes.add(new Size(f[1], Long.parseLong(f[2]), Long.parseLong(f[3]), Integer.parseInt(f[4]),
                    Integer.parseInt(f[5]), f[6]));
            case "text" -> texts.add(new Utf8(f[1], Long.parseLong(f[2]), unhex(f[3]), f[4]));
            case "texts" -> textRecords = new Texts(Long.parseLong(f[1]), Long.parseLong(f[2]), Long.parseLong(f[3]), f[4]);
            case "status" -> statuses.put(f[1], Long.parseLong(f[2]));
            case "listed" -> {
                listed = Long.parseLong(f[1]);
                fetched = Long.parseLong(f[2]);
            }
            case "failed" -> failed = f[1] + " " + f[2];
            default -> {
                // A finding of a newer helper: not shown.
            }
        }
    }

    /** The findings, for the JSON report. */
    Map<String, Object> details() {
        Map<String, Object> m = new LinkedHashMap<>();
        m.put("lookedAt", unlooked == null);
        if (unlooked != null) {
            m.put("why", unlooked);
            return m;
        }
        List<Object> wrongSizes = new ArrayList<>();
        for (Size s : sizes) {
            if (s.wrong == 0) continue;
            Map<String, Object> w = new LinkedHashMap<>();
            w.put("record", s.record);
            w.put("where", s.where);
            w.put("checked", s.checked);
            w.put("wrong", s.wrong);
            w.put("first", s.first);
            w.put("expected", s.expected);
            wrongSizes.add(w);
        }
        m.put("wrongSizes", wrongSizes);
        List<Object> utf8 = new ArrayList<>();
        for (Utf8 t : texts) utf8.add(Map.of("field", t.what, "where", t.where, "count", t.count));
        m.put("utf8Texts", utf8);
        if (textRecords != null) {
            m.put("textRecords", Map.of("checked", textRecords.checked, "referenceAtZero", textRecords.referenceZero,
                    "paddingZero", textRecords.paddingZero));
        }
        if (!statuses.isEmpty()) m.put("listStatuses", statuses);
        return m;
    }

    /**
     * The warnings of what was found, into {@code step}: wrong sizes, zeroed text records; texts
     * in UTF-8 go to {@code utf8} (one warning per step, with the error texts the step met).
     */
    void warn(Report.Step step, Utf8Texts utf8) {
        if (unlooked != null) {
            step.lines.add("records not looked at: " + Report.HANG + unlooked);
            return;
        }
        List<String> zero = new ArrayList<>();
        List<String> other = new ArrayList<>();
        for (Size s : sizes) {
            if (s.wrong == 0) continue;
            String counted = (s.wrong < s.checked ? s.wrong + " of " + s.checked + " records"
                    : s.checked == 1 ? "the one record" : "all " + s.checked + " records") + " of " + s.where;
            if (s.first == 0) {
                zero.add(s.record + " (" + counted + ")");
            } else {
                other.add(s.record + " " + s.first + " where its length is " + s.expected + " (" + counted + ")");
            }
        }
        if (!zero.isEmpty()) {
            step.warn("records without their size: the size word is 0 in " + String.join(", ", zero)
                    + ". Set size to the record's length, sizeof the record, in every record the module answers"
                    + " with (docs/module-protocol.md, \"Records\")");
        }
        if (!other.isEmpty()) {
            step.warn("records whose size is not their length: " + String.join(", ", other) + ". The library reads"
                    + " every record by the layout of vornimp/module_abi.h, whatever size says: a module whose"
                    + " records hold another size was built against another layout (its own copies of the"
                    + " records, another header, or without #pragma pack(1)). Build against module_abi.h and"
                    + " set size to sizeof the record");
        }
        for (Utf8 t : texts) utf8.add(t.what.equals("EDIGetLastError")
                ? "the module's error text (EDIGetLastError after " + t.where + ")"
                : t.what + " (" + Probe.counted(t.count, "text") + ", " + t.where + ")", t.example);
        if (textRecords != null && textRecords.checked > 0) {
            boolean reference = textRecords.referenceZero == textRecords.checked;
            boolean padding = textRecords.paddingZero == textRecords.checked;
            String every = textRecords.checked == 1 ? "the one text record of " + textRecords.where
                    : "every one of the " + textRecords.checked + " text records of " + textRecords.where;
            if (reference) {
                step.warn(every + " has its reference point at (0,0) (TextRecord.referenceX and referenceY 0)"
                        + (padding ? " and a padding of 0 (TextRecord.noPadding 0, padding 0)" : "")
                        + ": the library makes " + (textRecords.checked == 1 ? "it a" : "each a") + " referenced"
                        + (padding ? ", padded" : "") + " text. A text record left zeroed has a reference point and a"
                        + " padding: for a text without a reference point set referenceX and referenceY to"
                        + " VORN_NO_REFERENCE (1e30)" + (padding ? ", and for one without padding noPadding to 1" : ""));
            } else if (padding) {
                step.warn(every + " has a padding of 0 (TextRecord.noPadding 0, padding 0): the library makes "
                        + (textRecords.checked == 1 ? "it a" : "each a") + " padded text. For a text without padding"
                        + " set noPadding to 1 (0 means padded)");
            }
        }
    }

    /** The stream list's statuses, as a phrase: "status 0", "statuses 0 and 2"; null when unknown. */
    String statusesOfTheList() {
        if (unlooked != null || statuses.isEmpty()) return null;
        List<String> values = new ArrayList<>(statuses.keySet());
        return (values.size() == 1 ? "status " : "statuses ") + String.join(", ", values);
    }

    private static byte[] text(String s) {
        return s == null ? new byte[0] : s.getBytes(ModuleCatalogue.nativeCharset());
    }

    private static byte[][] texts(List<String> list) {
        if (list == null) return new byte[0][];
        byte[][] out = new byte[list.size()][];
        for (int i = 0; i < out.length; i++) out[i] = text(list.get(i));
        return out;
    }

    private static byte[] unhex(String s) {
        byte[] out = new byte[s.length() / 2];
        for (int i = 0; i < out.length; i++) out[i] = (byte) Integer.parseInt(s.substring(2 * i, 2 * i + 2), 16);
        return out;
    }

    /**
     * Texts in UTF-8 that one step met, in records and in the module's error texts: one warning,
     * each text shown as the server reads it and as it was meant.
     */
    static final class Utf8Texts {
        /** How the entries of the module's error texts start. */
        static final String ERROR_TEXT = "the module's ";
        private final Map<String, byte[]> found = new LinkedHashMap<>();

        void add(String what, byte[] example) {
            // An error text met twice (in the library's exception and on the probe's own look) is one.
            String text = new String(example, StandardCharsets.ISO_8859_1);
            for (Map.Entry<String, byte[]> e : new ArrayList<>(found.entrySet())) {
                if (!what.startsWith(ERROR_TEXT) || !e.getKey().startsWith(ERROR_TEXT)) continue;
                String known = new String(e.getValue(), StandardCharsets.ISO_8859_1);
                if (known.contains(text)) return;
                if (text.contains(known)) found.remove(e.getKey());
            }
            found.putIfAbsent(what, example);
        }

        /**
         * A text as the library decoded it, the module's words perhaps among the library's own: its
         * words whose bytes are UTF-8 are kept.
         */
        void addDecoded(String what, String text) {
            if (text == null) return;
            List<String> words = new ArrayList<>();
            for (String word : text.split("\\s+")) {
                byte[] bytes = Cp1250.encode(word);
                if (bytes != null && Cp1250.looksUtf8(bytes)) words.add(word);
            }
            if (!words.isEmpty()) add(what, Cp1250.encode(String.join(" ", words)));
        }

        void warn(Report.Step step) {
            if (found.isEmpty()) return;
            List<String> each = new ArrayList<>();
            for (Map.Entry<String, byte[]> e : found.entrySet()) {
                each.add(e.getKey() + ": \"" + Cp1250.decode(e.getValue()) + "\" is UTF-8 for \""
                        + new String(e.getValue(), StandardCharsets.UTF_8) + "\"");
            }
            step.warn("texts in UTF-8 where the library reads Windows-1250 (the ANSI code page): "
                    + String.join("; ", each) + ". Write the module's texts, error texts included, in Windows-1250"
                    + " (docs/module-protocol.md, \"Texts\", shows how to keep them in a UTF-8 source)");
            step.details.put("utf8Texts", new ArrayList<>(found.keySet()));
        }
    }

    /** Windows-1250 as the library decodes it: the five bytes the code page leaves out stand for themselves. */
    static final class Cp1250 {
        private static final char[] HIGH = new char[128];

        static {
            java.nio.charset.Charset cs = ModuleCatalogue.nativeCharset();
            for (int b = 0x80; b <= 0xFF; b++) {
                String s = new String(new byte[] {(byte) b}, cs);
                HIGH[b - 0x80] = s.length() == 1 && s.charAt(0) != '\uFFFD' ? s.charAt(0) : (char) b;
            }
        }

        static String decode(byte[] bytes) {
            StringBuilder s = new StringBuilder(bytes.length);
            for (byte b : bytes) s.append(b >= 0 ? (char) b : HIGH[(b & 0xFF) - 0x80]);
            return s.toString();
        }

        /** The bytes the library decoded into {@code text}, or null when it holds a character it cannot give. */
        static byte[] encode(String text) {
            byte[] out = new byte[text.length()];
            for (int i = 0; i < text.length(); i++) {
                char c = text.charAt(i);
                if (c < 0x80) {
                    out[i] = (byte) c;
                    continue;
                }
                int b = -1;
                for (int k = 0; k < HIGH.length && b < 0; k++) if (HIGH[k] == c) b = 0x80 + k;
                if (b < 0) return null;
                out[i] = (byte) b;
            }
            return out;
        }

        /** As the native helper's looksUtf8: UTF-8 as a whole, with a letter of U+00C0 to U+017F. */
        static boolean looksUtf8(byte[] s) {
            boolean letters = false;
            for (int i = 0; i < s.length;) {
                int c = s[i] & 0xFF;
                int length = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
                if (length == 0 || i + length > s.length) return false;
                for (int k = 1; k < length; k++) if ((s[i + k] & 0xC0) != 0x80) return false;
                if (length == 2 && c >= 0xC3 && c <= 0xC5) letters = true;
                i += length;
            }
            return letters;
        }

        private Cp1250() {}
    }
}
