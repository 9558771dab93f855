package vorn.probe;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import vorn.eservice.extimp.NativeException;

/** What the probe found, step by step, as text or as one JSON document. */
final class Report {
    enum Status {
        OK("ok"), WARNING("warning"), FAILED("FAILED"), SKIPPED("skipped");

        final String word;

        Status(String word) {
            this.word = word;
        }
    }

    /**
     * Marks, inside a text line, where its continuation lines start when it is wrapped (else they
     * start two columns in from the line's indent). Never printed.
     */
    static final char HANG = '\u0001';

    /** One step: its outcome, time, a one-line summary, detail lines and JSON details. */
    static final class Step {
        final int number;
        final String name;
        Status status = Status.OK;
        double millis;
        String summary = "";
        final List<String> lines = new ArrayList<>();
        final Map<String, Object> details = new LinkedHashMap<>();
        final List<Map<String, Object>> errors = new ArrayList<>();

        Step(int number, String name) {
            this.number = number;
            this.name = name;
        }

        /** A call of this step failed; the step fails and goes on where it can. */
        void fail(String call, Throwable t) {
            status = Status.FAILED;
            errors.add(describe(call, t));
        }

        void fail(String why) {
            status = Status.FAILED;
            Map<String, Object> m = new LinkedHashMap<>();
            m.put("message", why);
            errors.add(m);
        }

        void warn(String why) {
            if (status == Status.OK) status = Status.WARNING;
            lines.add("warning: " + HANG + why);
            details.computeIfAbsent("warnings", k -> new ArrayList<String>());
            @SuppressWarnings("unchecked")
            List<String> warnings = (List<String>) details.get("warnings");
            warnings.add(why);
        }

        void skip(String why) {
            status = Status.SKIPPED;
            summary = why;
        }

        boolean failed() {
            return status == Status.FAILED;
        }
    }

    final List<Step> steps = new ArrayList<>();
    /** The width the text report's lines are wrapped to. */
    int width = 80;
    final Map<String, Object> header = new LinkedHashMap<>();
    /** The library's counters at the end of the run (Counters.details); null before. */
    Map<String, Object> counters;
    private final List<String> secrets = new ArrayList<>();

    Step step(int number, String name) {
        Step s = new Step(number, name);
        steps.add(s);
        return s;
    }

    boolean failed() {
        return steps.stream().anyMatch(Step::failed);
    }

    /** A text that must never be printed (the login, the password in it). */
    void secret(String text) {
        if (text == null || text.length() < 3) return;
        secrets.add(text);
        // Also as a module that turned it into UTF-8 would show it back: its bytes read as the code page.
        String mangled = ModuleRecords.Cp1250.decode(text.getBytes(java.nio.charset.StandardCharsets.UTF_8));
        if (!mangled.equals(text)) secrets.add(mangled);
    }

    String mask(String text) {
        for (String s : secrets) {
            text = text.replace(s, "***");
            String escaped = Json.write(s).trim();
            escaped = escaped.substring(1, escaped.length() - 1);
            text = text.replace(escaped, "***");
        }
        return text;
    }

    /** The five fields of a NativeException (and of those suppressed by it), or what another Throwable says. */
    static Map<String, Object> describe(String call, Throwable t) {
        Map<String, Object> m = new LinkedHashMap<>();
        if (call != null) m.put("call", call);
        m.put("type", t.getClass().getName());
        if (t instanceof NativeException n) {
            m.put("shortMessage", n.getShortMessage());
            m.put("detailMessage", n.getDetailMessage());
            m.put("sourceFile", n.getSourceFile());
            m.put("functionName", n.getFunctionName());
            m.put("lineNumber", n.getLineNumber());
        } else {
            m.put("message", String.valueOf(t.getMessage()));
        }
        if (t.getSuppressed().length > 0) {
            List<Map<String, Object>> suppressed = new ArrayList<>();
            for (Throwable s : t.getSuppressed()) suppressed.add(describe(null, s));
            m.put("suppressed", suppressed);
        }
        if (!(t instanceof NativeException) && t.getCause() != null) m.put("cause", describe(null, t.getCause()));
        return m;
    }

