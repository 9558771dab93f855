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
 * What a module's file says of itself (ELF or PE, 32 or 64 bit): the names it exports, its pointer
 * width and machine, and the libraries it needs. The probe uses it to say which entry points a
 * module lacks, and why the system would not load it.
 */
final class ModuleFile {
    static final List<String> MANDATORY = List.of("EDIConnect", "EDIDisconnect", "EDIFree",
            "EDIGetLastError", "EDIVorn", "EDIFreeVornCookie");
    static final List<String> OPTIONAL = List.of("EDIVornGetObjects", "EDIVornGetObjectsExt",
            "EDIFreeVornGetObjects");

    final String format;
    /** True for PE (Windows), false for ELF. */
    final boolean pe;
    final int bits;
    final String machine;
    final Set<String> names;
    /**
     * Functions the file defines but does not export (ELF: local or hidden in its full symbol
     * table, which a stripped file no longer has).
     */
    final Set<String> unexported;
    /** The libraries the file names as needed (DT_NEEDED, or the PE import table), in its order. */
    final List<String> needed;
    /** Directories the file adds to the search (ELF: DT_RPATH and DT_RUNPATH, unexpanded). */
    final List<String> rpath;
    final List<String> runpath;

    private ModuleFile(boolean pe, int bits, String machine, Set<String> names, Set<String> unexported,
            List<String> needed, List<String> rpath, List<String> runpath) {
        this.unexported = unexported;
        this.format = pe ? (bits == 64 ? "PE32+" : "PE32") : "ELF " + bits + "-bit";
        this.pe = pe;
        this.bits = bits;
        this.machine = machine;
        this.names = names;
        this.needed = needed;
        this.rpath = rpath;
        this.runpath = runpath;
    }

