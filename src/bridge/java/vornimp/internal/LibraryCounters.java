package vornimp.internal;

import java.lang.management.ManagementFactory;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.security.AccessController;
import java.security.PrivilegedExceptionAction;
import javax.management.Attribute;
import javax.management.AttributeList;
import javax.management.AttributeNotFoundException;
import javax.management.DynamicMBean;
import javax.management.InstanceAlreadyExistsException;
import javax.management.InstanceNotFoundException;
import javax.management.MBeanAttributeInfo;
import javax.management.MBeanInfo;
import javax.management.MBeanServer;
import javax.management.ObjectName;
import javax.management.ReflectionException;

/**
 * The native library's counters as a platform MBean, {@code vornimp:type=Library} (a second copy
 * of the library loaded at the same time, by another application, is {@code
 * vornimp:type=Library,copy=2}, and so on): read-only attributes, each counter read live from a
 * direct buffer that the library counts into, and texts the library gave at load.
 *
 * <p>The library defines this class at load in a loader of its own below the platform loader
 * (never in the server's: the MBean server keeps the MBean, and would keep that loader, and with
 * it the library, loaded for ever), constructs it, registers it and unregisters it at its unload.
 * Nothing here knows the library: the attributes' names and descriptions come from it, and once
 * it has let go of the buffer (at its unload) the counts simply stay as they were. It is the one
 * class of its file: no nested or anonymous class, no lambda. Compiled for Java 8.
 */
public final class LibraryCounters implements DynamicMBean, PrivilegedExceptionAction<ObjectName> {
    private static final String NAME = "vornimp:type=Library";
    /** The most copies of the library at once that get a name. */
    private static final int MAX_COPIES = 1000;

    /** The counters: 64-bit words in the native order from {@code offset}, in the order of {@code counterNames}. */
    private final ByteBuffer counters;
    private final int offset;
    private final String[] counterNames;
    private final String[] textNames;
    private final String[] texts;
    private final MBeanInfo info;
    /** Where it is registered; null while it is not. */
    private volatile ObjectName registered;

    /** Written and read between the halves of a counter: see {@link #count}. */
    private static volatile int fence;

    public LibraryCounters(ByteBuffer counters, int offset, String[] counterNames, String[] counterDescriptions,
            String[] textNames, String[] textDescriptions, String[] texts) {
        if (counterNames.length != counterDescriptions.length || textNames.length != textDescriptions.length
                || textNames.length != texts.length || offset < 0
                || offset + 8L * counterNames.length > counters.capacity()) {
            throw new IllegalArgumentException("the counters' buffer, names and texts do not agree");
        }
        this.counters = counters.duplicate().order(ByteOrder.nativeOrder());
        this.offset = offset;
        this.counterNames = counterNames.clone();
        this.textNames = textNames.clone();
        this.texts = texts.clone();
        MBeanAttributeInfo[] attributes = new MBeanAttributeInfo[counterNames.length + textNames.length];
        for (int i = 0; i < counterNames.length; i++) {
            attributes[i] = new MBeanAttributeInfo(counterNames[i], "long", counterDescriptions[i], true, false, false);
        }
        for (int i = 0; i < textNames.length; i++) {
            attributes[counterNames.length + i] =
                    new MBeanAttributeInfo(textNames[i], "java.lang.String", textDescriptions[i], true, false, false);
        }
        info = new MBeanInfo(LibraryCounters.class.getName(),
                "The counters of the vornimp native library since its load, and how it builds objects", attributes,
                null, null, null);
    }

    /**
     * Registers this MBean with the platform MBean server under the first free name: the name.
     * Throws what the JMX implementation throws when it cannot.
     */
    public String register() throws Exception {
        // Privileged: no frame of the server's code that loads the library reaches the
        // registration, nor a thread that the JMX implementation may start for it.
        return AccessController.doPrivileged(this).toString();
    }

