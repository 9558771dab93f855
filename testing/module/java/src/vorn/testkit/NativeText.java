package vorn.testkit;

import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.Charset;
import java.nio.charset.CodingErrorAction;

/** Native text of the module interface: Windows-1250 bytes. */
public final class NativeText {
    /** The code page of every native text the kit writes or reads. */
    public static final Charset CHARSET = Charset.forName("windows-1250");

    private NativeText() {}

    /**
     * Encodes a Java string as Windows-1250.
     *
     * @throws IllegalArgumentException if a character has no Windows-1250 form
     */
    public static byte[] encode(String text) {
        try {
            ByteBuffer b = CHARSET.newEncoder()
                    .onMalformedInput(CodingErrorAction.REPORT)
                    .onUnmappableCharacter(CodingErrorAction.REPORT)
                    .encode(CharBuffer.wrap(text));
            byte[] out = new byte[b.remaining()];
            b.get(out);
            return out;
        } catch (CharacterCodingException e) {
            throw new IllegalArgumentException("\"" + text + "\" has characters without a Windows-1250 form", e);
        }
    }

    /**
     * Decodes Windows-1250 bytes as the system does: the five bytes without a character of
     * their own (81 83 88 90 98) become the units of the same value, not U+FFFD.
     */
    public static String decode(byte[] bytes, int offset, int length) {
        char[] text = new String(bytes, offset, length, CHARSET).toCharArray();
        for (int i = 0; i < text.length; i++) {
            if (text[i] == '\uFFFD') text[i] = (char) (bytes[offset + i] & 0xFF);
        }
        return new String(text);
    }

    public static String decode(byte[] bytes) {
        return decode(bytes, 0, bytes.length);
    }
}
