package vorn.soak;

/** One stretch of the run between two quiet points. */
public final class Round {
    /** From 1. */
    public final int number;
    /** The seed of the round's standing scripts. */
    public final long seed;
    /** The module every load of the round maps: its directory and file. */
    public final String moduleDirectory;
    public final String moduleFile;

    Round(int number, long seed, String moduleDirectory, String moduleFile) {
        this.number = number;
        this.seed = seed;
        this.moduleDirectory = moduleDirectory;
        this.moduleFile = moduleFile;
    }

    @Override
    public String toString() {
        return "round " + number + " (module " + moduleFile + ")";
    }
}
