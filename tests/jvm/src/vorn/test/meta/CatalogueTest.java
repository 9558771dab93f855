package vorn.test.meta;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static vorn.test.common.Failures.digits;
import static vorn.test.meta.OpenInterface.commandTrace;

import java.util.List;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.meta.CodeInfo;
import vorn.admin.extimp.meta.Configuration;
import vorn.test.common.OpenedInterface;
import vorn.testkit.Answer;
import vorn.testkit.Call;
import vorn.testkit.Layout;
import vorn.testkit.ModuleTest;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/** Configurations and the code catalogue in both layouts. */
@ExtendWith(ModuleTest.class)
class CatalogueTest {
    @RegisterExtension
    static final OpenedInterface INTERFACE = new OpenedInterface(OpenInterface.CONNECTION);

    @Test
    void configurationsArriveWholeAndTheAnswerGoesBack() {
        // Texts filled to capacity; the last field of the last record carries no
        // terminator at all and ends at an inaccessible page.
        byte[] unterminated = digits(64).getBytes();
        TestModule.command(1).answer(Answer.list(
                Records.configuration("Łódź", "zażółć gęślą jaźń", -7),
                Records.configuration(digits(31), digits(63), Integer.MAX_VALUE),
                Records.configuration().text1("x").text2(unterminated).number3(-1).guard()));

        Configuration[] configurations = ImportFramework.getConfigs();

        assertArrayEquals(new Configuration[] {
                new Configuration("Łódź", "zażółć gęślą jaźń", -7),
                new Configuration(digits(31), digits(63), Integer.MAX_VALUE),
                new Configuration("x", digits(64), -1)}, configurations);
        assertEquals(List.of("vorn 1", "free 1"), commandTrace());
        Call command = TestModule.commands(1).get(0);
        assertEquals(Layout.current().listSize, command.request().size());
        assertEquals(command.address(), TestModule.releases(1).get(0).address());
        OpenInterface.assertCommandsOnConnection();
    }

    @Test
    void extendedLayoutFeedsTheWordAt176SeventhAndTheWordAt172Eighth() {
        TestModule.command(8).answer(
                Records.codeInfoExt().text1("K1").number2(2).text3("t3").number4(4).text5("t5")
                        .text6(digits(63)).number8(172).number7(176).reserved(-1),
                Records.codeInfoExt().text1(digits(31)).number2(-2).text3("ą").number4(-4).text5("")
                        .text6("ż").number8(-172).number7(-176).guard());

        CodeInfo[] infos = ImportFramework.getCodeInfos();

        assertArrayEquals(new CodeInfo[] {
                new CodeInfo("K1", 2, "t3", 4, "t5", digits(63), 176, 172),
                new CodeInfo(digits(31), -2, "ą", -4, "", "ż", -176, -172)}, infos);
        assertEquals(List.of("vorn 8", "free 8"), commandTrace());
    }

    @Test
    void failedExtendedCatalogueFallsBackToTheBasicLayoutOnTheSameRecord() {
        TestModule.command(8).fails("brak katalogu rozszerzonego");
        TestModule.command(3).answer(
                Records.codeInfo().text1("K1").text3("t3").text5("t5").text6("t6").number7(77).reserved(-1),
                Records.codeInfo().text1("Ś").text3(digits(31)).text5(digits(31)).text6(digits(63))
                        .number7(-1).guard());

        CodeInfo[] infos = ImportFramework.getCodeInfos();

        assertArrayEquals(new CodeInfo[] {
                new CodeInfo("K1", 0, "t3", 0, "t5", "t6", 77, 0),
                new CodeInfo("Ś", 0, digits(31), 0, digits(31), digits(63), -1, 0)}, infos);
        assertEquals(List.of("vorn 8", "vorn 3", "free 3"), commandTrace());
        assertEquals(TestModule.commands(8).get(0).address(), TestModule.commands(3).get(0).address());
        // The fallback is silent: the module's error text is never asked for.
        assertTrue(TestModule.calls(Call.Entry.GET_LAST_ERROR).isEmpty());
    }

    static Stream<Arguments> emptyAnswers() {
        Supplier<Object> configs = ImportFramework::getConfigs;
        Supplier<Object> infos = ImportFramework::getCodeInfos;
        return Stream.of(
                Arguments.of("configurations, nothing", 1, configs, Answer.empty(), List.of("vorn 1", "free 1")),
                Arguments.of("configurations, count 0", 1, configs, Answer.list(), List.of("vorn 1", "free 1")),
                Arguments.of("configurations, null items", 1, configs, Answer.nullList(5), List.of("vorn 1", "free 1")),
                Arguments.of("extended catalogue, count 0", 8, infos, Answer.list(), List.of("vorn 8", "free 8")),
                Arguments.of("extended catalogue, negative count", 8, infos,
                        Answer.list(Records.codeInfoExt().text1("K")).count(-1), List.of("vorn 8", "free 8")));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("emptyAnswers")
    void emptyAnswerGivesNullAndIsStillHandedBack(String name, int command, Supplier<Object> method,
            Answer answer, List<String> trace) {
        TestModule.command(command).answer(answer);
        assertNull(method.get());
        assertEquals(trace, commandTrace());
    }

    @Test
    void basicCatalogueWithNothingInItGivesNull() {
        TestModule.command(8).fails(null);
        TestModule.command(3).answer(Answer.list());
        assertNull(ImportFramework.getCodeInfos());
        assertEquals(List.of("vorn 8", "vorn 3", "free 3"), commandTrace());
    }
}
