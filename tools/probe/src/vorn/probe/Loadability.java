package vorn.probe;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;

/**
 * Why the system would not load a module file into this JVM: a file for another system, pointer
 * width or machine, or needed libraries that the system's search does not find. It follows the
 * loader's rules closely enough to name the culprit; the loader's own reason (the suppressed
 * exception of the failed load) remains the authority.
 */
final class Loadability {
    private Loadability() {}

    static final boolean WINDOWS = System.getProperty("os.name", "").startsWith("Windows");
    static final int JVM_BITS = "32".equals(System.getProperty("sun.arch.data.model")) ? 32 : 64;
    static final String JVM_MACHINE = machine(System.getProperty("os.arch", ""));

    static Map<String, Object> jvm() {
        Map<String, Object> m = new LinkedHashMap<>();
        m.put("system", System.getProperty("os.name"));
        m.put("bits", JVM_BITS);
        m.put("machine", JVM_MACHINE);
        return m;
    }

    /** What makes the module file unloadable in this JVM whatever its content, or null. */
    static String mismatch(ModuleFile f) {
        return mismatch(f, "module");
    }

    /** The same, for a file that is a {@code what} ("module", "library"). */
    static String mismatch(ModuleFile f, String what) {
        if (f.pe && !WINDOWS) {
            return "a Windows " + what + " (" + f.format + ") cannot load on " + System.getProperty("os.name");
        }
        if (!f.pe && WINDOWS) return "an ELF " + what + " (" + f.format + ") cannot load on Windows";
        if (f.bits != JVM_BITS) return "a " + f.bits + "-bit " + what + " cannot load into a " + JVM_BITS + "-bit JVM";
        if (!f.machine.equals(JVM_MACHINE)) {
            return "a " + what + " for " + f.machine + " cannot load into a JVM for " + JVM_MACHINE;
        }
        return null;
    }

    /** The needed libraries of {@code file} that the system's search would not find, in the file's order. */
    static List<String> notFound(ModuleFile f, Path file) {
        List<String> missing = new ArrayList<>();
        if (mismatch(f) != null) return missing;
        Path directory = file.toAbsolutePath().getParent();
        Search search = f.pe ? windowsSearch(directory) : elfSearch(f, file);
        for (String name : f.needed) {
            if (!search.finds(name, f)) missing.add(name);
        }
        return missing;
    }

    private interface Search {
        boolean finds(String name, ModuleFile wanted);
    }

    // ---- ELF: the dynamic loader's order ------------------------------------------------------

    private static Search elfSearch(ModuleFile f, Path file) {
        Path origin;
        try {
            origin = file.toRealPath().getParent();
        } catch (IOException e) {
            origin = file.toAbsolutePath().getParent();
        }
        List<String> directories = new ArrayList<>();
        if (f.runpath.isEmpty()) directories.addAll(expand(f.rpath, origin));
        String libraryPath = System.getenv("LD_LIBRARY_PATH");
        if (libraryPath != null) directories.addAll(List.of(libraryPath.split(":")));
        directories.addAll(expand(f.runpath, origin));
        Map<String, List<String>> cache = ldCache();
        Set<String> loaded = loadedInThisProcess();
        List<String> defaults = f.bits == 64 ? List.of("/lib64", "/usr/lib64", "/lib", "/usr/lib") : List.of("/lib", "/usr/lib");
        Path start = file.toAbsolutePath().getParent();
        return (name, wanted) -> {
            // A name with a slash is a path, relative to the working directory: the module's.
            if (name.contains("/")) return fits(start.resolve(name), wanted);
            if (loaded.contains(name)) return true;
            for (String d : directories) {
                if (!d.isEmpty() && fits(Path.of(d, name), wanted)) return true;
            }
            for (String p : cache.getOrDefault(name, List.of())) {
                if (fits(Path.of(p), wanted)) return true;
            }
            for (String d : defaults) {
                if (fits(Path.of(d, name), wanted)) return true;
            }
            return false;
        };
    }

    private static List<String> expand(List<String> directories, Path origin) {
        List<String> out = new ArrayList<>();
        for (String d : directories) out.add(d.replace("${ORIGIN}", origin.toString()).replace("$ORIGIN", origin.toString()));
        return out;
    }

