package vorn.probe;

import java.io.PrintStream;
import java.util.Locale;
import java.util.function.Supplier;

/**
 * The line of the step that is running, at a terminal: redrawn every 200 ms with its elapsed time
 * (and, while a stream runs, its progress), so that a slow module shows that it works and a crash
 * of the JVM leaves on screen the step it happened in.
 */
final class Live {
    static final long PERIOD_MILLIS = 200;

    private final PrintStream terminal;
    private final boolean on;
    private final Thread ticker;
    private String line;
    private long start;
    private Supplier<String> progress;
    private int drawn;

    Live(PrintStream terminal, boolean on) {
        this.terminal = terminal;
        this.on = on;
        ticker = new Thread(this::tick, "probe-live-line");
        ticker.setDaemon(true);
        if (on) ticker.start();
    }

    /** Step {@code number} {@code name} starts: its line is drawn at once. */
    synchronized void start(int number, String name) {
        line = String.format(Locale.ROOT, "%2d  %-15s %-8s", number, name, "running");
        start = System.nanoTime();
        progress = null;
        draw();
    }

    /** While the step runs, {@code progress} adds to its line (null: nothing). */
    synchronized void progress(Supplier<String> progress) {
        this.progress = progress;
        draw();
    }

    /** The step ended: its line goes, for the step's report to take its place. */
    synchronized void end() {
        if (!on || line == null) return;
        line = null;
        progress = null;
        terminal.print("\r" + " ".repeat(drawn) + "\r");
        terminal.flush();
        drawn = 0;
    }

    private synchronized void draw() {
        if (!on || line == null) return;
        String text = line + String.format(Locale.ROOT, " %10s", Report.millis((System.nanoTime() - start) / 1e6));
        if (progress != null) {
            String p = progress.get();
            if (p != null) text += "  " + p;
        }
        int width = Math.max(40, Options.columnsOfTerminal() - 1);
        if (text.length() > width) text = text.substring(0, width);
        terminal.print("\r" + text + (text.length() < drawn ? " ".repeat(drawn - text.length()) : ""));
        terminal.flush();
        drawn = text.length();
    }

    private void tick() {
        while (true) {
            try {
                Thread.sleep(PERIOD_MILLIS);
            } catch (InterruptedException e) {
                return;
            }
            draw();
        }
    }
}
