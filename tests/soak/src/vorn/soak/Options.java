package vorn.soak;

import java.util.ArrayList;
import java.util.List;

/** The soak's command line. */
public final class Options {
    /** How long to run, in seconds. */
    public long durationSeconds = defaultDuration();
    /** The seed of every random choice; printed at the start and in every failure. */
    public long seed = System.nanoTime() ^ (Runtime.getRuntime().freeMemory() << 21);
    public boolean seedGiven;
    /** Java threads calling the library at once. */
    public int threads = 6;
    /** A native call that takes longer is reported with its stack. */
    public long callBoundSeconds = 20;
    /** A held module call is let go within this many milliseconds. */
    public long holdMaxMillis = 4000;
    /** After this many failures the run stops. */
    public int maxFailures = 20;
    /** The child JVM's output goes here (the supervisor's side). */
    public String log;
    /** This JVM is the one that calls the library. */
    public boolean child;

    private static long defaultDuration() {
        String v = System.getenv("VORNIMP_SOAK_SECONDS");
        if (v == null || v.isBlank()) return 300;
        return Long.parseLong(v.trim());
    }

    public static Options parse(String[] args) {
        Options o = new Options();
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            switch (a) {
                case "--duration": o.durationSeconds = Long.parseLong(value(args, ++i, a)); break;
                case "--seed": o.seed = Long.parseLong(value(args, ++i, a)); o.seedGiven = true; break;
                case "--threads": o.threads = Integer.parseInt(value(args, ++i, a)); break;
                case "--call-bound": o.callBoundSeconds = Long.parseLong(value(args, ++i, a)); break;
                case "--hold-max-ms": o.holdMaxMillis = Long.parseLong(value(args, ++i, a)); break;
                case "--max-failures": o.maxFailures = Integer.parseInt(value(args, ++i, a)); break;
                case "--log": o.log = value(args, ++i, a); break;
                case "--child": o.child = true; break;
                case "-h":
                case "--help":
                    System.out.println(USAGE);
                    System.exit(0);
                    break;
                default:
                    System.err.println("soak: unknown option " + a + "\n" + USAGE);
                    System.exit(2);
            }
        }
        if (o.durationSeconds < 1 || o.threads < 1 || o.callBoundSeconds < 1 || o.holdMaxMillis < 1) {
            System.err.println("soak: durations and counts must be positive\n" + USAGE);
            System.exit(2);
        }
        return o;
    }

    private static String value(String[] args, int i, String option) {
        if (i >= args.length || args[i].startsWith("--")) {
            System.err.println("soak: " + option + " needs a value\n" + USAGE);
            System.exit(2);
        }
        return args[i];
    }

    /** The options that the child JVM gets (the seed always given). */
    List<String> forChild() {
        List<String> out = new ArrayList<>();
        out.add("--child");
        out.add("--duration");
        out.add(Long.toString(durationSeconds));
        out.add("--seed");
        out.add(Long.toString(seed));
        out.add("--threads");
        out.add(Integer.toString(threads));
        out.add("--call-bound");
        out.add(Long.toString(callBoundSeconds));
        out.add("--hold-max-ms");
        out.add(Long.toString(holdMaxMillis));
        out.add("--max-failures");
        out.add(Integer.toString(maxFailures));
        return out;
    }

    static final String USAGE = String.join("\n",
            "Usage: vornimp-soak [--duration SECONDS] [--seed S] [--threads N] [--call-bound SECONDS]",
            "                    [--hold-max-ms MS] [--max-failures N] [--log FILE]",
            "Runs a random mix of every native of the library from N threads against a test module",
            "that misbehaves at random, for SECONDS (default: $VORNIMP_SOAK_SECONDS, else 300).",
            "--seed S replays the choices of an earlier run (its seed is printed at its start).",
            "A call that takes longer than --call-bound (default 20 s) is reported with its stack.");
}
