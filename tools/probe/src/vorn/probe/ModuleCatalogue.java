package vorn.probe;

import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * What the module itself answers to its catalogue commands (1, 8 and 3), asked by the probe's native
 * helper on a connection of its own. The library does not examine the results of commands 1 and 3,
 * so only this shows a catalogue that failed rather than one that is empty.
 */
final class ModuleCatalogue {
    /** One command as the module answered it. */
    record Answer(int command, String name, int result, int count, String lastError) {
        boolean failed() {
            return result != 0;
        }
    }

    /** Why the helper could not ask (null when it did). */
    final String unasked;
    final List<Answer> answers = new ArrayList<>();
    /** The module's text when it refused the helper's connection. */
    String connectText;

    private ModuleCatalogue(String unasked) {
        this.unasked = unasked;
    }

    /** The module's code page for texts: the library's on this system. */
    static Charset nativeCharset() {
        try {
            return Charset.forName("windows-1250");
        } catch (RuntimeException e) {
            return StandardCharsets.ISO_8859_1;
        }
    }

    private static boolean loaded;
    private static String loadFailure;

    /** Loads the probe's native helper once; null when it is loaded, else why not. */
    static synchronized String loadHelper() {
        if (loaded) return loadFailure;
        loaded = true;
        String file = System.getProperty("vornimp.probe.native", "");
        if (file.isEmpty() || !Files.isRegularFile(Path.of(file))) {
            loadFailure = "the probe's native helper is not installed" + (file.isEmpty() ? "" : " (" + file + ")");
        } else {
            try {
                System.load(file);
            } catch (UnsatisfiedLinkError e) {
                loadFailure = "the probe's native helper did not load: " + e.getMessage();
            }
        }
        return loadFailure;
    }

    private static native String ask(String file, byte[] login, int[] results, byte[][] texts);

    /** Asks the module at {@code file} with {@code login}. */
    static ModuleCatalogue of(Path file, String login) {
        String failure = loadHelper();
        if (failure != null) return new ModuleCatalogue(failure);
        int[] results = new int[9];
        byte[][] texts = new byte[4][];
        byte[] bytes = login.getBytes(nativeCharset());
        String unasked;
        try {
            unasked = ask(file.toAbsolutePath().toString(), bytes, results, texts);
        } finally {
            java.util.Arrays.fill(bytes, (byte) 0);
        }
        ModuleCatalogue c = new ModuleCatalogue(unasked);
        if (texts[3] != null) c.connectText = new String(texts[3], nativeCharset());
        if (unasked != null) return c;
        int[] commands = {1, 8, 3};
        String[] names = {"configurations", "extended code catalogue", "basic code catalogue"};
        for (int i = 0; i < 3; i++) {
            if (results[3 * i] == 0) continue;
            c.answers.add(new Answer(commands[i], names[i], results[3 * i + 1], results[3 * i + 2],
                    texts[i] == null ? null : new String(texts[i], nativeCharset())));
        }
        return c;
    }

    Answer answer(int command) {
        for (Answer a : answers) if (a.command == command) return a;
        return null;
    }
}
