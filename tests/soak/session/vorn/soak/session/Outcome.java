package vorn.soak.session;

import java.util.function.Supplier;
import vorn.eservice.extimp.NativeException;
import vorn.soak.Host;

/** What one native call gave: its value, or the NativeException it raised. */
final class Outcome<T> {
    T value;
    NativeException error;
    /** It threw something else (already reported). */
    boolean broken;

    /** Makes the call, known to the watchdog while it runs. */
    static <T> Outcome<T> of(String what, Supplier<T> body) {
        Outcome<T> o = new Outcome<>();
        long id = Host.begin(what);
        try {
            o.value = body.get();
        } catch (NativeException e) {
            o.error = e;
        } catch (Throwable e) {
            o.broken = true;
            Host.failure(what + " threw " + Host.stackOf(e));
        } finally {
            Host.end(id);
        }
        return o;
    }

    static Outcome<Void> run(String what, Runnable body) {
        return of(what, () -> {
            body.run();
            return null;
        });
    }

    boolean ok() {
        return error == null && !broken;
    }
}
