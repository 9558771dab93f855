package vorn.soak.session;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Random;
import vorn.admin.extimp.data.ObjectStatusInfo;
import vorn.admin.extimp.meta.AttributeDefinition;
import vorn.admin.extimp.meta.CodeConfiguration;
import vorn.admin.extimp.meta.CodeDefinition;
import vorn.admin.extimp.meta.CodeInfo;
import vorn.admin.extimp.meta.Configuration;
import vorn.admin.extimp.meta.RelationDefinition;
import vorn.soak.Host;
import vorn.soak.Round;
import vorn.soak.session.Content.Txt;
import vorn.testkit.Answer;
import vorn.testkit.Rec;
import vorn.testkit.Records;
import vorn.testkit.Script;
import vorn.testkit.TestModule;

/**
 * The module's standing scripts of one round, and what each call of the interface must then
 * give: the object every fetch without a script of its own answers, the catalogue, the code
 * definitions, the parameters, the cross-check, the deletions, the end of an import, the
 * hand-backs and the connections. The answers come from the round's seed alone, so that a
 * second load of the library in the same round scripts the same ones.
 */
final class Plan {
    /** Codes whose definitions the round scripts; the last one is never scripted. */
    static final String[] CODES = {"KA", "KB", "KC", "KD", "KE", "KZ"};
    /** In the error texts of the soak's own faults, so that their reports can be told from others. */
    static final String MARK = "soak";

    /** What a failing command says: its result and its text (null: none). */
    record Failure(int result, String text) {}

    final Content base;
    /** getConfigs, getCodeInfos: the array, or null. */
    final Configuration[] configurations;
    final CodeInfo[] codeInfos;
    /** Per code: its definition, or its failure. */
    final Map<String, Object> definitions = new LinkedHashMap<>();
    final Failure params, exportParam, endImport, deleteExport, crossCheck, deletions;
    final ObjectStatusInfo[] crossCheckAnswer, deletionAnswer;
    /** Every disconnect reports this text (null: none). */
    final String disconnectText;