    static ModuleFile read(Path file) throws IOException {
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

    private static ModuleFile elf(ByteBuffer b) throws IOException {
        boolean wide = b.get(4) == 2;
        b.order(b.get(5) == 2 ? ByteOrder.BIG_ENDIAN : ByteOrder.LITTLE_ENDIAN);
        String machine = elfMachine(Short.toUnsignedInt(b.getShort(18)));
        long shoff = wide ? b.getLong(0x28) : Integer.toUnsignedLong(b.getInt(0x20));
        int shentsize = Short.toUnsignedInt(b.getShort(wide ? 0x3A : 0x2E));
        int shnum = Short.toUnsignedInt(b.getShort(wide ? 0x3C : 0x30));
        if (shoff == 0 || shnum == 0) throw new IOException("the ELF file has no section headers");
        Set<String> names = new LinkedHashSet<>();
        Set<String> unexported = new LinkedHashSet<>();
        List<String> needed = new ArrayList<>();
        List<String> rpath = new ArrayList<>();
        List<String> runpath = new ArrayList<>();
        for (int i = 0; i < shnum; i++) {
            int sh = checked(b, shoff + (long) i * shentsize, shentsize);
            int type = b.getInt(sh + 4);
            if (type != 11 && type != 6 && type != 2) continue; // SHT_DYNSYM, SHT_DYNAMIC, SHT_SYMTAB
            long offset = wide ? b.getLong(sh + 0x18) : Integer.toUnsignedLong(b.getInt(sh + 0x10));
            long size = wide ? b.getLong(sh + 0x20) : Integer.toUnsignedLong(b.getInt(sh + 0x14));
            int link = b.getInt(sh + (wide ? 0x28 : 0x18));
            int str = checked(b, shoff + (long) link * shentsize, shentsize);
            long strOffset = wide ? b.getLong(str + 0x18) : Integer.toUnsignedLong(b.getInt(str + 0x10));
            if (type == 6) {
                int entry = wide ? 16 : 8;
                for (long at = offset; at + entry <= offset + size; at += entry) {
                    int d = checked(b, at, entry);
                    long tag = wide ? b.getLong(d) : b.getInt(d);
                    long value = wide ? b.getLong(d + 8) : Integer.toUnsignedLong(b.getInt(d + 4));
                    if (tag == 0) break; // DT_NULL
                    if (tag == 1) needed.add(cString(b, strOffset + value)); // DT_NEEDED
                    if (tag == 15) rpath.addAll(List.of(cString(b, strOffset + value).split(":"))); // DT_RPATH
                    if (tag == 29) runpath.addAll(List.of(cString(b, strOffset + value).split(":"))); // DT_RUNPATH
                }
                continue;
            }
            int entry = wide ? 24 : 16;
            for (long at = offset; at + entry <= offset + size; at += entry) {
                int s = checked(b, at, entry);
                int name = b.getInt(s);
                int info = Byte.toUnsignedInt(b.get(s + (wide ? 4 : 12)));
                int other = Byte.toUnsignedInt(b.get(s + (wide ? 5 : 13)));
                int shndx = Short.toUnsignedInt(b.getShort(s + (wide ? 6 : 14)));
                int binding = info >> 4;
                int visibility = other & 3;
                if (type == 2) {
                    // STT_FUNC, defined, local or hidden: there, but not exported.
                    if ((info & 0xf) == 2 && shndx != 0 && (binding == 0 || visibility == 2 || visibility == 1)) {
                        unexported.add(cString(b, strOffset + Integer.toUnsignedLong(name)));
                    }
                    continue;
                }
                if (shndx != 0 && (binding == 1 || binding == 2) && (visibility == 0 || visibility == 3)) {
                    names.add(cString(b, strOffset + Integer.toUnsignedLong(name)));
                }
            }
        }
        unexported.removeAll(names);
        return new ModuleFile(false, wide ? 64 : 32, machine, names, unexported, needed, rpath, runpath);
    }

    /** The class (32 or 64) and machine of an ELF file's header, or null when it is no ELF file. */
    static String[] elfIdentity(Path file) {
        byte[] head = new byte[20];
        try (var in = Files.newInputStream(file)) {
            if (in.readNBytes(head, 0, head.length) < head.length) return null;
        } catch (IOException e) {
            return null;
        }
        if (head[0] != 0x7f || head[1] != 'E' || head[2] != 'L' || head[3] != 'F') return null;
        ByteBuffer b = ByteBuffer.wrap(head).order(head[5] == 2 ? ByteOrder.BIG_ENDIAN : ByteOrder.LITTLE_ENDIAN);
        return new String[] {head[4] == 2 ? "64" : "32", elfMachine(Short.toUnsignedInt(b.getShort(18)))};
    }

    private static String elfMachine(int machine) {
        return switch (machine) {
            case 3 -> "x86";
            case 62 -> "x86-64";
            case 40 -> "ARM";
            case 183 -> "AArch64";
            case 8 -> "MIPS";
            case 20 -> "PowerPC";
            case 21 -> "PowerPC64";
            case 22 -> "S390";
            case 243 -> "RISC-V";
            default -> "machine " + machine;
        };
    }

    private static String peMachine(int machine) {
        return switch (machine) {
            case 0x14c -> "x86";
            case 0x8664 -> "x86-64";
            case 0x1c4 -> "ARM";
            case 0xaa64 -> "AArch64";
            default -> String.format("machine 0x%x", machine);
        };
    }

    private static ModuleFile pe(ByteBuffer b) throws IOException {
        b.order(ByteOrder.LITTLE_ENDIAN);
        int pe = b.getInt(0x3C);
        checked(b, pe, 24);
        if (b.getInt(pe) != 0x00004550) throw new IOException("no PE signature");
        String machine = peMachine(Short.toUnsignedInt(b.getShort(pe + 4)));
        int sections = Short.toUnsignedInt(b.getShort(pe + 6));
        int optionalSize = Short.toUnsignedInt(b.getShort(pe + 20));
        int optional = pe + 24;
        int magic = Short.toUnsignedInt(b.getShort(checked(b, optional, 2)));
        boolean wide = magic == 0x20b;
        int directories = optional + (wide ? 112 : 96);
        long exportRva = Integer.toUnsignedLong(b.getInt(checked(b, directories, 8)));
        long importRva = Integer.toUnsignedLong(b.getInt(checked(b, directories + 8, 8)));
        int table = optional + optionalSize;
        Set<String> names = new LinkedHashSet<>();
        if (exportRva != 0) {
            int directory = checked(b, rvaToOffset(b, table, sections, exportRva), 40);
            long count = Integer.toUnsignedLong(b.getInt(directory + 24));
            long namesRva = Integer.toUnsignedLong(b.getInt(directory + 32));
            long namesAt = rvaToOffset(b, table, sections, namesRva);
            for (long i = 0; i < count; i++) {
                long rva = Integer.toUnsignedLong(b.getInt(checked(b, namesAt + 4 * i, 4)));
                names.add(cString(b, rvaToOffset(b, table, sections, rva)));
            }
        }
        List<String> needed = new ArrayList<>();
        if (importRva != 0) {
            long at = rvaToOffset(b, table, sections, importRva);
            for (;; at += 20) {
                int d = checked(b, at, 20);
                long nameRva = Integer.toUnsignedLong(b.getInt(d + 12));
                if (nameRva == 0) break;
                needed.add(cString(b, rvaToOffset(b, table, sections, nameRva)));
            }
        }
        return new ModuleFile(true, wide ? 64 : 32, machine, names, Set.of(), needed, List.of(), List.of());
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
