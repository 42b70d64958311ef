package com.zarn.java.util.jar.pack;

/** Stands in for the packing tool in a runtime image: shows what the launcher handed over. */
public final class Driver {
    private static final String[] LAUNCHER_PROPERTIES = {
        "application.home", "java.class.path", "env.class.path",
        "zarn.java.command", "zarn.java.launcher", "zarn.java.launcher.pid",
    };

    public static void main(String[] args) {
        System.out.println("Stand-in tool running on " + System.getProperty("java.vm.name") + " "
                + System.getProperty("java.vm.version"));
        System.out.println("Arguments (" + args.length + "):");
        for (int i = 0; i < args.length; i++) {
            System.out.println("  [" + i + "] " + args[i]);
        }
        System.out.println("Launcher properties:");
        for (String name : LAUNCHER_PROPERTIES) {
            String value = System.getProperty(name);
            System.out.println("  " + name + " = " + (value == null ? "(not set)" : value));
        }
    }
}
