package vorn.probe;

import java.lang.management.ManagementFactory;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import javax.management.MBeanAttributeInfo;
import javax.management.MBeanServer;
import javax.management.ObjectName;

/**
 * The library's counters as its MBean shows them to an operator, read at the end of the run: the
 * MBean the library says it registered (vornimp.mbean.name), each counter by its attribute, or,
 * when it registered none, why not (vornimp.mbean.reason).
 */
final class Counters {
    /** The MBean's name; null when the library registered none. */
    final String name;
    final String reason;
    /** Each counter (a long attribute) by its name, in the MBean's order; empty when none was read. */
    final Map<String, Long> values = new LinkedHashMap<>();
    /** Why the counters could not be read from a registered MBean; null when they were. */
    String unreadable;

    private Counters(String name, String reason) {
        this.name = name;
        this.reason = reason;
    }

    /** What the library loaded in this JVM says (null when it did not load). */
    static Counters read(boolean loaded) {
        if (!loaded) return new Counters(null, "the library is not loaded");
        String name = System.getProperty("vornimp.mbean.name");
        String reason = System.getProperty("vornimp.mbean.reason");
        if (name == null || name.isEmpty()) {
            return new Counters(null, reason != null ? reason : "the library does not say (it sets no vornimp.mbean.name)");
        }
        Counters c = new Counters(name, reason);
        try {
            MBeanServer server = ManagementFactory.getPlatformMBeanServer();
            ObjectName objectName = new ObjectName(name);
            for (MBeanAttributeInfo a : server.getMBeanInfo(objectName).getAttributes()) {
                if (!"long".equals(a.getType())) continue;
                c.values.put(a.getName(), (Long) server.getAttribute(objectName, a.getName()));
            }
        } catch (Exception | LinkageError e) {
            c.unreadable = e.toString();
        }
        return c;
    }

    /** The lines of the text report. */
    List<String> lines() {
        List<String> out = new ArrayList<>();
        if (name == null) {
            out.add("library counters: " + Report.HANG + "none: the library registered no MBean (" + reason + ")");
            return out;
        }
        if (unreadable != null) {
            out.add("library counters (MBean " + name + "): " + Report.HANG + "cannot be read: " + unreadable);
            return out;
        }
        out.add("library counters (MBean " + name + "):");
        int width = 0, digits = 0;
        for (Map.Entry<String, Long> v : values.entrySet()) {
            width = Math.max(width, v.getKey().length());
            digits = Math.max(digits, String.format(Locale.ROOT, "%,d", v.getValue()).length());
        }
        for (Map.Entry<String, Long> v : values.entrySet()) {
            out.add(String.format(Locale.ROOT, "      %-" + width + "s %," + digits + "d", v.getKey(), v.getValue()));
        }
        return out;
    }

    /** The member of the JSON report. */
    Map<String, Object> details() {
        Map<String, Object> m = new LinkedHashMap<>();
        m.put("mbean", name);
        m.put("reason", reason);
        if (unreadable != null) m.put("unreadable", unreadable);
        m.put("values", values);
        return m;
    }
}
