package vorn.eservice.extimp;

/** A failure reported by the native library. */
public class NativeException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    private final String shortMessage;
    private final String detailMessage;
    private final String sourceFile;
    private final String functionName;
    private final int lineNumber;

    public NativeException(String shortMessage, String detailMessage, String sourceFile,
            String functionName, int lineNumber) {
        super(detailMessage == null ? shortMessage : shortMessage + " " + detailMessage);
        this.shortMessage = shortMessage;
        this.detailMessage = detailMessage;
        this.sourceFile = sourceFile;
        this.functionName = functionName;
        this.lineNumber = lineNumber;
    }

    public String getShortMessage() { return shortMessage; }
    public String getDetailMessage() { return detailMessage; }
    public String getSourceFile() { return sourceFile; }
    public String getFunctionName() { return functionName; }
    public int getLineNumber() { return lineNumber; }

    @Override
    public String toString() {
        return "NativeException[shortMessage=" + shortMessage + ", detailMessage=" + detailMessage
                + ", sourceFile=" + sourceFile + ", functionName=" + functionName + ", lineNumber="
                + lineNumber + "]";
    }
}