    /** A library the loader would take for {@code wanted}: an ELF file of the same width and machine. */
    private static boolean fits(Path candidate, ModuleFile wanted) {
        if (!Files.isRegularFile(candidate)) return false;
        String[] identity = ModuleFile.elfIdentity(candidate);
        return identity != null && identity[0].equals(String.valueOf(wanted.bits)) && identity[1].equals(wanted.machine);
    }

    /** File names of the libraries mapped into this process (the loader reuses them by name). */
    private static Set<String> loadedInThisProcess() {
        Set<String> names = new HashSet<>();
        try {
            for (String line : Files.readAllLines(Path.of("/proc/self/maps"), StandardCharsets.ISO_8859_1)) {
                int slash = line.lastIndexOf('/');
                if (slash >= 0 && line.indexOf(" /") > 0) names.add(line.substring(slash + 1));
            }
        } catch (IOException | RuntimeException e) {
            // No /proc: the search of the directories decides alone.
        }
        return names;
    }

    /** The loader's cache (/etc/ld.so.cache, glibc's format): library name to paths. */
    private static Map<String, List<String>> ldCache() {
        Map<String, List<String>> cache = new HashMap<>();
        byte[] bytes;
        try {
            bytes = Files.readAllBytes(Path.of("/etc/ld.so.cache"));
        } catch (IOException | RuntimeException e) {
            return cache;
        }
        String text = new String(bytes, StandardCharsets.ISO_8859_1);
        int start = text.indexOf("glibc-ld.so.cache1.1");
        if (start < 0) return cache;
        try {
            ByteBuffer b = ByteBuffer.wrap(bytes).order(ByteOrder.nativeOrder());
            long count = Integer.toUnsignedLong(b.getInt(start + 20));
            for (long i = 0; i < count; i++) {
                int entry = Math.toIntExact(start + 48 + 24 * i);
                int key = start + b.getInt(entry + 4);
                int value = start + b.getInt(entry + 8);
                cache.computeIfAbsent(cString(bytes, key), k -> new ArrayList<>()).add(cString(bytes, value));
            }
        } catch (RuntimeException e) {
            // A cache of another layout: the directories decide alone.
        }
        return cache;
    }

    private static String cString(byte[] bytes, int at) {
        int end = at;
        while (end < bytes.length && bytes[end] != 0) end++;
        return new String(bytes, at, end - at, StandardCharsets.UTF_8);
    }

    // ---- Windows: the DLL search of LoadLibrary -------------------------------------------------

    private static Search windowsSearch(Path moduleDirectory) {
        List<Path> directories = new ArrayList<>();
        directories.add(Path.of(System.getProperty("java.home"), "bin"));
        String root = System.getenv("SystemRoot");
        if (root != null) {
            directories.add(Path.of(root, "System32"));
            directories.add(Path.of(root, "System"));
            directories.add(Path.of(root));
        }
        // The library makes the module's directory the working directory before it loads.
        directories.add(moduleDirectory);
        String path = System.getenv("PATH");
        if (path != null) {
            for (String d : path.split(";")) {
                try {
                    if (!d.isBlank()) directories.add(Path.of(d.trim()));
                } catch (InvalidPathException e) {
                    // Not a directory the system could search either.
                }
            }
        }
        return (name, wanted) -> {
            String lower = name.toLowerCase(Locale.ROOT);
            if (lower.startsWith("api-ms-") || lower.startsWith("ext-ms-")) return true; // API sets
            for (Path d : directories) {
                if (Files.isRegularFile(d.resolve(name))) return true;
            }
            return false;
        };
    }

    /** What an I/O failure means, in plain words. */
    static String plain(Exception e) {
        if (e instanceof java.nio.file.AccessDeniedException) return "permission denied";
        if (e instanceof java.nio.file.NoSuchFileException) return "its directory does not exist";
        if (e instanceof java.nio.file.FileSystemException f && f.getReason() != null) return f.getReason();
        return String.valueOf(e.getMessage());
    }

    /** The machine of a JVM's os.arch, named as the module files name theirs. */
    static String machine(String arch) {
        return switch (arch) {
            case "amd64", "x86_64" -> "x86-64";
            case "x86", "i386", "i486", "i586", "i686" -> "x86";
            case "aarch64", "arm64" -> "AArch64";
            case "arm" -> "ARM";
            case "ppc64", "ppc64le" -> "PowerPC64";
            case "s390x" -> "S390";
            case "riscv64" -> "RISC-V";
            default -> arch;
        };
    }
}
