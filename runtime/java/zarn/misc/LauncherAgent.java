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
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.Set;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.jar.JarFile;

/**
 * The Instrumentation of an executable JAR's launcher agent, on the VM's tool interface. The launcher makes the one
 * instance, registers this class's native methods (one call of that interface each), calls {@link #start} before
 * the main class is loaded, and calls {@link #transform} from its class-file hooks. The native methods serve that
 * instance only, which the launcher keeps where no other code can reach it: an instance made any other way, by
 * reflection say, can do nothing. Defined by the bootstrap loader from the installation's class file.
 */
final class LauncherAgent implements Instrumentation {
    /** What {@link #start} found: the agent ran, its class is missing, or it has no agentmain. */
    static final int RAN = 0, NO_CLASS = 1, NO_AGENTMAIN = 2;

    // The tool interface's errors that have an exception of their own.
    private static final int INVALID_CLASS = 21, INVALID_CLASS_FORMAT = 60, CIRCULAR_CLASS_DEFINITION = 61,
            FAILS_VERIFICATION = 62, UNSUPPORTED_VERSION = 68, NAMES_DONT_MATCH = 69, UNMODIFIABLE_CLASS = 79,
            UNMODIFIABLE_MODULE = 80, ILLEGAL_ARGUMENT = 103;

    private final boolean redefineSupported;
    private final boolean retransformSupported;
    private final boolean nativePrefixSupported;
    // The transformers that may not retransform and those that may, each in the order of their registration,
    // which is the order they are called in; and the native method prefix of each (null for none), at the same
    // place. The launcher's helper has no nested classes: the bootstrap loader defines this one from its file.
    private final List<ClassFileTransformer> plain = new CopyOnWriteArrayList<>();
    private final List<ClassFileTransformer> retransformers = new CopyOnWriteArrayList<>();
    private final List<String> plainPrefixes = new ArrayList<>();
    private final List<String> retransformerPrefixes = new ArrayList<>();
    /** Held while a list changes together with its prefixes and the hook and prefixes the VM has of it. */
    private final Object registry = new Object();

    private LauncherAgent(boolean redefine, boolean retransform, boolean nativePrefix) {
        redefineSupported = redefine;
        retransformSupported = retransform;
        nativePrefixSupported = nativePrefix;
    }

