package vorn.server.kxgraphics;

/** Connections to the map database, kept by the caller. */
public final class KXConnection {
    private KXConnection() {}

    /** Connects with a login text; the connection handle, or 0. */
    public static native long connect(String login);

    public static native void disconnect(long connection);
}
