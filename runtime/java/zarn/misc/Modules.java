package zarn.misc;

import java.lang.module.ModuleDescriptor;
import java.lang.module.ModuleFinder;
import java.lang.module.ModuleReference;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Optional;
import java.util.Set;
import java.util.TreeSet;

/**
 * What the launcher asks about modules: the main class of a main module ("-m <module>[/<class>]"), the modules the
 * VM can see (--list-modules) and a module's descriptor (--describe-module). Defined by the bootstrap loader like
 * the version class; it needs nothing beyond java.base, and no lambda (a class of its own).
 */
public final class Modules {
    /** What find() tells of a main module. */
    public static final int FOUND = 0;
    public static final int NO_MODULE = 1;
    public static final int NO_MAIN_CLASS = 2;

    private Modules() {}

    /**
     * Whether the module of mainModule ("<module>[/<class>]") is in the boot layer and names a main class (after '/'
     * or in its descriptor).
     */
    public static int find(String mainModule) {
        Optional<Module> module = ModuleLayer.boot().findModule(moduleName(mainModule));
        if (module.isEmpty()) return NO_MODULE;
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

    /** Every module the VM can see, name@version, sorted, one a line, on standard output. */
    public static void list() {
        Set<String> lines = new TreeSet<>();
        for (ModuleReference reference : observable().findAll()) lines.add(nameAndVersion(reference.descriptor()));
        for (String line : lines) System.out.println(line);
    }

    /** The descriptor of the module `name` on standard output; false when the VM cannot see such a module. */
    public static boolean describe(String name) {
        Optional<ModuleReference> reference = observable().find(name);
        if (reference.isEmpty()) return false;
        ModuleDescriptor descriptor = reference.get().descriptor();
        System.out.println(nameAndVersion(descriptor) + modifiers(descriptor));
        for (String line : descriptorLines(descriptor)) System.out.println(line);
        return true;
    }

    private static String moduleName(String mainModule) {
        int slash = mainModule.indexOf('/');
        return slash >= 0 ? mainModule.substring(0, slash) : mainModule;
    }

    /** The modules the VM can see: the upgrade path, the runtime's own, the module path, in that order. */
    private static ModuleFinder observable() {
        return ModuleFinder.compose(pathFinder("jdk.module.upgrade.path"), ModuleFinder.ofSystem(),
                pathFinder("jdk.module.path"));
    }

    private static ModuleFinder pathFinder(String property) {
        String path = System.getProperty(property);
        List<Path> entries = new ArrayList<>();
        if (path != null)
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
