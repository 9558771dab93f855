package vorn.soak;

/**
 * The part of the driver that calls the library: its classes live in a class loader of their
 * own with the server's classes, one per load of the library, so that dropping the loader
 * unloads the library. The JVM's side ({@link Child}) sees it through this interface only.
 */
public interface Session {
    /** Loads the library from the session's own class, so that it belongs to that loader. */
    void load(String library);

    /** Scripts the module's standing answers of the round; the same round gives the same script. */
    void beginRound(Round round);

    /** The body of one calling thread: random calls until {@link Host#stopping()}. */
    Runnable actor(int index, long seed);

    /**
     * With every calling thread stopped: closes the interface, disconnects and releases what
     * the session holds, so that the module gets everything back.
     */
    void quiesce();

    /**
     * After a quiet point found blocks not handed back: ends whatever stream the library still
     * runs (a filter of an empty list), so that the module's reset frees nothing the library
     * still reads.
     */
    void endStrayStream();
}
