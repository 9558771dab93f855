package vorn.probe;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;

/**
 * The names a module file exports, read from its file (ELF, 32 or 64 bit, or PE): what the probe
 * uses to say which entry points a module lacks before the library tries to load it.
 */
final class ModuleExports {
    static final List<String> MANDATORY = List.of("EDIConnect", "EDIDisconnect", "EDIFree",
            "EDIGetLastError", "EDIVorn", "EDIFreeVornCookie");
    static final List<String> OPTIONAL = List.of("EDIVornGetObjects", "EDIVornGetObjectsExt",
            "EDIFreeVornGetObjects");

    final String format;
    final Set<String> names;

    private ModuleExports(String format, Set<String> names) {
        this.format = format;
        this.names = names;
    }

    static ModuleExports read(Path file) throws IOException {
        ByteBuffer b = ByteBuffer.wrap(Files.readAllBytes(file));
        if (b.limit() >= 16 && b.get(0) == 0x7f && b.get(1) == 'E' && b.get(2) == 'L' && b.get(3) == 'F') {
            return elf(b);
        }
        if (b.limit() >= 64 && b.get(0) == 'M' && b.get(1) == 'Z') return pe(b);
        throw new IOException("neither an ELF nor a PE file");
    }

    /** Entry points of {@code wanted} that the module does not export under their plain names. */
    List<String> missing(List<String> wanted) {
        List<String> out = new ArrayList<>();
        for (String name : wanted) {
            if (!names.contains(name)) out.add(name);
        }
        return out;
    }

    /** Exported names that decorate {@code name} (for example {@code _EDIConnect@8}). */
    List<String> decorated(String name) {
        List<String> out = new ArrayList<>();
        for (String n : names) {
            if (!n.equals(name) && n.replaceFirst("^_", "").replaceFirst("@\\d+$", "").equals(name)) out.add(n);
        }
        return out;
    }

    private static ModuleExports elf(ByteBuffer b) throws IOException {
        boolean wide = b.get(4) == 2;
        b.order(b.get(5) == 2 ? ByteOrder.BIG_ENDIAN : ByteOrder.LITTLE_ENDIAN);
        long shoff = wide ? b.getLong(0x28) : Integer.toUnsignedLong(b.getInt(0x20));
        int shentsize = Short.toUnsignedInt(b.getShort(wide ? 0x3A : 0x2E));
        int shnum = Short.toUnsignedInt(b.getShort(wide ? 0x3C : 0x30));
        if (shoff == 0 || shnum == 0) throw new IOException("the ELF file has no section headers");
        for (int i = 0; i < shnum; i++) {
            int sh = checked(b, shoff + (long) i * shentsize, shentsize);
            if (b.getInt(sh + 4) != 11) continue; // SHT_DYNSYM
            long offset = wide ? b.getLong(sh + 0x18) : Integer.toUnsignedLong(b.getInt(sh + 0x10));
            long size = wide ? b.getLong(sh + 0x20) : Integer.toUnsignedLong(b.getInt(sh + 0x14));
            int link = b.getInt(sh + (wide ? 0x28 : 0x18));
            int str = checked(b, shoff + (long) link * shentsize, shentsize);
            long strOffset = wide ? b.getLong(str + 0x18) : Integer.toUnsignedLong(b.getInt(str + 0x10));
            int entry = wide ? 24 : 16;
            Set<String> names = new LinkedHashSet<>();
            for (long at = offset; at + entry <= offset + size; at += entry) {
                int s = checked(b, at, entry);
                int name = b.getInt(s);
                int info = Byte.toUnsignedInt(b.get(s + (wide ? 4 : 12)));
                int other = Byte.toUnsignedInt(b.get(s + (wide ? 5 : 13)));
                int shndx = Short.toUnsignedInt(b.getShort(s + (wide ? 6 : 14)));
                int binding = info >> 4;
                int visibility = other & 3;
                if (shndx != 0 && (binding == 1 || binding == 2) && (visibility == 0 || visibility == 3)) {
                    names.add(cString(b, strOffset + Integer.toUnsignedLong(name)));
                }
            }
            return new ModuleExports(wide ? "ELF 64-bit" : "ELF 32-bit", names);
        }
        return new ModuleExports(wide ? "ELF 64-bit" : "ELF 32-bit", Set.of());
    }

    private static ModuleExports pe(ByteBuffer b) throws IOException {
        b.order(ByteOrder.LITTLE_ENDIAN);
        int pe = b.getInt(0x3C);
        checked(b, pe, 24);
        if (b.getInt(pe) != 0x00004550) throw new IOException("no PE signature");
        int sections = Short.toUnsignedInt(b.getShort(pe + 6));
        int optionalSize = Short.toUnsignedInt(b.getShort(pe + 20));
        int optional = pe + 24;
        int magic = Short.toUnsignedInt(b.getShort(checked(b, optional, 2)));
        boolean wide = magic == 0x20b;
        int directories = optional + (wide ? 112 : 96);
        long exportRva = Integer.toUnsignedLong(b.getInt(checked(b, directories, 8)));
        int table = optional + optionalSize;
        Set<String> names = new LinkedHashSet<>();
        String format = wide ? "PE32+" : "PE32";
        if (exportRva == 0) return new ModuleExports(format, names);
        int directory = checked(b, rvaToOffset(b, table, sections, exportRva), 40);
        long count = Integer.toUnsignedLong(b.getInt(directory + 24));
        long namesRva = Integer.toUnsignedLong(b.getInt(directory + 32));
        long namesAt = rvaToOffset(b, table, sections, namesRva);
        for (long i = 0; i < count; i++) {
            long rva = Integer.toUnsignedLong(b.getInt(checked(b, namesAt + 4 * i, 4)));
            names.add(cString(b, rvaToOffset(b, table, sections, rva)));
        }
        return new ModuleExports(format, names);
    }

    private static long rvaToOffset(ByteBuffer b, int table, int sections, long rva) throws IOException {
        for (int i = 0; i < sections; i++) {
            int s = checked(b, table + 40L * i, 40);
            long va = Integer.toUnsignedLong(b.getInt(s + 12));
            long size = Math.max(Integer.toUnsignedLong(b.getInt(s + 8)), Integer.toUnsignedLong(b.getInt(s + 16)));
            if (rva >= va && rva < va + size) return rva - va + Integer.toUnsignedLong(b.getInt(s + 20));
        }
        throw new IOException("an address of the export table lies in no section");
    }

    private static int checked(ByteBuffer b, long at, int length) throws IOException {
        if (at < 0 || at + length > b.limit()) throw new IOException("the file is cut short");
        return (int) at;
    }

    private static String cString(ByteBuffer b, long at) throws IOException {
        int start = checked(b, at, 1);
        int end = start;
        while (end < b.limit() && b.get(end) != 0) end++;
        byte[] bytes = new byte[end - start];
        b.get(start, bytes);
        return new String(bytes, StandardCharsets.ISO_8859_1);
    }
}
