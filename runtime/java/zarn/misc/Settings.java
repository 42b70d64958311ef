package zarn.misc;

import java.io.File;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.Charset;
import java.security.Provider;
import java.security.Security;
import java.util.Locale;
import java.util.Properties;
import java.util.TreeSet;

/**
 * The settings of -XshowSettings[:all|vm|properties|locale|security[:all|properties|providers|tls]|system], on
 * standard error: the VM's heap limits and name, every system property, the default locale and encodings, the
 * security properties, providers and TLS defaults, and the processor and memory limits the VM runs within. Each
 * comes from what the VM's class library reports. Defined by the bootstrap loader like the version class.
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
        boolean security = all || category.equals("security") || category.equals("security:all");
        if (security || category.equals("security:properties")) printSecurityProperties();
        if (security || category.equals("security:providers")) printSecurityProviders();
        if (security || category.equals("security:tls")) printTls();
        if (all || category.equals("system")) printSystem();
    }

    /**
     * The security properties the class library holds: those its configuration files name (the installation's
     * conf/security/java.security, and the file that -Djava.security.properties adds or puts in its place), each
     * with the value the class library reports, overrides included. The class library offers no list of its own.
     */
    private static void printSecurityProperties() {
        TreeSet<String> keys = new TreeSet<>();
        String extra = System.getProperty("java.security.properties");
        boolean replaced = extra != null && extra.startsWith("=");
        if (!replaced) addKeys(new File(System.getProperty("java.home"), "conf/security/java.security"), keys);
        if (extra != null) addKeys(new File(replaced ? extra.substring(1) : extra), keys);
        System.err.println("Security properties:");
        for (String key : keys) {
            String value = Security.getProperty(key);
            if (value == null) continue;
            String[] items = value.split(",");
            if (items.length < 2) {
                System.err.println(INDENT + key + "=" + visible(value));
                continue;
            }
            System.err.println(INDENT + key + "=");
            for (String item : items) System.err.println(INDENT + INDENT + visible(item.trim()));
        }
        System.err.println();
    }

    private static void addKeys(File file, TreeSet<String> keys) {
        Properties properties = new Properties();
        try (InputStream in = new FileInputStream(file)) {
            properties.load(in);
        } catch (IOException | RuntimeException unreadable) {
            return;
        }
        keys.addAll(properties.stringPropertyNames());
    }

    private static void printSecurityProviders() {
        System.err.println("Security providers (in order of preference):");
        for (Provider provider : Security.getProviders()) {
            System.err.println(INDENT + "Provider name: " + provider.getName() + " " + provider.getVersionStr());
            System.err.println(INDENT + "Provider information: " + visible(provider.getInfo()));
            System.err.println(INDENT + "Provider services (type : algorithm):");
            TreeSet<String> services = new TreeSet<>();
            for (Provider.Service service : provider.getServices())
                services.add(service.getType() + " : " + service.getAlgorithm());
            for (String service : services) System.err.println(INDENT + INDENT + service);
            System.err.println();
        }
    }

    /** The protocols and cipher suites of the default TLS context, as a client or server started now gets them. */
    private static void printTls() {
        System.err.println("TLS defaults:");
        try {
            javax.net.ssl.SSLContext context = javax.net.ssl.SSLContext.getDefault();
            javax.net.ssl.SSLParameters parameters = context.getDefaultSSLParameters();
            System.err.println(INDENT + "Provider: " + context.getProvider().getName());
            System.err.println(INDENT + "Enabled protocols:");
            for (String protocol : parameters.getProtocols()) System.err.println(INDENT + INDENT + protocol);
            System.err.println(INDENT + "Enabled cipher suites:");
            for (String suite : parameters.getCipherSuites()) System.err.println(INDENT + INDENT + suite);
        } catch (java.security.GeneralSecurityException | RuntimeException unavailable) {
            System.err.println(INDENT + "unavailable: " + unavailable);
        }
        System.err.println();
    }

    /**
     * The processors and memory the VM runs within, as its class library reports them: within a container whose
     * limits the VM reads, the container's; else the system's. The memory figures come from the platform's
     * management interface, without which the run cannot tell them.
     */
    private static void printSystem() {
        System.err.println("Operating system metrics:");
        System.err.println(INDENT + "Operating system: " + System.getProperty("os.name") + " "
                + System.getProperty("os.version") + " " + System.getProperty("os.arch"));
        System.err.println(INDENT + "Effective processor count: " + Runtime.getRuntime().availableProcessors());
        System.err.println(INDENT + "Memory limit: " + managed(MEMORY));
        System.err.println(INDENT + "Free memory: " + managed(FREE_MEMORY));
        System.err.println(INDENT + "Swap limit: " + managed(SWAP));
        System.err.println(INDENT + "Container support: " + containerSupport());
        System.err.println();
    }

    private static final int MEMORY = 0;
    private static final int FREE_MEMORY = 1;
    private static final int SWAP = 2;

    /** A memory figure of the platform's management interface, or "unknown". */
    private static String managed(int which) {
        try {
            java.lang.management.OperatingSystemMXBean bean =
                    java.lang.management.ManagementFactory.getOperatingSystemMXBean();
            if (!(bean instanceof com.sun.management.OperatingSystemMXBean)) return "unknown";
            com.sun.management.OperatingSystemMXBean os = (com.sun.management.OperatingSystemMXBean) bean;
            long bytes = which == MEMORY ? os.getTotalMemorySize()
                    : which == FREE_MEMORY ? os.getFreeMemorySize() : os.getTotalSwapSpaceSize();
            return bytes >= 0 ? size(bytes) : "unknown";
        } catch (LinkageError | RuntimeException unknown) {
            return "unknown";
        }
    }

    /** Whether the VM reads the limits of a container it runs in (its UseContainerSupport flag): "on", "off" or "unknown". */
    private static String containerSupport() {
        try {
            com.sun.management.HotSpotDiagnosticMXBean bean = java.lang.management.ManagementFactory
                    .getPlatformMXBean(com.sun.management.HotSpotDiagnosticMXBean.class);
            if (bean == null) return "unknown";
            return bean.getVMOption("UseContainerSupport").getValue().equals("true") ? "on" : "off";
        } catch (LinkageError | RuntimeException unknown) {
            return "unknown";
        }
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
