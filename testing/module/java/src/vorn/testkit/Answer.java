package vorn.testkit;

import java.io.ByteArrayOutputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;

/**
 * What a scripted call hands out. The answer is described once, encoded into
 * the wire format when it is scripted, and turned into fresh module memory on
 * every call it answers.
 *
 * <ul>
 * <li>{@link #list} — a list of records: commands 1 (Configuration), 3
 * (CodeInfo), 8 (CodeInfoExt), 7, 10, 11 (ObjectStatus) and
 * EDIVornGetObjectsExt (KartexObject, with all parts).
 * <li>{@link #record} — the answer record of command 4 (CodeDefinition) or 6
 * (KartexObject): its part lists (and, for 6, its status) are written into the
 * request.
 * <li>{@link #copies} — one record repeated n times (parts shared by all
 * copies, or each copy's own with {@link #ownParts}); {@link #statusList} — a
 * generated list of numbered ObjectStatusRecords.
 * </ul>
 */
public final class Answer {
    enum Kind { EMPTY, LIST, RECORD }

    final Kind kind;
    final List<Rec<?>> items;   // LIST: the records (null: a null pointer)
    final Rec<?> root;          // RECORD
    final long repeat;          // LIST with one item repeated
    Integer count;              // overrides the list count
    final List<Object[]> numberings = new ArrayList<>();  // {offset, width, prefix, start} of repeated items
    boolean guardAll;
    boolean ownParts;

    private Answer(Kind kind, List<Rec<?>> items, Rec<?> root, long repeat) {
        this.kind = kind;
        this.items = items;
        this.root = root;
        this.repeat = repeat;
    }

    /** Nothing hangs on the record: null pointers, zero counts (command 6: status 1). */
    public static Answer empty() {
        return new Answer(Kind.EMPTY, null, null, 1);
    }

    public static Answer list(Rec<?>... items) {
        return list(Arrays.asList(items));
    }

    public static Answer list(List<? extends Rec<?>> items) {
        return new Answer(Kind.LIST, new ArrayList<>(items), null, 1);
    }

    /** A null list pointer with the given count. */
    public static Answer nullList(int count) {
        Answer a = new Answer(Kind.LIST, null, null, 1);
        a.count = count;
        return a;
    }

    /** The answer record of command 4 or 6. */
    public static Answer record(Rec<?> root) {
        return new Answer(Kind.RECORD, null, root, 1);
    }

    /** {@code n} copies of one record, one array; parts are shared by the copies (see {@link #ownParts}). */
    public static Answer copies(Rec<?> item, long n) {
        if (n < 0) throw new IllegalArgumentException("copies: " + n);
        return new Answer(Kind.LIST, n == 0 ? new ArrayList<>() : List.of(item), null, Math.max(n, 1))
                .count((int) n);
    }

    /**
     * A generated list of {@code n} ObjectStatusRecords (commands 7, 10, 11):
     * code {@code code}, identifiers prefix + 0, prefix + 1, ..., status
     * {@code status}. Add {@code .numberedCodes(prefix, 0)} to number the codes too.
     */
    public static Answer statusList(int n, String code, String identifierPrefix, int status) {
        return copies(Records.objectStatus().code(code).status(status), n).numbered(identifierPrefix, 0);
    }

    /** Overrides the list count (the records stay as given). */
    public Answer count(int count) {
        this.count = count;
        return this;
    }

    /**
     * Numbers the identifier field (offset 36, 48 bytes: ObjectStatus and
     * KartexObject) of repeated copies: prefix + (start + copy index).
     */
    public Answer numbered(String prefix, long start) {
        numberings.add(new Object[] {Layout.STATUS_IDENTIFIER, Layout.IDENTIFIER_WIDTH, prefix, start});
        return this;
    }

    /**
     * Numbers the code field (offset 4, 32 bytes: ObjectStatus and
     * KartexObject) of repeated copies: prefix + (start + copy index).
     */
    public Answer numberedCodes(String prefix, long start) {
        numberings.add(new Object[] {Layout.STATUS_CODE, Layout.CODE_WIDTH, prefix, start});
        return this;
    }