    /**
     * Loads the agent class through the application class loader and calls its agentmain(String, Instrumentation),
     * or failing that its agentmain(String), with no options. An exception of agentmain reaches the caller as it was
     * thrown. Runs once: a second call, or a call on any other instance, throws and changes nothing.
     */
    private int start(String agentClass) throws Throwable {
        if (!begin()) throw new IllegalStateException("the launcher agent has started already");
        Class<?> agent;
        try {
            agent = Class.forName(agentClass, false, ClassLoader.getSystemClassLoader());
        } catch (ClassNotFoundException missing) {
            return NO_CLASS;
        }
        Method agentmain = agentmain(agent, String.class, Instrumentation.class);
        Object[] arguments = {"", this};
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

    /**
     * The launcher's class-file hook of one of its two tool environments: the bytes through the transformers that
     * may retransform, or through those that may not; the transformed bytes, or null to keep them. `module` is the
     * named module the VM found for a class being defined, or null.
     */
    private byte[] transform(boolean retransformer, Module module, ClassLoader loader, String name,
                             Class<?> redefined, ProtectionDomain domain, byte[] bytes) {
        if (module == null) {
            module = redefined != null ? redefined.getModule()
                    : loader != null ? loader.getUnnamedModule() : LauncherAgent.class.getModule();
        }
        byte[] result = bytes;
        boolean changed = false;
        for (ClassFileTransformer transformer : retransformer ? retransformers : plain) {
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

    private native boolean begin();
    private native int setHook(boolean retransformer, boolean on);
    private native Class<?>[] loadedClasses();
    private native Class<?>[] initiatedClasses(ClassLoader loader);
    private native long objectSize(Object object);
    private native boolean modifiableClass(Class<?> type);
    private native int redefine(Class<?>[] classes, byte[][] bytes);
    private native int retransform(Class<?>[] classes);
    private native int appendToBoot(String path);
    private native int appendToSystem(String path);
    private native int nativePrefixes(boolean retransformer, String[] prefixes);
    private native boolean modifiableModule(Module module);
    private native int addReads(Module module, Module other);
    private native int addExports(Module module, String pkg, Module other);
    private native int addOpens(Module module, String pkg, Module other);
    private native int addUses(Module module, Class<?> service);
    private native int addProvides(Module module, Class<?> service, Class<?> provider);
    private native String errorName(int error);

    private void check(int error) {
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

    private void checkClasses(int error) throws UnmodifiableClassException {
        if (error == UNMODIFIABLE_CLASS || error == INVALID_CLASS) throw new UnmodifiableClassException(errorName(error));
        check(error);
    }

    private static UnsupportedOperationException unsupported(String what, String attribute) {
        return new UnsupportedOperationException("the launcher agent may not " + what + ": that takes " + attribute
                + ": true in the manifest of its JAR, and a VM that allows it");
    }

    @Override
    public void addTransformer(ClassFileTransformer transformer, boolean canRetransform) {
        Objects.requireNonNull(transformer, "transformer");
        if (canRetransform && !retransformSupported)
            throw unsupported("add a transformer that retransforms", "Can-Retransform-Classes");
        synchronized (registry) {
            (canRetransform ? retransformers : plain).add(transformer);
            (canRetransform ? retransformerPrefixes : plainPrefixes).add(null);
            check(setHook(canRetransform, true));
        }
    }

    @Override
    public void addTransformer(ClassFileTransformer transformer) {
        addTransformer(transformer, false);
    }

    /**
     * Removes one registration of the transformer, with its native method prefix: of those that may not
     * retransform first, the latest first.
     */
    @Override
    public boolean removeTransformer(ClassFileTransformer transformer) {
        Objects.requireNonNull(transformer, "transformer");
        synchronized (registry) {
            return remove(transformer, false) || remove(transformer, true);
        }
    }

    private boolean remove(ClassFileTransformer transformer, boolean retransformer) {
        List<ClassFileTransformer> transformers = retransformer ? retransformers : plain;
        List<String> prefixes = retransformer ? retransformerPrefixes : plainPrefixes;
        for (int i = transformers.size() - 1; i >= 0; i--) {
            if (transformers.get(i) != transformer) continue;
            transformers.remove(i);
            if (prefixes.remove(i) != null) applyPrefixes(retransformer);
            if (transformers.isEmpty()) check(setHook(retransformer, false));
            return true;
        }
        return false;
    }

    @Override
    public boolean isRetransformClassesSupported() {
        return retransformSupported;
    }

    @Override
    public void retransformClasses(Class<?>... classes) throws UnmodifiableClassException {
        if (!retransformSupported) throw unsupported("retransform classes", "Can-Retransform-Classes");
        Class<?>[] copy = classes.clone();
        for (Class<?> type : copy) Objects.requireNonNull(type, "class");
        if (copy.length > 0) checkClasses(retransform(copy));
    }

    @Override
    public boolean isRedefineClassesSupported() {
        return redefineSupported;
    }

    @Override
    public void redefineClasses(ClassDefinition... definitions) throws ClassNotFoundException,
            UnmodifiableClassException {
        if (!redefineSupported) throw unsupported("redefine classes", "Can-Redefine-Classes");
        Class<?>[] classes = new Class<?>[definitions.length];
        byte[][] bytes = new byte[definitions.length][];
        for (int i = 0; i < definitions.length; i++) {
            Objects.requireNonNull(definitions[i], "definition");
            classes[i] = definitions[i].getDefinitionClass();
            bytes[i] = definitions[i].getDefinitionClassFile();
        }
        if (classes.length > 0) checkClasses(redefine(classes, bytes));
    }

    @Override
    public boolean isModifiableClass(Class<?> type) {
        Objects.requireNonNull(type, "class");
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
        Objects.requireNonNull(object, "object");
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
        if (!nativePrefixSupported) throw unsupported("set native method prefixes", "Can-Set-Native-Method-Prefix");
        Objects.requireNonNull(transformer, "transformer");
        synchronized (registry) {
            if (!setPrefix(transformer, prefix, false) && !setPrefix(transformer, prefix, true))
                throw new IllegalArgumentException("the transformer is not registered");
        }
    }

    private boolean setPrefix(ClassFileTransformer transformer, String prefix, boolean retransformer) {
        List<ClassFileTransformer> transformers = retransformer ? retransformers : plain;
        int at = 0;
        while (at < transformers.size() && transformers.get(at) != transformer) at++;
        if (at == transformers.size()) return false;
        String kept = prefix == null || prefix.isEmpty() ? null : prefix;
        (retransformer ? retransformerPrefixes : plainPrefixes).set(at, kept);
        applyPrefixes(retransformer);
        return true;
    }

    /** Hands the environment of the transformers of one kind their prefixes, in their order. */
    private void applyPrefixes(boolean retransformer) {
        List<String> prefixes = new ArrayList<>();
        for (String prefix : retransformer ? retransformerPrefixes : plainPrefixes)
            if (prefix != null) prefixes.add(prefix);
        check(nativePrefixes(retransformer, prefixes.toArray(new String[0])));
    }

    @Override
    public boolean isModifiableModule(Module module) {
        Objects.requireNonNull(module, "module");
        return modifiableModule(module);
    }

    /** Checks every argument, on copies, before it changes anything: a bad one leaves the module as it was. */
    @Override
    public void redefineModule(Module module, Set<Module> extraReads, Map<String, Set<Module>> extraExports,
                               Map<String, Set<Module>> extraOpens, Set<Class<?>> extraUses,
                               Map<Class<?>, List<Class<?>>> extraProvides) {
        if (!module.isNamed()) return;
        if (!isModifiableModule(module)) throw new UnmodifiableModuleException(module.getName());
        Set<Module> reads = copyOf(extraReads, "extraReads");
        Map<String, Set<Module>> exports = packagesOf(module, extraExports, "extraExports");
        Map<String, Set<Module>> opens = packagesOf(module, extraOpens, "extraOpens");
        Set<Class<?>> uses = copyOf(extraUses, "extraUses");
        Map<Class<?>, List<Class<?>>> provides = providersOf(module, extraProvides);
        for (Module other : reads) check(addReads(module, other));
        for (Map.Entry<String, Set<Module>> entry : exports.entrySet())
            for (Module other : entry.getValue()) check(addExports(module, entry.getKey(), other));
        for (Map.Entry<String, Set<Module>> entry : opens.entrySet())
            for (Module other : entry.getValue()) check(addOpens(module, entry.getKey(), other));
        for (Class<?> service : uses) check(addUses(module, service));
        for (Map.Entry<Class<?>, List<Class<?>>> entry : provides.entrySet())
            for (Class<?> provider : entry.getValue()) check(addProvides(module, entry.getKey(), provider));
    }

    private static <T> Set<T> copyOf(Set<T> set, String name) {
        Set<T> copy = new LinkedHashSet<>(Objects.requireNonNull(set, name));
        if (copy.contains(null)) throw new NullPointerException(name + " holds null");
        return copy;
    }

    private static Map<String, Set<Module>> packagesOf(Module module, Map<String, Set<Module>> map, String name) {
        Map<String, Set<Module>> copy = new LinkedHashMap<>();
        for (Map.Entry<String, Set<Module>> entry : Objects.requireNonNull(map, name).entrySet()) {
            String pkg = Objects.requireNonNull(entry.getKey(), name + " holds null");
            Set<Module> targets = copyOf(entry.getValue(), name);
            if (!module.getPackages().contains(pkg))
                throw new IllegalArgumentException("package " + pkg + " is not in module " + module.getName());
            if (targets.isEmpty()) throw new IllegalArgumentException(name + " maps " + pkg + " to no module");
            copy.put(pkg, targets);
        }
        return copy;
    }

    private static Map<Class<?>, List<Class<?>>> providersOf(Module module, Map<Class<?>, List<Class<?>>> map) {
        Map<Class<?>, List<Class<?>>> copy = new HashMap<>();
        for (Map.Entry<Class<?>, List<Class<?>>> entry : Objects.requireNonNull(map, "extraProvides").entrySet()) {
            Class<?> service = Objects.requireNonNull(entry.getKey(), "extraProvides holds null");
            List<Class<?>> providers = new ArrayList<>(Objects.requireNonNull(entry.getValue(), "extraProvides"));
            if (providers.isEmpty()) throw new IllegalArgumentException("no provider of " + service.getName());
            for (Class<?> provider : providers) {
                Objects.requireNonNull(provider, "extraProvides holds null");
                if (provider.getModule() != module)
                    throw new IllegalArgumentException(provider.getName() + " is not in module " + module.getName());
                if (!service.isAssignableFrom(provider))
                    throw new IllegalArgumentException(provider.getName() + " is no " + service.getName());
            }
            copy.put(service, providers);
        }
        return copy;
    }
}
