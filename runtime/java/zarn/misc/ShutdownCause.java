package zarn.misc;

import java.util.Map;

/**
 * The shutdown hook of a run that makes a class-data archive: tells the launcher whether a signal began the
 * shutdown. The VM runs the program's shutdown hooks in the thread that began it; when that thread is one the
 * VM started for a signal's handler (its own, which ends the run with 128 and the signal's number, or one the
 * program installed), the run was interrupted and its classes make no archive. The launcher registers the
 * native method. Defined by the bootstrap loader like the version class.
 */
public final class ShutdownCause extends Thread {
    private final long watch;

    private ShutdownCause(long watch) {
        super("Shutdown cause");
        this.watch = watch;
    }

    /** Registers the hook; {@code watch} is the launcher's, handed back to {@link #noted}. */
    public static void watch(long watch) {
        Runtime.getRuntime().addShutdownHook(new ShutdownCause(watch));
    }

    @Override
    public void run() {
        boolean bySignal;
        try {
            bySignal = bySignal();
        } catch (Throwable unknown) {
            // Nothing of the hook's reaches the program's output; a cause it cannot tell counts as a signal.
            bySignal = true;
        }
        noted(watch, bySignal);
    }

    /** Whether the thread that runs the shutdown hooks is running a signal's handler. */
    private static boolean bySignal() {
        for (Map.Entry<Thread, StackTraceElement[]> thread : Thread.getAllStackTraces().entrySet()) {
            boolean runsHooks = false;
            boolean handlesSignal = false;
            for (StackTraceElement frame : thread.getValue()) {
                String owner = frame.getClassName();
                runsHooks |= owner.equals("java.lang.ApplicationShutdownHooks");
                handlesSignal |= owner.startsWith("jdk.internal.misc.Signal");
            }
            if (runsHooks) return handlesSignal;
        }
        return false;
    }

    private static native void noted(long watch, boolean bySignal);
}