    /**
     * Gives every copy of {@link #copies} parts of its own: each part list (and the points of
     * its edges, hatches and texts) is repeated once per copy, one array per list as before,
     * and copy i points into the i-th repetition. Costs n times the parts' memory; for
     * answers whose copies must not share (and keep in cache) one set of parts.
     */
    public Answer ownParts() {
        this.ownParts = true;
        return this;
    }

    /** Places every array of the answer so that it ends exactly at an inaccessible page. */
    public Answer guarded() {
        this.guardAll = true;
        return this;
    }

    // ---- encoding ------------------------------------------------------------

    /** The item type a list answer for {@code command} takes (-1: EDIVornGetObjectsExt). */
    static Class<?> itemClass(int command) {
        switch (command) {
            case 1: return Records.Configuration.class;
            case 3: return Records.CodeInfo.class;
            case 8: return Records.CodeInfoExt.class;
            case 7: case 10: case 11: return Records.ObjectStatus.class;
            case -1: return Records.KartexObject.class;
            default: return null;
        }
    }

    static String commandName(int command) {
        return command == -1 ? "EDIVornGetObjectsExt" : "command " + command;
    }

    /** Root record size, list pointer and count offsets of a command's answer record. */
    static int[] listRoot(Layout l, int command) {
        switch (command) {
            case 1: case 3: case 8: case -1: return new int[] {l.listSize, l.listItems, l.listCount};
            case 7: return new int[] {l.queryStatusSize, l.queryStatusResults, l.queryStatusResultCount};
            case 10: return new int[] {l.filterSize, l.filterList, l.filterCount};
            case 11: return new int[] {l.deletionSize, l.deletionResults, l.deletionResultCount};
            default: return null;
        }
    }

    /** Encodes this answer for a call of {@code command}; null for the empty answer. */
    byte[] encode(int command) {
        Layout l = Layout.current();
        if (kind == Kind.EMPTY) return null;
        Encoder e = new Encoder(l);
        if (kind == Kind.RECORD) {
            Class<?> want = command == 6 ? Records.KartexObject.class
                    : command == 4 ? Records.CodeDefinition.class : null;
            if (want == null)
                throw new IllegalArgumentException(commandName(command) + " answers with a list: use Answer.list");
            if (!want.isInstance(root) && !(root instanceof Records.Raw))
                throw new IllegalArgumentException(commandName(command) + " answers with a " + want.getSimpleName()
                        + " record, not " + root.getClass().getSimpleName());
            e.root(root);
        } else {
            int[] r = listRoot(l, command);
            Class<?> want = itemClass(command);
            if (r == null || want == null)
                throw new IllegalArgumentException(commandName(command) + (command == 4 || command == 6
                        ? " answers with one record: use Answer.record" : " hangs no answer on its record"));
            if (items != null)
                for (Rec<?> item : items)
                    if (!want.isInstance(item) && !(item instanceof Records.Raw))
                        throw new IllegalArgumentException(commandName(command) + " answers with "
                                + want.getSimpleName() + " records, not " + item.getClass().getSimpleName());
            if (!numberings.isEmpty() && items != null && items.size() > 1)
                throw new IllegalArgumentException("numbered() applies to copies of one record");
            Records.Raw rootRec = Records.raw(new byte[r[0]]).size(r[0]);
            if (items != null) {
                rootRec.parts.put(r[1], items);
                rootRec.putInt(r[2], items.size());
            }
            if (count != null) rootRec.putInt(r[2], count);
            e.repeat = repeat;
            e.numberings = numberings;
            e.ownParts = ownParts;
            e.root(rootRec);
        }
        return e.finish(guardAll);
    }