    /** The registration itself (see {@link #register}). */
    @Override
    public ObjectName run() throws Exception {
        // A thread started on the way inherits no loader of the server's either.
        Thread thread = Thread.currentThread();
        ClassLoader context = thread.getContextClassLoader();
        thread.setContextClassLoader(null);
        try {
            MBeanServer server = ManagementFactory.getPlatformMBeanServer();
            for (int copy = 1; copy <= MAX_COPIES; copy++) {
                ObjectName name = new ObjectName(copy == 1 ? NAME : NAME + ",copy=" + copy);
                try {
                    server.registerMBean(this, name);
                    registered = name;
                    return name;
                } catch (InstanceAlreadyExistsException e) {
                    // Another copy of the library has this name.
                }
            }
            throw new InstanceAlreadyExistsException(MAX_COPIES + " MBeans named " + NAME + " are registered already");
        } finally {
            thread.setContextClassLoader(context);
        }
    }

    /** Unregisters this MBean; nothing when it is not registered (any more). */
    public void unregister() throws Exception {
        ObjectName name = registered;
        registered = null;
        if (name == null) return;
        try {
            ManagementFactory.getPlatformMBeanServer().unregisterMBean(name);
        } catch (InstanceNotFoundException e) {
            // Unregistered by someone else.
        }
    }

    /**
     * Counter {@code i}, which the library adds to with atomic 64-bit adds. A 32-bit JVM may read
     * a long in two halves, so the halves are read apart: the high one, the low one, the high one
     * again, in this order ({@link #between} keeps them in it). The counts only grow, so a high
     * half that did not change says that the low half belongs to it; one that did is read again.
     * The high half of a count changes once in 2^32 counts, so the second read agrees; should a
     * hundred not, the count at the later high half's start is a value between two the counter
     * had.
     */
    private long count(int i) {
        int at = offset + 8 * i;
        boolean little = counters.order() == ByteOrder.LITTLE_ENDIAN;
        int highAt = little ? at + 4 : at;
        int lowAt = little ? at : at + 4;
        int high = counters.getInt(highAt);
        for (int tries = 0; tries < 100; tries++) {
            between();
            int low = counters.getInt(lowAt);
            between();
            int again = counters.getInt(highAt);
            if (again == high) return ((long) high << 32) | (low & 0xFFFFFFFFL);
            high = again;
        }
        return (long) high << 32;
    }

    /**
     * A volatile write, then a volatile read: no read before it moves after the write, none after
     * it before the read, and the read does not move before the write.
     */
    private static int between() {
        fence = 0;
        return fence;
    }

    @Override
    public Object getAttribute(String attribute) throws AttributeNotFoundException {
        for (int i = 0; i < counterNames.length; i++) {
            if (counterNames[i].equals(attribute)) return Long.valueOf(count(i));
        }
        for (int i = 0; i < textNames.length; i++) {
            if (textNames[i].equals(attribute)) return texts[i];
        }
        throw new AttributeNotFoundException("no attribute " + attribute);
    }

    @Override
    public AttributeList getAttributes(String[] attributes) {
        AttributeList list = new AttributeList();
        for (String attribute : attributes) {
            try {
                list.add(new Attribute(attribute, getAttribute(attribute)));
            } catch (AttributeNotFoundException e) {
                // Left out, as the interface asks.
            }
        }
        return list;
    }

    @Override
    public void setAttribute(Attribute attribute) throws AttributeNotFoundException {
        throw new AttributeNotFoundException("the attribute " + attribute.getName() + " is read-only");
    }

    @Override
    public AttributeList setAttributes(AttributeList attributes) {
        return new AttributeList();
    }

    @Override
    public Object invoke(String actionName, Object[] params, String[] signature) throws ReflectionException {
        throw new ReflectionException(new NoSuchMethodException(actionName), "the MBean has no operations");
    }

    @Override
    public MBeanInfo getMBeanInfo() {
        return info;
    }
}
