package vorn.probe;

import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import vorn.eservice.impexp.KartexObject;

/**
 * How the library builds map and stream objects, as it says at load in three system properties:
 * the path (its Java builder or one JNI call per object), who chose it (the check at load or the
 * property vornimp.objectBuilder) and why. A library that does not say is looked at from outside:
 * it defines its builder class in the loader of the server's classes exactly when it uses it.
 */
final class ObjectBuilding {
    static final String PROPERTY = "vornimp.objectBuilder";

    /** "in Java by the library's builder" or "through JNI, one call per object". */
    final String how;
    final String path;
    final String chosenBy;
    final String reason;
    /** The value of -Dvornimp.objectBuilder, or null when unset. */
    final String requested;

    private ObjectBuilding(String path, String chosenBy, String reason, String requested) {
        this.path = path;
        this.chosenBy = chosenBy;
        this.reason = reason;
        this.requested = requested;
        this.how = "java".equals(path) ? "in Java by the library's builder" : "through JNI, one call per object";
    }

    static ObjectBuilding read() {
        String requested = System.getProperty(PROPERTY);
        String path = System.getProperty(PROPERTY + ".path");
        if (path != null) {
            return new ObjectBuilding(path, System.getProperty(PROPERTY + ".chosenBy"),
                    System.getProperty(PROPERTY + ".reason"), requested);
        }
        // Looked up without initialising anything.
        String seen;
        try {
            Class.forName("vornimp.internal.ObjectBuilder", false, KartexObject.class.getClassLoader());
            seen = "java";
        } catch (ClassNotFoundException | LinkageError e) {
            seen = "jni";
        }
        return new ObjectBuilding(seen, null, null, requested);
    }

    /** The values the library takes of the property; it ignores any other (and says so on standard error). */
    static final List<String> TAKEN = List.of("jni", "java");

    /** True when the property is set to a value the library ignores. */
    boolean ignored() {
        return requested != null && !TAKEN.contains(requested);
    }

    /** One line: the property's value, who chose the path, and why. */
    String why() {
        String property = requested == null ? "-D" + PROPERTY + " unset"
                : "-D" + PROPERTY + "=" + requested
                        + (ignored() ? " (ignored: the library takes " + String.join(" or ", TAKEN) + ")" : "");
        if (chosenBy == null) {
            return property + "; the library did not say who chose the path or why (it sets no "
                    + PROPERTY + ".path): the probe found " + ("java".equals(path) ? "the library's builder class"
                            : "no builder class") + " in the loader of the server's classes";
        }
        String who = switch (chosenBy) {
            case "check" -> "chosen by the check at load";
            case "property" -> "chosen by the property";
            default -> "chosen by " + chosenBy;
        };
        return property + "; " + who + (reason == null || reason.isEmpty() ? "" : ": " + reason);
    }

    Map<String, Object> details() {
        Map<String, Object> m = new LinkedHashMap<>();
        m.put("property", requested);
        m.put("propertyIgnored", ignored());
        m.put("path", path);
        m.put("chosenBy", chosenBy);
        m.put("reason", reason);
        return m;
    }
}
