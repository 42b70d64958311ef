package zarn.misc;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.net.URI;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import javax.tools.FileObject;
import javax.tools.ForwardingJavaFileManager;
import javax.tools.JavaCompiler;
import javax.tools.JavaFileManager;
import javax.tools.JavaFileObject;
import javax.tools.SimpleJavaFileObject;
import javax.tools.StandardJavaFileManager;
import javax.tools.ToolProvider;

/**
 * Runs a program of one source file: compiles it in memory with the VM's compiler and loads its classes, so that
 * the launcher can call the main method of the first top-level class. It is the class loader of those classes,
 * with the application class loader as parent, so the program sees the class path.
 *
 * The launcher defines it (and its two nested classes) with the application class loader rather than the
 * bootstrap loader of the version class: the compiler's interfaces, which the nested classes implement, belong
 * to a module of the platform loader, which the bootstrap loader cannot see.
 */
public final class SourceLauncher extends ClassLoader {
    /** The compiler options of a module option of the command line that the compiler takes too. */
    private static final String[] COMPILER_MODULE_OPTIONS = {"--module-path=", "--upgrade-module-path=",
            "--add-modules=", "--limit-modules=", "--add-exports=", "--add-reads=", "--patch-module="};

    private final Map<String, MemoryFile> classes = new HashMap<>();
    private String firstClass;

    private SourceLauncher() {
        super(ClassLoader.getSystemClassLoader());
    }

    /**
     * Compiles the file `path` for the language release `release` (null: the VM's own) and returns its first
     * top-level class; null when it does not compile, after the compiler's messages on standard error.
     */
    public static Class<?> compile(String path, String release, String[] moduleOptions)
            throws IOException, ClassNotFoundException {
        JavaCompiler compiler = ToolProvider.getSystemJavaCompiler();
        SourceLauncher loader = new SourceLauncher();
        List<String> options = compilerOptions(release, moduleOptions);
        MemoryFile source = MemoryFile.source(path, programText(Path.of(path)));
        try (StandardJavaFileManager standard = compiler.getStandardFileManager(null, null, StandardCharsets.UTF_8);
             MemoryFiles files = new MemoryFiles(standard, loader)) {
            if (!compiler.getTask(null, files, null, options, null, List.of(source)).call()) return null;
        }
        if (loader.firstClass == null) return null;
        Thread.currentThread().setContextClassLoader(loader);
        return loader.loadClass(loader.firstClass);
    }

    @Override
    protected Class<?> findClass(String name) throws ClassNotFoundException {
        MemoryFile file = classes.remove(name);
        if (file == null) throw new ClassNotFoundException(name);
        byte[] bytes = file.bytes.toByteArray();
        return defineClass(name, bytes, 0, bytes.length);
    }

    private static List<String> compilerOptions(String release, String[] moduleOptions) {
        List<String> options = new ArrayList<>(List.of("-proc:none", "-Xlint:-options"));
        if (release != null) options.addAll(List.of("--source", release));
        options.addAll(List.of("-classpath", System.getProperty("java.class.path", ".")));
        for (String option : moduleOptions)
            for (String prefix : COMPILER_MODULE_OPTIONS)
                if (option.startsWith(prefix)) options.addAll(List.of(prefix.substring(0, prefix.length() - 1),
                        option.substring(prefix.length())));
        return options;
    }

    /** The file's text; a first line beginning with "#!" (an executable script's) is left empty. */
    private static String programText(Path path) throws IOException {
        String text = Files.readString(path);
        if (!text.startsWith("#!")) return text;
        int lineEnd = text.indexOf('\n');
        return lineEnd < 0 ? "" : text.substring(lineEnd);
    }

    /** A source file held in memory, or a class file the compiler writes into memory. */
    static final class MemoryFile extends SimpleJavaFileObject {
        private final String name;
        private final String text;
        private final ByteArrayOutputStream bytes = new ByteArrayOutputStream();

        private MemoryFile(URI uri, Kind kind, String name, String text) {
            super(uri, kind);
            this.name = name;
            this.text = text;
        }

        static MemoryFile source(String path, String text) {
            return new MemoryFile(Path.of(path).toAbsolutePath().toUri(), Kind.SOURCE, path, text);
        }

        static MemoryFile classFile(String className) {
            URI uri = URI.create("memory:///" + className.replace('.', '/') + ".class");
            return new MemoryFile(uri, Kind.CLASS, className, null);
        }

        /** The file as the user named it, for the compiler's messages. */
        @Override
        public String getName() {
            return name;
        }

        /** Any file name will do: the program's public class need not be named after it. */
        @Override
        public boolean isNameCompatible(String simpleName, Kind kind) {
            return true;
        }

        @Override
        public CharSequence getCharContent(boolean ignoreEncodingErrors) {
            return text;
        }

        @Override
        public OutputStream openOutputStream() {
            bytes.reset();
            return bytes;
        }
    }

    /** The compiler's files: class files go into memory, the first one named is the program's first class. */
    static final class MemoryFiles extends ForwardingJavaFileManager<StandardJavaFileManager> {
        private final SourceLauncher loader;

        MemoryFiles(StandardJavaFileManager standard, SourceLauncher loader) {
            super(standard);
            this.loader = loader;
        }

        @Override
        public JavaFileObject getJavaFileForOutput(JavaFileManager.Location location, String className,
                JavaFileObject.Kind kind, FileObject sibling) {
            if (loader.firstClass == null && className.indexOf('$') < 0) loader.firstClass = className;
            MemoryFile file = MemoryFile.classFile(className);
            loader.classes.put(className, file);
            return file;
        }
    }
}