    static void render(List<String> out, Map<String, Object> failure, String indent) {
        Object call = failure.get("call");
        Object type = failure.get("type");
        if (type == null) {
            out.add(indent + failure.get("message"));
            return;
        }
        String simple = String.valueOf(type).replaceFirst(".*\\.", "");
        out.add(indent + (call != null ? call + ": " : "") + simple);
        for (String field : List.of("shortMessage", "detailMessage", "sourceFile", "functionName", "lineNumber",
                "message")) {
            if (!failure.containsKey(field)) continue;
            String value = String.valueOf(failure.get(field));
            String[] parts = value.split("\n", -1);
            out.add(String.format("%s  %-14s %s%s", indent, field, HANG, parts[0]));
            for (int i = 1; i < parts.length; i++) out.add(indent + "  " + " ".repeat(15) + HANG + parts[i]);
        }
        for (String nested : List.of("suppressed", "cause")) {
            Object value = failure.get(nested);
            if (value instanceof List<?> list) {
                for (Object s : list) {
                    out.add(indent + "  " + nested + ":");
                    render(out, cast(s), indent + "    ");
                }
            } else if (value != null) {
                out.add(indent + "  " + nested + ":");
                render(out, cast(value), indent + "    ");
            }
        }
    }

    @SuppressWarnings("unchecked")
    private static Map<String, Object> cast(Object o) {
        return (Map<String, Object>) o;
    }

    /** The lines of one step in the text report. */
    String text(Step s) {
        List<String> out = new ArrayList<>();
        out.add(String.format(Locale.ROOT, "%2d  %-15s %-8s %10s  %s%s", s.number, s.name, s.status.word,
                s.status == Status.SKIPPED ? "" : millis(s.millis), HANG, s.summary));
        for (String line : s.lines) out.add("      " + line);
        for (Map<String, Object> e : s.errors) render(out, e, "      ");
        return lines(out);
    }

    /** Lines of the text report: masked, then wrapped (a secret split over two lines would show). */
    String lines(List<String> lines) {
        StringBuilder text = new StringBuilder();
        for (String line : mask(String.join("\n", lines)).split("\n", -1)) {
            for (String part : wrap(line, width)) text.append(part).append('\n');
        }
        return text.toString();
    }

    /**
     * Breaks a line at spaces into lines of at most {@code width} columns; the continuation lines
     * start at the line's {@link #HANG} mark. A word longer than the room stays whole.
     */
    static List<String> wrap(String line, int width) {
        int mark = line.indexOf(HANG);
        String text = line.replace(String.valueOf(HANG), "");
        if (text.length() <= width && text.indexOf('\t') < 0) return List.of(text);
        if (text.indexOf('\t') >= 0) {
            text = expandTabs(text);
            if (mark >= 0) mark = expandTabs(line.substring(0, mark)).length();
            if (text.length() <= width) return List.of(text);
        }
        int leading = 0;
        while (leading < text.length() && text.charAt(leading) == ' ') leading++;
        // Where the mark leaves too little room, the line breaks anywhere after its indent and
        // continues as detail lines do.
        if (mark > width - 30) mark = -1;
        int start = mark >= 0 ? mark : leading;
        int hang = mark >= 0 ? mark : Math.min(Math.max(6, leading + 2), width / 2);
        String rest = text.substring(start);
        List<String> out = new ArrayList<>();
        String current = text.substring(0, start);
        int at = 0;
        while (at < rest.length()) {
            int room = width - current.length();
            int end = -1;
            if (rest.length() - at <= room) {
                end = rest.length();
            } else {
                for (int i = Math.min(rest.length() - 1, at + room); i > at; i--) {
                    if (rest.charAt(i) == ' ') {
                        end = i;
                        break;
                    }
                }
                if (end < 0) {
                    if (!current.isBlank() && current.length() > hang) {
                        // The word fits better on a line of its own.
                        out.add(current.stripTrailing());
                        current = " ".repeat(hang);
                        continue;
                    }
                    end = rest.indexOf(' ', at);
                    if (end < 0) end = rest.length();
                }
            }
            out.add((current + rest.substring(at, end)).stripTrailing());
            at = end;
            while (at < rest.length() && rest.charAt(at) == ' ') at++;
            current = " ".repeat(hang);
        }
        if (out.isEmpty()) out.add(current.stripTrailing());
        return out;
    }

