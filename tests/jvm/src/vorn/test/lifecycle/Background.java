package vorn.test.lifecycle;

import static org.junit.jupiter.api.Assertions.assertFalse;

import java.time.Duration;
import java.util.concurrent.Callable;
import java.util.concurrent.atomic.AtomicReference;

/** A call on a daemon thread of its own: its result, or what it threw. */
final class Background<T> {
    private final Thread thread;
    private final AtomicReference<T> result = new AtomicReference<>();
    private final AtomicReference<Throwable> thrown = new AtomicReference<>();

    Background(Callable<T> body) {
        thread = new Thread(() -> {
            try {
                result.set(body.call());
            } catch (Throwable e) {
                thrown.set(e);
            }
        });
        thread.setDaemon(true);
        thread.start();
    }

    /** Its result, failing the test when it did not return within `bound` or threw. */
    T join(Duration bound) throws Exception {
        thread.join(bound.toMillis());
        assertFalse(thread.isAlive(), "the call never returned");
        if (thrown.get() != null) throw new AssertionError(thrown.get());
        return result.get();
    }
}
