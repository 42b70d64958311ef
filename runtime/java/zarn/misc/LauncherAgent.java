package zarn.misc;

import java.lang.instrument.ClassDefinition;
import java.lang.instrument.ClassFileTransformer;
import java.lang.instrument.Instrumentation;
import java.lang.instrument.UnmodifiableClassException;
import java.lang.instrument.UnmodifiableModuleException;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.security.ProtectionDomain;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.jar.JarFile;

/**
 * The agent of an executable JAR's Launcher-Agent-Class: loads the class, and calls its agentmain before the
 * program's main method with an Instrumentation built on the VM's tool interface. The launcher registers this
 * class's native methods, each one call of that interface, and calls {@link #transform} from its class-file hook.
 * Defined by the bootstrap loader like the version class.
 */
public final class LauncherAgent implements Instrumentation {
    /** What {@link #run} found: the agent ran, its class is missing, or it has no agentmain. */
    static final int RAN = 0, NO_CLASS = 1, NO_AGENTMAIN = 2;

    // The tool interface's errors that have an exception of their own.
    private static final int INVALID_CLASS = 21, INVALID_CLASS_FORMAT = 60, CIRCULAR_CLASS_DEFINITION = 61,
            FAILS_VERIFICATION = 62, UNSUPPORTED_VERSION = 68, NAMES_DONT_MATCH = 69, UNMODIFIABLE_CLASS = 79,
            UNMODIFIABLE_MODULE = 80, ILLEGAL_ARGUMENT = 103;

    private static volatile LauncherAgent current;

    private final boolean redefineSupported;
    private final boolean retransformSupported;
    private final boolean nativePrefixSupported;
    private final List<ClassFileTransformer> transformers = new CopyOnWriteArrayList<>();
    private final List<ClassFileTransformer> retransformers = new CopyOnWriteArrayList<>();
    private final Map<ClassFileTransformer, String> prefixes = new java.util.concurrent.ConcurrentHashMap<>();
    /** Set while this thread retransforms: only the transformers that asked for it see the classes. */
    private final ThreadLocal<Boolean> retransforming = new ThreadLocal<>();

    private LauncherAgent(boolean redefine, boolean retransform, boolean nativePrefix) {
        redefineSupported = redefine;
        retransformSupported = retransform;
        nativePrefixSupported = nativePrefix;
    }

    /**
     * Loads the agent class through the application class loader and calls its agentmain(String, Instrumentation),
     * or failing that its agentmain(String), with no options. The flags say what the launcher's tool environment
     * can do. An exception of agentmain reaches the caller as it was thrown.
     */
    public static int run(String agentClass, boolean redefine, boolean retransform, boolean nativePrefix)
            throws Throwable {
        Class<?> agent;
        try {
            agent = Class.forName(agentClass, false, ClassLoader.getSystemClassLoader());
        } catch (ClassNotFoundException missing) {
            return NO_CLASS;
        }
        LauncherAgent instrumentation = new LauncherAgent(redefine, retransform, nativePrefix);
        current = instrumentation;
        Method agentmain = agentmain(agent, String.class, Instrumentation.class);
        Object[] arguments = {"", instrumentation};
        if (agentmain == null) {
            agentmain = agentmain(agent, String.class);
            arguments = new Object[] {""};
        }
        if (agentmain == null) return NO_AGENTMAIN;
        // The class path's unnamed module opens every package: a class that is not public still runs.
        agentmain.setAccessible(true);
        try {
            agentmain.invoke(null, arguments);
        } catch (InvocationTargetException thrown) {
            throw thrown.getCause();
        }
        return RAN;
    }

    private static Method agentmain(Class<?> agent, Class<?>... parameters) {
        try {
            Method method = agent.getMethod("agentmain", parameters);
            return Modifier.isStatic(method.getModifiers()) ? method : null;
        } catch (NoSuchMethodException none) {
            return null;
        }
    }

    /** The launcher's class-file hook: the transformed bytes, or null to keep the class as it is. */
    static byte[] transform(ClassLoader loader, String name, Class<?> redefined, ProtectionDomain domain,
                            byte[] bytes) {
        LauncherAgent agent = current;
        return agent != null ? agent.transformAll(loader, name, redefined, domain, bytes) : null;
    }

