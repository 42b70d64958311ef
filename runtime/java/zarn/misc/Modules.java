package zarn.misc;

import java.lang.module.ModuleDescriptor;
import java.lang.module.ModuleFinder;
import java.lang.module.ModuleReference;
import java.nio.file.Path;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import java.util.Set;
import java.util.TreeMap;
import java.util.TreeSet;

/**
 * What the launcher asks about modules: the main class of a main module ("-m <module>[/<class>]"), the modules the
 * VM can see (--list-modules) and a module's descriptor (--describe-module). Defined by the bootstrap loader like
 * the version class; it needs nothing beyond java.base, and no lambda or nested class (each a class of its own,
 * which the bootstrap loader would not find).
 */
public final class Modules {
    /** What find() tells of a main module. */
    public static final int FOUND = 0;
    public static final int NO_MODULE = 1;
    public static final int NO_MAIN_CLASS = 2;
    public static final int EMPTY_CLASS_NAME = 3;

    private Modules() {}

    /**
     * Whether the module of mainModule ("<module>[/<class>]") is in the boot layer and names a main class (after '/'
     * or in its descriptor).
     */
    public static int find(String mainModule) {
        Optional<Module> module = ModuleLayer.boot().findModule(moduleName(mainModule));
        if (module.isEmpty()) return NO_MODULE;
        if (mainModule.endsWith("/")) return EMPTY_CLASS_NAME;
        return mainClassName(mainModule) != null ? FOUND : NO_MAIN_CLASS;
    }

    /** The main class: the name after '/', else the one the module's descriptor records; null when none. */
    public static String mainClassName(String mainModule) {
        int slash = mainModule.indexOf('/');
        if (slash >= 0) return mainModule.substring(slash + 1);
        Optional<Module> module = ModuleLayer.boot().findModule(mainModule);
        return module.isPresent() ? module.get().getDescriptor().mainClass().orElse(null) : null;
    }

    /** The main class loaded through its module, or null when the module has no such class. */
    public static Class<?> load(String mainModule) {
        Module module = ModuleLayer.boot().findModule(moduleName(mainModule)).orElseThrow();
        return Class.forName(module, mainClassName(mainModule));
    }

    /**
     * Every module the run can see, name@version, sorted by name, one a line, on standard output. `options` are the
     * run's module options as the VM takes them ("--module-path=...", "--upgrade-module-path=...",
     * "--limit-modules=...", "--add-modules=..."), which decide what it can see.
     */
    public static void list(String[] options) {
        for (ModuleReference reference : observable(options).values())
            System.out.println(nameAndVersion(reference.descriptor()));
    }

    /**
     * The descriptor of each module of `names` on standard output, in their order, as the run's module `options`
     * let it see them; the name of the first one it cannot see, or null.
     */
    public static String describe(String[] names, String[] options) {
        Map<String, ModuleReference> observable = observable(options);
        for (String name : names) {
            ModuleReference reference = observable.get(name);
            if (reference == null) return name;
            ModuleDescriptor descriptor = reference.descriptor();
            System.out.println(nameAndVersion(descriptor) + modifiers(descriptor));
            for (String line : descriptorLines(descriptor)) System.out.println(line);
        }
        return null;
    }

    private static String moduleName(String mainModule) {
        int slash = mainModule.indexOf('/');
        return slash >= 0 ? mainModule.substring(0, slash) : mainModule;
    }

    /**
     * The modules the run can see, by name: the upgrade path, the runtime's own, the module path, in that order (the
     * first of a name wins); with --limit-modules only the modules it names, those the run adds or runs, and what
     * they require, transitively.
     */
    private static Map<String, ModuleReference> observable(String[] options) {
        ModuleFinder all = ModuleFinder.compose(pathFinder(values(options, "--upgrade-module-path=")),
                ModuleFinder.ofSystem(), pathFinder(values(options, "--module-path=")));
        Map<String, ModuleReference> seen = new TreeMap<>();
        List<String> limits = values(options, "--limit-modules=");
        if (limits.isEmpty()) {
            for (ModuleReference reference : all.findAll()) {
                String name = reference.descriptor().name();
                seen.put(name, all.find(name).get());
            }
            return seen;
        }
        Deque<String> next = new ArrayDeque<>();
        for (String limit : limits) next.addAll(List.of(limit.split(",")));
        for (String added : values(options, "--add-modules=")) next.addAll(List.of(added.split(",")));
        String main = System.getProperty("jdk.module.main");
        if (main != null) next.add(main);
        while (!next.isEmpty()) {
            String name = next.pop();
            Optional<ModuleReference> reference = seen.containsKey(name) ? Optional.empty() : all.find(name);
            if (reference.isEmpty()) continue;
            seen.put(name, reference.get());
            for (ModuleDescriptor.Requires requires : reference.get().descriptor().requires()) next.push(requires.name());
        }
        return seen;
    }

