package vorn.bench.stream;

import java.util.Arrays;
import java.util.Objects;

import vorn.admin.extimp.ObjectData;
import vorn.admin.extimp.data.Attribute;
import vorn.eservice.impexp.AttrData;
import vorn.eservice.impexp.KartexObject;

/**
 * The objects a benchmark run must produce, and the check of every one of them. The module
 * answers object {@code i} with the identifier "ID" + i, the code "KOD" and the parts of one
 * sample record; the parts expected are what plain Java reads from that record's bytes, so the
 * library's objects are held to code that shares nothing with it.
 */
final class Expected {
    /** The sample record's object as plain Java reads it (its own identifier and code). */
    final KartexObject template;

    private int mismatches;
    private String firstMismatch;

    Expected(long record) {
        template = new PlainJava(BenchNatives.bytesOf(record), record, BenchNatives.pointerSize()).object();
    }

    KartexObject object(int i) {
        KartexObject t = template;
        return new KartexObject(t.isFlag1(), "ID" + i, "KOD", t.getFlags(), t.getAttributes(), t.getRelations(),
                t.getDocuments(), t.getPoints(), t.getEdges(), t.getHatches(), t.getSymbols(), t.getTexts());
    }

    ObjectData data(int i) {
        KartexObject t = template;
        return new ObjectData("ID" + i, length(t.getAttributes()), length(t.getRelations()),
                length(t.getDocuments()), length(t.getPoints()), length(t.getEdges()), length(t.getHatches()),
                length(t.getSymbols()), length(t.getTexts()), 1);
    }

    /** Checks one object of a run; {@code what} names the run in the report. */
    void check(String what, int i, Object actual, Object expected) {
        if (!Objects.equals(actual, expected)) mismatch(what + ", object " + i + ":\n    got      " + actual
                + "\n    expected " + expected);
    }

    /** Checks the parts that the getters of the stream's current ObjectData give. */
    void checkParts(String what, int i, ObjectData current) {
        KartexObject t = template;
        check(what + " getAttributes", i, list(current.getAttributes()), list(attributes(t.getAttributes())));
        check(what + " getVertices", i, list(current.getVertices()), list(t.getPoints()));
        // The samples have no documents.
        check(what + " getRelations", i, list(current.getRelations()), list(t.getRelations()));
        check(what + " getDocuments", i, list(current.getDocuments()), null);
        check(what + " getEdges", i, list(current.getEdges()), list(t.getEdges()));
        check(what + " getHatches", i, list(current.getHatches()), list(t.getHatches()));
        check(what + " getSymbols", i, list(current.getSymbols()), list(t.getSymbols()));
        check(what + " getTexts", i, list(current.getTexts()), list(t.getTexts()));
    }

    void mismatch(String text) {
        if (mismatches++ == 0) firstMismatch = text;
    }

    int mismatches() { return mismatches; }

    String firstMismatch() { return firstMismatch; }

    private static Attribute[] attributes(AttrData[] attributes) {
        if (attributes == null) return null;
        Attribute[] result = new Attribute[attributes.length];
        for (int i = 0; i < attributes.length; i++)
            result[i] = new Attribute(attributes[i].getText1(), attributes[i].getText2());
        return result;
    }

    /** Arrays compared by their elements (a null array stays null). */
    private static Object list(Object[] array) { return array == null ? null : Arrays.asList(array); }

    private static int length(Object[] array) { return array == null ? 0 : array.length; }
}