    private static String expandTabs(String text) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c == '\t') {
                do {
                    out.append(' ');
                } while (out.length() % 8 != 0);
            } else {
                out.append(c);
            }
        }
        return out.toString();
    }

    String closingLine() {
        long failed = steps.stream().filter(Step::failed).count();
        long skipped = steps.stream().filter(s -> s.status == Status.SKIPPED).count();
        long warned = steps.stream().filter(s -> s.status == Status.WARNING).count();
        List<String> notes = new ArrayList<>();
        if (skipped > 0) notes.add(skipped + " skipped");
        if (warned > 0) notes.add(warned + (warned == 1 ? " with a warning" : " with warnings"));
        return failed == 0
                ? String.format("result: every step passed%s%n", notes.isEmpty() ? "" : " (" + String.join(", ", notes) + ")")
                : String.format("result: %d of %d steps failed%n", failed, steps.size());
    }

    String json() {
        Map<String, Object> doc = new LinkedHashMap<>(header);
        doc.put("ok", !failed());
        List<Object> list = new ArrayList<>();
        for (Step s : steps) list.add(json(s));
        doc.put("steps", list);
        if (counters != null) doc.put("counters", counters);
        return mask(Json.write(doc));
    }

    private static Map<String, Object> json(Step s) {
        Map<String, Object> m = new LinkedHashMap<>();
        m.put("number", s.number);
        m.put("name", s.name);
        m.put("status", s.status.name().toLowerCase(Locale.ROOT));
        m.put("millis", Math.round(s.millis * 1000) / 1000.0);
        m.put("summary", s.summary);
        m.put("details", s.details);
        m.put("errors", s.errors);
        return m;
    }

    /**
     * The report should the JVM crash now, in step {@code running} of {@code names} (null: after
     * the last step, at the JVM's exit): the steps done as they ended, the running one failed with
     * the crash, the others skipped; {@code report} is where the JVM's crash report goes. The
     * launcher prints it in place of the report the probe could not finish.
     */
    String crashJson(Integer running, List<String> names, String report) {
        Map<String, Object> doc = new LinkedHashMap<>(header);
        doc.put("ok", false);
        Map<String, Object> crash = new LinkedHashMap<>();
        crash.put("step", running);
        crash.put("name", running == null ? null : names.get(running - 1));
        crash.put("report", report);
        doc.put("crash", crash);
        String where = running == null ? "after the last step" : "in step " + running + ", " + names.get(running - 1);
        List<Object> list = new ArrayList<>();
        for (int number = 1; number <= names.size(); number++) {
            Step s = null;
            for (Step done : steps) if (done.number == number) s = done;
            if (s != null && (running == null || number < running)) {
                list.add(json(s));
                continue;
            }
            Step crashed = new Step(number, names.get(number - 1));
            if (running != null && number == running) {
                crashed.fail("the JVM crashed in this step; its crash report is in " + report);
                crashed.summary = "the JVM crashed";
            } else {
                crashed.skip("the JVM crashed " + where);
            }
            list.add(json(crashed));
        }
        doc.put("steps", list);
        return mask(Json.write(doc));
    }

    static String millis(double ms) {
        return ms >= 10_000 ? String.format(Locale.ROOT, "%.1f s", ms / 1000)
                : String.format(Locale.ROOT, "%.1f ms", ms);
    }
}