    Plan(Round round) {
        Random r = new Random(round.seed);
        // Handles of their own for every round's connections (a one-shot script's before its
        // setters run gives 1).
        TestModule.connect().numbered(1 + (1 + (int) (Host.nextNumber() % 19_999)) * 100_000).delayMicros(
                r.nextInt(10) == 0 ? 1000 + r.nextInt(4000) : 0);
        disconnectText = r.nextInt(10) == 0 ? MARK + ": rozłączenie nie powiodło się" : null;
        script(TestModule.disconnect(), r, false).errorText(disconnectText);

        base = r.nextInt(8) == 0 ? Content.empty() : Content.random(r);
        script(TestModule.command(6), r, true).answer(base.record());

        // Configurations (command 1): the result is not examined, the answer is converted.
        int kind = r.nextInt(6);
        List<Records.Configuration> configurationRecords = new ArrayList<>();
        List<Configuration> configurationObjects = new ArrayList<>();
        for (int i = 0, n = 1 + r.nextInt(4); i < n; i++) {
            Txt a = Content.text(r, 32), b = Content.text(r, 64);
            int c = Content.integer(r);
            Records.Configuration x = Records.configuration().number3(c);
            x = a.into(x::text1, x::text1);
            configurationRecords.add(b.into(x::text2, x::text2));
            configurationObjects.add(new Configuration(a.text, b.text, c));
        }
        Script configs = script(TestModule.command(1), r, true);
        configurations = list(configs, kind, configurationRecords, configurationObjects.toArray(new Configuration[0]), "configurations");

        // The catalogue: command 8, or 3 on the same record when 8 fails.
        List<Records.CodeInfoExt> extended = new ArrayList<>();
        List<CodeInfo> extendedObjects = new ArrayList<>();
        List<Records.CodeInfo> basic = new ArrayList<>();
        List<CodeInfo> basicObjects = new ArrayList<>();
        for (int i = 0, n = 1 + r.nextInt(5); i < n; i++) {
            Txt t1 = Content.text(r, 32), t3 = Content.text(r, 32), t5 = Content.text(r, 32), t6 = Content.text(r, 64);
            int n2 = Content.integer(r), n4 = Content.integer(r), n7 = Content.integer(r), n8 = Content.integer(r);
            Records.CodeInfoExt e = Records.codeInfoExt().number2(n2).number4(n4).number7(n7).number8(n8);
            e = t1.into(e::text1, e::text1);
            e = t3.into(e::text3, e::text3);
            e = t5.into(e::text5, e::text5);
            extended.add(t6.into(e::text6, e::text6));
            extendedObjects.add(new CodeInfo(t1.text, n2, t3.text, n4, t5.text, t6.text, n7, n8));
            Records.CodeInfo b = Records.codeInfo().number7(n7);
            b = t1.into(b::text1, b::text1);
            b = t3.into(b::text3, b::text3);
            b = t5.into(b::text5, b::text5);
            basic.add(t6.into(b::text6, b::text6));
            basicObjects.add(new CodeInfo(t1.text, 0, t3.text, 0, t5.text, t6.text, n7, 0));
        }
        Script eight = script(TestModule.command(8), r, true);
        Script three = script(TestModule.command(3), r, true);
        if (r.nextInt(4) == 0) {
            Host.fault("catalogue falls back");
            eight.fails(r.nextInt(3) + 1, MARK + ": brak katalogu rozszerzonego").answer(Answer.empty());
            codeInfos = list(three, r.nextInt(6), basic, basicObjects.toArray(new CodeInfo[0]), "basic catalogue");
        } else {
            three.fails(-1, MARK + ": nieużywany").answer(Answer.empty());
            codeInfos = list(eight, r.nextInt(6), extended, extendedObjects.toArray(new CodeInfo[0]), "catalogue");
        }

        // Definitions, one command 4 per code.
        for (int i = 0; i < CODES.length - 1; i++) {
            String code = CODES[i];
            Script s = script(TestModule.definition(code), r, true);
            int p = r.nextInt(5);
            if (p == 0) {
                Failure f = new Failure(r.nextBoolean() ? -1 : 5, r.nextInt(3) == 0 ? null : MARK + ": zły kod " + code);
                s.fails(f.result(), f.text());
                if (r.nextBoolean()) s.answer(definition(r, code).record);
                else s.answer(Answer.empty());
                definitions.put(code, f);
                Host.fault("definition fails");
            } else {
                Definition d = definition(r, code);
                s.answer(d.record);
                definitions.put(code, d.object);
            }
        }
        definitions.put(CODES[CODES.length - 1], new CodeDefinition(CODES[CODES.length - 1], null, null, null));

        params = failure(script(TestModule.command(2), r, false), r, "parametry");
        exportParam = failure(script(TestModule.command(9), r, false), r, "eksport");
        endImport = failure(script(TestModule.command(12), r, false), r, "koniec importu");
        Script thirteen = script(TestModule.command(13), r, false);
        Failure d13 = failure(thirteen, r, "usunięcie eksportu");
        if (d13 == null) thirteen.result(new int[] {0, 3, -2}[r.nextInt(3)]);
        deleteExport = d13;

        Script seven = script(TestModule.command(7), r, true);
        crossCheck = failure(seven, r, "kontrola krzyżowa");
        crossCheckAnswer = statusList(seven, r, crossCheck != null);
        Script eleven = script(TestModule.command(11), r, true);
        deletions = failure(eleven, r, "usuwane");
        deletionAnswer = statusList(eleven, r, deletions != null);

        // Hand-backs that take their time.
        for (int code : new int[] {1, 3, 4, 6, 8, 10, 11})
            TestModule.release(code).holds(false).delayMicros(r.nextInt(10) == 0 ? 50 + r.nextInt(3000) : 0);
        TestModule.mapRelease().holds(false).delayMicros(r.nextInt(10) == 0 ? 50 + r.nextInt(3000) : 0);
        TestModule.getObjects().holds(false).delayMicros(0).guardPages(false).answer(Answer.empty());
    }

    /** Delay, hold and guard pages of a standing script, at random (all off else). */
    private static Script script(Script s, Random r, boolean answers) {
        s.result(0).errorText((String) null).holds(false);
        int p = r.nextInt(40);
        long delay = p < 4 ? 20 + r.nextInt(500) : p == 4 ? 2000 + r.nextInt(30_000) : 0;
        s.delayMicros(delay);
        if (delay > 0) Host.fault("delay");
        if (r.nextInt(60) == 0) {
            s.holds(true);
            Host.fault("held call");
        }
        if (answers) {
            boolean guard = r.nextInt(3) == 0;
            s.guardPages(guard);
            if (guard) Host.fault("guard pages");
        }
        return s;
    }

    /** A list answer of one of six kinds; what the library makes of it (null but for a whole list). */
    private static <T> T[] list(Script s, int kind, List<? extends Rec<?>> records, T[] objects, String what) {
        switch (kind) {
            case 0:
                Host.fault(what + " fail");
                s.fails(-1, MARK + ": " + what).answer(Answer.empty());
                return null;
            case 1:
                Host.fault(what + " empty");
                s.answer(Answer.list());
                return null;
            case 2:
                Host.fault(what + " null list with a count");
                s.answer(Answer.nullList(kindCount(records.size())));
                return null;
            case 3:
                Host.fault(what + " negative count");
                s.answer(Answer.list(records).count(-records.size()));
                return null;
            default:
                s.answer(Answer.list(records));
                return objects;
        }
    }

    private static int kindCount(int n) {
        return n % 2 == 0 ? Integer.MAX_VALUE : n;
    }