    private byte[] transformAll(ClassLoader loader, String name, Class<?> redefined, ProtectionDomain domain,
                                byte[] bytes) {
        Module module = redefined != null ? redefined.getModule() : moduleOf(loader, name);
        byte[] result = bytes;
        boolean changed = false;
        List<ClassFileTransformer> all = new ArrayList<>();
        if (retransforming.get() == null) all.addAll(transformers);
        all.addAll(retransformers);
        for (ClassFileTransformer transformer : all) {
            try {
                byte[] next = transformer.transform(module, loader, name, redefined, domain, result);
                if (next != null) {
                    result = next;
                    changed = true;
                }
            } catch (Throwable ignored) {
                // A transformer that throws leaves the bytes as they were; the others still run.
            }
        }
        return changed ? result : null;
    }

    /** The module a class of `loader` named `name` is defined to: a named one that holds its package, else the
     *  loader's unnamed module. */
    private static Module moduleOf(ClassLoader loader, String name) {
        int slash = name != null ? name.lastIndexOf('/') : -1;
        String pkg = slash > 0 ? name.substring(0, slash).replace('/', '.') : "";
        for (Module module : ModuleLayer.boot().modules())
            if (module.getClassLoader() == loader && module.getPackages().contains(pkg)) return module;
        return loader != null ? loader.getUnnamedModule() : LauncherAgent.class.getModule();
    }

    private static native int setHook(boolean on);
    private static native Class<?>[] loadedClasses();
    private static native Class<?>[] initiatedClasses(ClassLoader loader);
    private static native long objectSize(Object object);
    private static native boolean modifiableClass(Class<?> type);
    private static native int redefine(Class<?>[] classes, byte[][] bytes);
    private static native int retransform(Class<?>[] classes);
    private static native int appendToBoot(String path);
    private static native int appendToSystem(String path);
    private static native int nativePrefixes(String[] prefixes);
    private static native boolean modifiableModule(Module module);
    private static native int addReads(Module module, Module other);
    private static native int addExports(Module module, String pkg, Module other);
    private static native int addOpens(Module module, String pkg, Module other);
    private static native int addUses(Module module, Class<?> service);
    private static native int addProvides(Module module, Class<?> service, Class<?> provider);
    private static native String errorName(int error);

    private static void check(int error) {
        if (error == 0) return;
        String name = errorName(error);
        switch (error) {
            case UNMODIFIABLE_MODULE: throw new UnmodifiableModuleException(name);
            case ILLEGAL_ARGUMENT: throw new IllegalArgumentException(name);
            case INVALID_CLASS_FORMAT: throw new ClassFormatError(name);
            case CIRCULAR_CLASS_DEFINITION: throw new ClassCircularityError(name);
            case FAILS_VERIFICATION: throw new VerifyError(name);
            case UNSUPPORTED_VERSION: throw new UnsupportedClassVersionError(name);
            case NAMES_DONT_MATCH: throw new NoClassDefFoundError(name);
            default:
                if (error >= 63 && error <= 72) throw new UnsupportedOperationException(name);
                throw new InternalError(name);
        }
    }

    private static void checkClasses(int error) throws UnmodifiableClassException {
        if (error == UNMODIFIABLE_CLASS || error == INVALID_CLASS) throw new UnmodifiableClassException(errorName(error));
        check(error);
    }

    @Override
    public void addTransformer(ClassFileTransformer transformer, boolean canRetransform) {
        if (transformer == null) throw new NullPointerException("transformer");
        if (canRetransform && !retransformSupported)
            throw new UnsupportedOperationException("this VM's tool interface cannot retransform classes");
        (canRetransform ? retransformers : transformers).add(transformer);
        check(setHook(true));
    }

    @Override
    public void addTransformer(ClassFileTransformer transformer) {
        addTransformer(transformer, false);
    }

    @Override
    public boolean removeTransformer(ClassFileTransformer transformer) {
        if (transformer == null) throw new NullPointerException("transformer");
        // The last one added goes first, as with any repeated registration.
        boolean removed = removeLast(retransformers, transformer) || removeLast(transformers, transformer);
        if (removed) prefixes.remove(transformer);
        if (transformers.isEmpty() && retransformers.isEmpty()) setHook(false);
        return removed;
    }

    private static boolean removeLast(List<ClassFileTransformer> list, ClassFileTransformer transformer) {
        int at = list.lastIndexOf(transformer);
        if (at < 0) return false;
        list.remove(at);
        return true;
    }

    @Override
    public boolean isRetransformClassesSupported() {
        return retransformSupported;
    }

    @Override
    public void retransformClasses(Class<?>... classes) throws UnmodifiableClassException {
        if (!retransformSupported)
            throw new UnsupportedOperationException("this VM's tool interface cannot retransform classes");
        for (Class<?> type : classes)
            if (type == null) throw new NullPointerException("class");
        if (classes.length == 0) return;
        retransforming.set(Boolean.TRUE);
        try {
            checkClasses(retransform(classes.clone()));
        } finally {
            retransforming.remove();
        }
    }

