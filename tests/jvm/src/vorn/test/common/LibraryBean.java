package vorn.test.common;

import java.lang.management.ManagementFactory;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.TreeSet;
import javax.management.Attribute;
import javax.management.JMException;
import javax.management.MBeanAttributeInfo;
import javax.management.MBeanServer;
import javax.management.ObjectName;

/** The library's MBean as an operator's tool reads it: through the platform MBean server, by name. */
public final class LibraryBean {
    /** What names every copy's MBean. */
    public static final String PATTERN = "vornimp:type=Library,*";

    private LibraryBean() {}

    private static MBeanServer server() {
        return ManagementFactory.getPlatformMBeanServer();
    }

    /** The names of the library's MBeans registered now. */
    public static Set<String> registered() throws JMException {
        Set<String> names = new TreeSet<>();
        for (ObjectName n : server().queryNames(new ObjectName(PATTERN), null)) names.add(n.toString());
        return names;
    }

    /** The name the last load of the library registered, as it says in vornimp.mbean.name. */
    public static String name() {
        return System.getProperty("vornimp.mbean.name");
    }

    /** Every attribute of the MBean `name` by its name, as a tool reads them all at once. */
    public static Map<String, Object> attributes(String name) throws JMException {
        ObjectName objectName = new ObjectName(name);
        MBeanAttributeInfo[] info = server().getMBeanInfo(objectName).getAttributes();
        String[] names = new String[info.length];
        for (int i = 0; i < info.length; i++) names[i] = info[i].getName();
        Map<String, Object> values = new TreeMap<>();
        for (Attribute a : server().getAttributes(objectName, names).asList()) values.put(a.getName(), a.getValue());
        return values;
    }

    /** Counter `attribute` of the MBean the last load registered. */
    public static long count(String attribute) throws JMException {
        return (Long) server().getAttribute(new ObjectName(name()), attribute);
    }
}