    /** A failure (and its text) at random, or null: the command succeeds. */
    private static Failure failure(Script s, Random r, String what) {
        if (r.nextInt(4) != 0) return null;
        Failure f = new Failure(r.nextBoolean() ? -1 : 7, r.nextInt(4) == 0 ? null : MARK + ": " + what);
        s.fails(f.result(), f.text());
        Host.fault(what + " fails");
        return f;
    }

    /** A status list answer (commands 7 and 11) and its objects (null when empty or failing). */
    private static ObjectStatusInfo[] statusList(Script s, Random r, boolean failing) {
        int n = r.nextInt(6);
        List<Records.ObjectStatus> records = new ArrayList<>();
        List<ObjectStatusInfo> objects = new ArrayList<>();
        for (int i = 0; i < n; i++) {
            Txt code = Content.text(r, 32), id = Content.text(r, 48);
            int status = r.nextInt(3) == 0 ? Content.integer(r) : 1;
            Records.ObjectStatus x = Records.objectStatus().status(status);
            x = code.into(x::code, x::code);
            records.add(id.into(x::identifier, x::identifier));
            objects.add(new ObjectStatusInfo(code.text, id.text, status != 1));
        }
        s.answer(n == 0 ? Answer.list() : Answer.list(records));
        return failing || n == 0 ? null : objects.toArray(new ObjectStatusInfo[0]);
    }

    private static final class Definition {
        Records.CodeDefinition record;
        CodeDefinition object;
    }

    private static Definition definition(Random r, String code) {
        Content.Parts<Object[]> attributes = Content.parts(r, 3, x -> new Object[] {Content.text(x, 32), Content.text(x, 64),
                Content.integer(x), Content.text(x, 32), Content.integer(x), Content.text(x, 16), x.nextInt(3), Content.integer(x)});
        Content.Parts<Object[]> relations = Content.parts(r, 3, x -> new Object[] {Content.text(x, 32), Content.text(x, 64)});
        Content.Parts<Object[]> configurations = Content.parts(r, 3, x -> new Object[] {Content.text(x, 32), Content.integer(x),
                Content.integer(x), Content.text(x, 32), Content.number(x), x.nextInt(3)});
        Records.CodeDefinition d = Records.codeDefinition();
        switch (attributes.mode) {
            case NULL: d.attributesNull(attributes.count); break;
            case EMPTY: d.attributes(List.of()); break;
            default:
                d.attributes(attributes.records(a -> {
                    Records.AttributeDefinition x = Records.attributeDefinition().number3((Integer) a[2])
                            .number5((Integer) a[4]).flag7((Integer) a[6]).number8((Integer) a[7]);
                    x = ((Txt) a[0]).into(x::text1, x::text1);
                    x = ((Txt) a[1]).into(x::text2, x::text2);
                    x = ((Txt) a[3]).into(x::text4, x::text4);
                    return ((Txt) a[5]).into(x::text6, x::text6);
                }));
                if (attributes.mode == Content.Mode.NEGATIVE) d.attributeCount(attributes.count);
        }
        switch (relations.mode) {
            case NULL: d.relationsNull(relations.count); break;
            case EMPTY: d.relations(List.of()); break;
            default:
                d.relations(relations.records(a -> {
                    Records.RelationDefinition x = Records.relationDefinition();
                    x = ((Txt) a[0]).into(x::text1, x::text1);
                    return ((Txt) a[1]).into(x::text2, x::text2);
                }));
                if (relations.mode == Content.Mode.NEGATIVE) d.relationCount(relations.count);
        }
        switch (configurations.mode) {
            case NULL: d.configurationsNull(configurations.count); break;
            case EMPTY: d.configurations(List.of()); break;
            default:
                d.configurations(configurations.records(a -> {
                    Records.CodeConfiguration x = Records.codeConfiguration().number2((Integer) a[1])
                            .number3((Integer) a[2]).value5((Double) a[4]).flag6((Integer) a[5]);
                    x = ((Txt) a[0]).into(x::text1, x::text1);
                    return ((Txt) a[3]).into(x::text4, x::text4);
                }));
                if (configurations.mode == Content.Mode.NEGATIVE) d.configurationCount(configurations.count);
        }
        Definition out = new Definition();
        out.record = d;
        out.object = new CodeDefinition(code,
                attributes.java(a -> new AttributeDefinition(((Txt) a[0]).text, ((Txt) a[1]).text, (Integer) a[2],
                        ((Txt) a[3]).text, (Integer) a[4], ((Txt) a[5]).text, (Integer) a[6] != 0, (Integer) a[7]),
                        AttributeDefinition[]::new),
                relations.java(a -> new RelationDefinition(((Txt) a[0]).text, ((Txt) a[1]).text), RelationDefinition[]::new),
                configurations.java(a -> new CodeConfiguration(((Txt) a[0]).text, (Integer) a[1], (Integer) a[2],
                        ((Txt) a[3]).text, (Double) a[4], (Integer) a[5] != 0), CodeConfiguration[]::new));
        return out;
    }
}