    /** The wire format (README.md): blocks with pointer fix-ups; block 0 is the root. */
    private static final class Encoder {
        final Layout layout;
        final List<byte[]> elements = new ArrayList<>();
        final List<Long> repeats = new ArrayList<>();
        final List<Boolean> guards = new ArrayList<>();
        final List<Boolean> perCopy = new ArrayList<>();
        final List<List<int[]>> fixups = new ArrayList<>();
        final List<List<Object[]>> blockNumberings = new ArrayList<>();
        long repeat = 1;
        List<Object[]> numberings = List.of();
        boolean ownParts;

        Encoder(Layout layout) {
            this.layout = layout;
        }

        void root(Rec<?> root) {
            int index = newBlock(root.data.clone(), 1, false, List.of());
            addFixups(index, List.of(root), true);
        }

        int newBlock(byte[] element, long repeat, boolean guard, List<Object[]> numbering) {
            elements.add(element);
            repeats.add(repeat);
            guards.add(guard);
            perCopy.add(false);
            fixups.add(new ArrayList<>());
            blockNumberings.add(numbering);
            return elements.size() - 1;
        }

        // Adds the blocks the records of block `index` point to.
        // With ownParts a repeated block's parts are repeated as often, copy for copy.
        void addFixups(int index, List<Rec<?>> records, boolean isRoot) {
            int stride = records.isEmpty() ? 0 : records.get(0).length();
            long copies = repeats.get(index);
            boolean ownCopies = !isRoot && ownParts && copies > 1;
            for (int i = 0; i < records.size(); i++) {
                for (Map.Entry<Integer, List<Rec<?>>> p : records.get(i).parts.entrySet()) {
                    List<Rec<?>> target = p.getValue();
                    if (target == null) continue;
                    if (ownCopies) perCopy.set(index, true);
                    int child = block(target, isRoot ? repeat : ownCopies ? copies : 1,
                            isRoot ? numberings : List.of());
                    fixups.get(index).add(new int[] {i * stride + p.getKey(), child, 0});
                }
            }
        }

        int block(List<Rec<?>> records, long repeat, List<Object[]> numbering) {
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            boolean guard = false;
            for (Rec<?> r : records) {
                bytes.writeBytes(r.data);
                guard |= r.guard;
            }
            int index = newBlock(bytes.toByteArray(), records.isEmpty() ? 1 : repeat, guard,
                    records.isEmpty() ? List.of() : numbering);
            addFixups(index, records, false);
            return index;
        }

        byte[] finish(boolean guardAll) {
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            putInt(out, 0x424D5456);
            putInt(out, 1);
            putInt(out, elements.size());
            for (int b = 0; b < elements.size(); b++) {
                byte[] element = elements.get(b);
                putInt(out, element.length);
                putLong(out, repeats.get(b));
                putInt(out, ((guards.get(b) || (guardAll && b > 0)) ? 1 : 0) | (perCopy.get(b) ? 2 : 0));
                putInt(out, fixups.get(b).size());
                List<Object[]> numbering = blockNumberings.get(b);
                putInt(out, numbering.size());
                for (int[] f : fixups.get(b)) {
                    putInt(out, f[0]);
                    putInt(out, f[1]);
                    putInt(out, f[2]);
                }
                for (Object[] n : numbering) {
                    byte[] p = NativeText.encode((String) n[2]);
                    putInt(out, (Integer) n[0]);
                    putInt(out, (Integer) n[1]);
                    putLong(out, (Long) n[3]);
                    putInt(out, p.length);
                    out.writeBytes(p);
                }
                out.writeBytes(element);
            }
            return out.toByteArray();
        }

        static void putInt(ByteArrayOutputStream out, int v) {
            out.writeBytes(ByteBuffer.allocate(4).order(ByteOrder.LITTLE_ENDIAN).putInt(v).array());
        }

        static void putLong(ByteArrayOutputStream out, long v) {
            out.writeBytes(ByteBuffer.allocate(8).order(ByteOrder.LITTLE_ENDIAN).putLong(v).array());
        }
    }
}
