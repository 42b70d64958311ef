package zarn.misc;

import java.nio.charset.Charset;
import java.util.Locale;
import java.util.Properties;
import java.util.TreeSet;

/**
 * The settings of -XshowSettings[:all|vm|properties|locale], on standard error: the VM's heap limits and name, every
 * system property, the default locale and encodings. Defined by the bootstrap loader like the version class.
 */
public final class Settings {
    private static final String INDENT = "    ";
    /** Properties whose values are lists of paths: one entry a line. */
    private static final String[] PATH_PROPERTIES = {"java.class.path", "java.library.path", "jdk.module.path",
            "jdk.module.upgrade.path", "sun.boot.library.path", "sun.boot.class.path", "java.ext.dirs",
            "java.endorsed.dirs"};

    private Settings() {}

    public static void print(String category) {
        boolean all = category.equals("all");
        if (all || category.equals("vm")) printVm();
        if (all || category.equals("properties")) printProperties();
        if (all || category.equals("locale")) printLocale();
    }

    private static void printVm() {
        Runtime runtime = Runtime.getRuntime();
        System.err.println("VM settings:");
        System.err.println(INDENT + "Max. Heap Size (Estimated): " + size(runtime.maxMemory()));
        long initial = initialHeapSize();
        if (initial > 0) System.err.println(INDENT + "Initial Heap Size: " + size(initial));
        System.err.println(INDENT + "Using VM: " + System.getProperty("java.vm.name"));
        System.err.println();
    }

    private static void printProperties() {
        Properties properties = System.getProperties();
        System.err.println("Property settings:");
        for (String key : new TreeSet<>(properties.stringPropertyNames())) {
            String value = properties.getProperty(key);
            if (isPathProperty(key)) printPath(key, value);
            else System.err.println(INDENT + key + " = " + visible(value));
        }
        System.err.println();
    }

    private static void printLocale() {
        Locale locale = Locale.getDefault();
        System.err.println("Locale settings:");
        System.err.println(INDENT + "default locale = " + locale.getDisplayName());
        Locale display = Locale.getDefault(Locale.Category.DISPLAY);
        Locale format = Locale.getDefault(Locale.Category.FORMAT);
        System.err.println(INDENT + "default display locale = " + display.getDisplayName());
        System.err.println(INDENT + "default format locale = " + format.getDisplayName());
        System.err.println(INDENT + "default charset = " + Charset.defaultCharset());
        System.err.println(INDENT + "native encoding = " + System.getProperty("native.encoding"));
        System.err.println(INDENT + "standard output encoding = " + standardOutputEncoding());
        System.err.println();
    }

    /**
     * The heap the VM starts with, as its memory management reports it; 0 when the run cannot tell (without the
     * management module, or when the VM does not say).
     */
    private static long initialHeapSize() {
        try {
            return java.lang.management.ManagementFactory.getMemoryMXBean().getHeapMemoryUsage().getInit();
        } catch (LinkageError | RuntimeException unknown) {
            return 0;
        }
    }

    /**
     * What System.out writes in: the property of release 19 on; before it, the console's encoding when standard
     * output is one, else the default charset.
     */
    private static String standardOutputEncoding() {
        String named = System.getProperty("stdout.encoding");
        if (named != null) return named;
        java.io.Console console = System.console();
        return console != null ? console.charset().name() : Charset.defaultCharset().name();
    }

    private static boolean isPathProperty(String key) {
        for (String name : PATH_PROPERTIES)
            if (name.equals(key)) return true;
        return false;
    }

    /** The first entry beside the key, each further one on a line of its own beneath it. */
    private static void printPath(String key, String value) {
        String[] entries = value.split(java.io.File.pathSeparator, -1);
        System.err.println(INDENT + key + " = " + (entries.length > 0 ? entries[0] : ""));
        for (int i = 1; i < entries.length; i++) System.err.println(INDENT + INDENT + entries[i]);
    }

    /** Line ends and other control characters written as escapes, so that each property keeps to its line. */
    private static String visible(String value) {
        StringBuilder text = new StringBuilder();
        for (char c : value.toCharArray()) {
            if (c == '\n') text.append("\\n");
            else if (c == '\r') text.append("\\r");
            else if (c == '\t') text.append("\\t");
            else if (c < ' ') text.append(String.format("\\u%04x", (int) c));
            else text.append(c);
        }
        return text.toString();
    }

    private static String size(long bytes) {
        if (bytes >= 1L << 30) return String.format("%.2fG", bytes / (double) (1L << 30));
        return String.format("%.2fM", bytes / (double) (1L << 20));
    }
}