    /** The values of the options that begin with `prefix`, in order. */
    private static List<String> values(String[] options, String prefix) {
        List<String> found = new ArrayList<>();
        for (String option : options)
            if (option.startsWith(prefix)) found.add(option.substring(prefix.length()));
        return found;
    }

    private static ModuleFinder pathFinder(List<String> paths) {
        List<Path> entries = new ArrayList<>();
        for (String path : paths)
            for (String entry : path.split(java.io.File.pathSeparator))
                if (!entry.isEmpty()) entries.add(Path.of(entry));
        return ModuleFinder.of(entries.toArray(new Path[0]));
    }

    private static String nameAndVersion(ModuleDescriptor descriptor) {
        return descriptor.toNameAndVersion();
    }

    private static String modifiers(ModuleDescriptor descriptor) {
        StringBuilder text = new StringBuilder();
        if (descriptor.isOpen()) text.append(" open");
        if (descriptor.isAutomatic()) text.append(" automatic");
        return text.toString();
    }

    /** The descriptor's clauses, each sorted within its kind. */
    private static List<String> descriptorLines(ModuleDescriptor descriptor) {
        List<String> lines = new ArrayList<>();
        Set<String> sorted = new TreeSet<>();
        for (ModuleDescriptor.Requires requires : descriptor.requires()) {
            Optional<ModuleDescriptor.Version> version = requires.compiledVersion();
            sorted.add("requires " + lowerCase(requires.modifiers()) + requires.name()
                    + (version.isPresent() ? "@" + version.get() : ""));
        }
        lines.addAll(sorted);
        sorted = new TreeSet<>();
        for (ModuleDescriptor.Exports exports : descriptor.exports())
            sorted.add("exports " + exports.source() + targets(exports.targets()));
        Set<String> opened = new TreeSet<>();
        for (ModuleDescriptor.Opens opens : descriptor.opens())
            opened.add("opens " + opens.source() + targets(opens.targets()));
        lines.addAll(sorted);
        lines.addAll(opened);
        lines.addAll(new TreeSet<>(prefixed("uses ", descriptor.uses())));
        sorted = new TreeSet<>();
        for (ModuleDescriptor.Provides provides : descriptor.provides())
            sorted.add("provides " + provides.service() + " with " + String.join(", ", provides.providers()));
        lines.addAll(sorted);
        Set<String> contained = new TreeSet<>(descriptor.packages());
        for (ModuleDescriptor.Exports exports : descriptor.exports()) contained.remove(exports.source());
        for (ModuleDescriptor.Opens opens : descriptor.opens()) contained.remove(opens.source());
        lines.addAll(prefixed("contains ", contained));
        if (descriptor.mainClass().isPresent()) lines.add("main-class " + descriptor.mainClass().get());
        return lines;
    }

    private static String lowerCase(Set<? extends Enum<?>> modifiers) {
        StringBuilder text = new StringBuilder();
        for (Enum<?> modifier : new TreeSet<>(modifiers)) text.append(modifier.name().toLowerCase()).append(' ');
        return text.toString().replace("mandated ", "").replace("synthetic ", "");
    }

    private static String targets(Set<String> targets) {
        return targets.isEmpty() ? "" : " to " + String.join(", ", new TreeSet<>(targets));
    }

    private static List<String> prefixed(String prefix, Set<String> names) {
        List<String> lines = new ArrayList<>();
        for (String name : names) lines.add(prefix + name);
        return lines;
    }
}
