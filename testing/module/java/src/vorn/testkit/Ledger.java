package vorn.testkit;

/**
 * A snapshot of the ownership ledger: what the library has not yet handed back
 * and every misuse so far.
 */
public final class Ledger {
    public final int outstandingTexts;
    public final int outstandingAnswers;
    public final int misuses;
    public final long textsHandedOut;
    public final long answersHandedOut;
    public final long bytesOutstanding;
    private final String report;

    Ledger(long[] state, String report) {
        outstandingTexts = (int) state[0];
        outstandingAnswers = (int) state[1];
        misuses = (int) state[2];
        textsHandedOut = state[3];
        answersHandedOut = state[4];
        bytesOutstanding = state[5];
        this.report = report;
    }

    /** Nothing outstanding and no misuse. */
    public boolean balanced() {
        return outstandingTexts == 0 && outstandingAnswers == 0 && misuses == 0;
    }

    /** One line per outstanding item and per misuse, in call order. */
    public String report() {
        return report;
    }

    @Override
    public String toString() {
        return report;
    }
}