    @Override
    public boolean isRedefineClassesSupported() {
        return redefineSupported;
    }

    @Override
    public void redefineClasses(ClassDefinition... definitions) throws ClassNotFoundException,
            UnmodifiableClassException {
        if (!redefineSupported)
            throw new UnsupportedOperationException("this VM's tool interface cannot redefine classes");
        Class<?>[] classes = new Class<?>[definitions.length];
        byte[][] bytes = new byte[definitions.length][];
        for (int i = 0; i < definitions.length; i++) {
            if (definitions[i] == null) throw new NullPointerException("definition");
            classes[i] = definitions[i].getDefinitionClass();
            bytes[i] = definitions[i].getDefinitionClassFile();
        }
        if (classes.length > 0) checkClasses(redefine(classes, bytes));
    }

    @Override
    public boolean isModifiableClass(Class<?> type) {
        if (type == null) throw new NullPointerException("class");
        return modifiableClass(type);
    }

    @Override
    public Class<?>[] getAllLoadedClasses() {
        Class<?>[] classes = loadedClasses();
        if (classes == null) throw new InternalError("the tool interface listed no classes");
        return classes;
    }

    @Override
    public Class<?>[] getInitiatedClasses(ClassLoader loader) {
        Class<?>[] classes = initiatedClasses(loader);
        if (classes == null) throw new InternalError("the tool interface listed no classes");
        return classes;
    }

    @Override
    public long getObjectSize(Object object) {
        if (object == null) throw new NullPointerException("object");
        return objectSize(object);
    }

    @Override
    public void appendToBootstrapClassLoaderSearch(JarFile jar) {
        check(appendToBoot(jar.getName()));
    }

    @Override
    public void appendToSystemClassLoaderSearch(JarFile jar) {
        check(appendToSystem(jar.getName()));
    }

    @Override
    public boolean isNativeMethodPrefixSupported() {
        return nativePrefixSupported;
    }

    @Override
    public void setNativeMethodPrefix(ClassFileTransformer transformer, String prefix) {
        if (!nativePrefixSupported)
            throw new UnsupportedOperationException("this VM's tool interface cannot set native method prefixes");
        if (transformer == null) throw new NullPointerException("transformer");
        if (!transformers.contains(transformer) && !retransformers.contains(transformer))
            throw new IllegalArgumentException("the transformer is not registered");
        if (prefix == null || prefix.isEmpty()) prefixes.remove(transformer);
        else prefixes.put(transformer, prefix);
        List<String> ordered = new ArrayList<>();
        for (ClassFileTransformer each : transformers) if (prefixes.containsKey(each)) ordered.add(prefixes.get(each));
        for (ClassFileTransformer each : retransformers) if (prefixes.containsKey(each)) ordered.add(prefixes.get(each));
        check(nativePrefixes(ordered.toArray(new String[0])));
    }

    @Override
    public boolean isModifiableModule(Module module) {
        if (module == null) throw new NullPointerException("module");
        return modifiableModule(module);
    }

    @Override
    public void redefineModule(Module module, Set<Module> extraReads, Map<String, Set<Module>> extraExports,
                               Map<String, Set<Module>> extraOpens, Set<Class<?>> extraUses,
                               Map<Class<?>, List<Class<?>>> extraProvides) {
        if (!module.isNamed()) return;
        if (!isModifiableModule(module)) throw new UnmodifiableModuleException(module.getName());
        for (Module other : extraReads) check(addReads(module, other));
        for (Map.Entry<String, Set<Module>> entry : extraExports.entrySet()) {
            if (!module.getPackages().contains(entry.getKey()))
                throw new IllegalArgumentException("package " + entry.getKey() + " not in module " + module.getName());
            for (Module other : entry.getValue()) check(addExports(module, entry.getKey(), other));
        }
        for (Map.Entry<String, Set<Module>> entry : extraOpens.entrySet()) {
            if (!module.getPackages().contains(entry.getKey()))
                throw new IllegalArgumentException("package " + entry.getKey() + " not in module " + module.getName());
            for (Module other : entry.getValue()) check(addOpens(module, entry.getKey(), other));
        }
        for (Class<?> service : extraUses) check(addUses(module, service));
        for (Map.Entry<Class<?>, List<Class<?>>> entry : extraProvides.entrySet())
            for (Class<?> provider : entry.getValue()) check(addProvides(module, entry.getKey(), provider));
    }
}
