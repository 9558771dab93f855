package vorn.test.regression;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.List;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXPool;
import vorn.testkit.Call;
import vorn.testkit.ModuleTest;
import vorn.testkit.TestModule;

/**
 * disconnect treats a connection as absent only when the whole long is 0; otherwise the module
 * gets its low 32 bits, whatever they are.
 */
@ExtendWith(ModuleTest.class)
class DisconnectHandleTest {
    @ParameterizedTest(name = "{0}")
    @CsvSource({
        // connection, what EDIDisconnect gets (none: not called)
        "0,                   ",
        "5,                   5",
        "-1,                  -1",
        "4294967296,          0",    // 0x1_0000_0000: only the high half set
        "-4294967296,         0",    // 0xFFFF_FFFF_0000_0000
        "4294967301,          5",    // 0x1_0000_0005
        "-9223372036854775808, 0",   // the sign bit alone
    })
    void theWholeLongDecidesWhetherThereIsAConnection(long connection, Integer given) {
        long module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        try {
            KXConnection.disconnect(connection);
            List<Call> calls = TestModule.calls(Call.Entry.DISCONNECT);
            if (given == null) {
                assertEquals(0, calls.size());
            } else {
                assertEquals(1, calls.size());
                assertEquals(given.intValue(), calls.get(0).connection());
            }
        } finally {
            KXPool.unloadModule(module);
        }
    }
}
