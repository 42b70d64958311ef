package zarn.misc;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.net.URI;
import java.net.URL;
import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.Charset;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CoderResult;
import java.nio.charset.CodingErrorAction;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import javax.lang.model.SourceVersion;
import javax.tools.FileObject;
import javax.tools.ForwardingJavaFileManager;
import javax.tools.JavaCompiler;
import javax.tools.JavaFileManager;
import javax.tools.JavaFileObject;
import javax.tools.SimpleJavaFileObject;
import javax.tools.StandardJavaFileManager;
import javax.tools.ToolProvider;

/**
 * Runs a program given as a source file: compiles it in memory with the VM's compiler and loads its classes, so
 * that the launcher can call the main method of the first top-level class of the file. The program's other source
 * files are found beside it and compiled with it, all at once, before it starts. It is the class loader of those classes,
 * with the application class loader as parent, so the program sees the class path.
 *
 * The launcher reads the file once and hands over its bytes, so that a pipe named as the file is read like any
 * file. Each way the program cannot run ends in one line on standard error that begins with "Error: " (the
 * compiler's own messages name the file and line), and compile returns null.
 *
 * The launcher defines it (and its two nested classes) with the application class loader rather than the
 * bootstrap loader of the version class: the compiler's interfaces, which the nested classes implement, belong
 * to a module of the platform loader, which the bootstrap loader cannot see.
 */
public final class SourceLauncher extends ClassLoader {
    /** The compiler options of a module option of the command line that the compiler takes too. */
    private static final String[] COMPILER_MODULE_OPTIONS = {"--module-path=", "--upgrade-module-path=",
            "--add-modules=", "--limit-modules=", "--add-exports=", "--add-reads=", "--patch-module="};

    /** The classes compiled, by binary name, in name order; those of the program's own file are marked. */
    private final Map<String, MemoryFile> classes = new TreeMap<>();
    /** The other source files the compiler read for the program, in the order it compiled them. */
    private final Map<URI, String> siblings = new LinkedHashMap<>();
    private MemoryFile program;
    private String firstClass;

    private SourceLauncher() {
        super(ClassLoader.getSystemClassLoader());
    }

    /**
     * Compiles the file `path`, whose bytes are `bytes` in the encoding `encoding` (null or "COMPAT": the VM's
     * default charset), for the language release `release` (null: the VM's own) with the release's preview features
     * when `preview`, and returns its first top-level class; null when it cannot run, after saying why on standard
     * error.
     *
     * The other classes of the program are the compiler's to find, in the file's directory (above it by the
     * file's package): each class the program's files use is compiled with them, whatever the current directory
     * and the class path; a class that only reflection names is not. A script (a first line beginning with "#!")
     * is one file, and so is a file that is not a regular one (a pipe), which has no directory of its own.
     */
    public static Class<?> compile(String path, byte[] bytes, String encoding, String release, boolean preview,
            String[] moduleOptions) throws ClassNotFoundException {
        Charset charset = charsetOf(path, encoding);
        String text = charset != null ? decode(path, bytes, charset, encoding != null) : null;
        if (text == null || !knownRelease(release) || !previewRelease(release, preview)) return null;
        JavaCompiler compiler = ToolProvider.getSystemJavaCompiler();
        SourceLauncher loader = new SourceLauncher();
        boolean alone = text.startsWith("#!") || !Files.isRegularFile(Path.of(path));
        loader.program = MemoryFile.source(path, programText(text));
        List<String> options = compilerOptions(release, preview, moduleOptions);
        // Without a source path the compiler would look for sources on the class path.
        options.addAll(alone ? List.of("-sourcepath", "")
                : List.of("-sourcepath", sourceRoot(path, text), "-Xprefer:source"));
        try (StandardJavaFileManager standard = compiler.getStandardFileManager(null, null, charset);
             MemoryFiles files = new MemoryFiles(standard, loader)) {
            if (!compiler.getTask(null, files, null, options, null, List.of(loader.program)).call()) return null;
        } catch (IllegalArgumentException refused) {
            return fail("--source " + release + ": the compiler refuses it: " + refused.getMessage());
        } catch (java.io.IOException closing) {
            return fail(path + ": " + closing.getMessage());
        }
        if (loader.firstClass == null) return fail(path + " declares no class: nothing to run");
        if (!loader.siblingsDecode(charset, encoding != null) || loader.shadowed()) return null;
        Thread.currentThread().setContextClassLoader(loader);
        return loader.loadClass(loader.firstClass);
    }

    private static Class<?> fail(String why) {
        System.err.println("Error: " + why);
        return null;
    }

    private static boolean refuse(String why) {
        fail(why);
        return false;
    }

    /**
     * The encoding of the program's files: the one -Dfile.encoding names, else the VM's default charset, which is
     * also what "COMPAT" stands for (from release 18 the locale's, before it the name is no charset and the VM
     * keeps UTF-8); null after an error when the VM knows no encoding of that name.
     */
    private static Charset charsetOf(String path, String encoding) {
        if (encoding == null || encoding.equals("COMPAT")) return Charset.defaultCharset();
        try {
            return Charset.forName(encoding);
        } catch (IllegalArgumentException unknown) {
            fail("-Dfile.encoding=" + encoding + " names no encoding this VM knows, for " + path);
            return null;
        }
    }

    /**
     * The file's text, or null after an error naming the encoding when its bytes are not valid in it; unless the
     * run `named` the encoding, the error says how to name one.
     */
    private static String decode(String path, byte[] bytes, Charset charset, boolean named) {
        CharsetDecoder decoder = charset.newDecoder().onMalformedInput(CodingErrorAction.REPORT)
                .onUnmappableCharacter(CodingErrorAction.REPORT);
        ByteBuffer in = ByteBuffer.wrap(bytes);
        CharBuffer out = CharBuffer.allocate((int) (bytes.length * (double) decoder.maxCharsPerByte()) + 1);
        CoderResult result = decoder.decode(in, out, true);
        if (!result.isError()) result = decoder.flush(out);
        if (result.isError()) {
            String how = named ? "" : "; name its encoding with -Dfile.encoding=<encoding>";
            fail(path + " is not valid " + charset.name() + " text (at byte " + in.position() + ")" + how);
            return null;
        }
        return out.flip().toString();
    }

    /** Whether the compiler knows the release of --source; else says so. */
    private static boolean knownRelease(String release) {
        if (release == null) return true;
        int latest = SourceVersion.latest().ordinal();
        if (release.isEmpty()) return refuse("--source needs a release number, such as " + latest);
        if (!release.chars().allMatch(Character::isDigit) || release.length() > 6)
            return refuse("--source " + release + " is not a release number");
        if (Integer.parseInt(release) > latest)
            return refuse("--source " + release + ": this VM's compiler knows releases up to " + latest);
        return true;
    }

    /**
     * Whether --enable-preview can go with the release: the preview features are the VM's own release's; else
     * says so.
     */
    private static boolean previewRelease(String release, boolean preview) {
        int own = Runtime.version().feature();
        if (!preview || release == null || Integer.parseInt(release) == own) return true;
        return refuse("--source " + release + " with --enable-preview: the preview features are this VM's own "
                + "release's, " + own);
    }

    /**
     * The directory where the program's other classes are: the file's own, less the directories of its package
     * when it ends in them.
     */
    private static String sourceRoot(String path, String text) {
        Path directory = realDirectory(path);
        String name = packageName(text);
        if (name == null) return directory.toString();
        Path packagePath = Path.of(name.replace('.', '/'));
        if (!directory.endsWith(packagePath)) return directory.toString();
        Path root = directory;
        for (int i = 0; i < packagePath.getNameCount(); i++) root = root.getParent();
        return root.toString();
    }

    /** The directory of the file `path`, with its links resolved, as the compiler's messages will name it. */
    private static Path realDirectory(String path) {
        Path directory = Path.of(path).toAbsolutePath().getParent();
        try {
            return directory.toRealPath();
        } catch (IOException e) {
            return directory;
        }
    }

    /** The name the file's package declaration gives, or null: what comes first, after blanks and comments. */
    private static String packageName(String text) {
        int i = 0;
        int length = text.length();
        while (i < length) {
            char c = text.charAt(i);
            if (Character.isWhitespace(c)) {
                i++;
            } else if (text.startsWith("//", i)) {
                int end = text.indexOf('\n', i);
                i = end < 0 ? length : end + 1;
            } else if (text.startsWith("/*", i)) {
                int end = text.indexOf("*/", i + 2);
                i = end < 0 ? length : end + 2;
            } else {
                break;
            }
        }
        if (!text.startsWith("package", i) || i + 7 >= length || Character.isJavaIdentifierPart(text.charAt(i + 7)))
            return null;
        int end = text.indexOf(';', i);
        if (end < 0) return null;
        String name = text.substring(i + 7, end).replaceAll("\\s+", "");
        return name.isEmpty() ? null : name;
    }

    /**
     * Whether the program's other source files are valid text in the encoding, as its own file is; else says so.
     * The compiler reports bytes it cannot read in them, yet compiles them with replacement characters.
     */
    private boolean siblingsDecode(Charset charset, boolean named) {
        for (Map.Entry<URI, String> sibling : siblings.entrySet()) {
            byte[] bytes;
            try {
                bytes = Files.readAllBytes(Path.of(sibling.getKey()));
            } catch (IOException | RuntimeException unreadable) {
                continue;  // compiled from what the compiler read; nothing more to check
            }
            if (decode(sibling.getValue(), bytes, charset, named) == null) return false;
        }
        return true;
    }

    /**
     * Whether a class of the program is also on the class path: the class path comes first, so that the program
     * would run the class found there, perhaps compiled from another version of the file. Says so.
     */
    private boolean shadowed() {
        for (String name : classes.keySet()) {
            URL found = getParent().getResource(name.replace('.', '/') + ".class");
            if (found == null) continue;
            fail("class " + name + " of " + classes.get(name).source + " is also on the class path, at " + found
                    + ": the program would run that one; delete it or take its directory off the class path");
            return true;
        }
        return false;
    }

    @Override
    protected Class<?> findClass(String name) throws ClassNotFoundException {
        MemoryFile file = classes.remove(name);
        if (file == null) throw new ClassNotFoundException(name);
        byte[] bytes = file.bytes.toByteArray();
        return defineClass(name, bytes, 0, bytes.length);
    }

    private static List<String> compilerOptions(String release, boolean preview, String[] moduleOptions) {
        List<String> options = new ArrayList<>(List.of("-proc:none", "-Xlint:-options"));
        // Preview features need the release named, and the class files they give need the VM's preview flag,
        // which the launcher gave it.
        if (preview)
            options.addAll(List.of("--enable-preview", "--release",
                    release != null ? release : Integer.toString(Runtime.version().feature())));
        else if (release != null) options.addAll(List.of("--source", release));
        options.addAll(List.of("-classpath", System.getProperty("java.class.path", ".")));
        for (String option : moduleOptions)
            for (String prefix : COMPILER_MODULE_OPTIONS)
                if (option.startsWith(prefix)) options.addAll(List.of(prefix.substring(0, prefix.length() - 1),
                        option.substring(prefix.length())));
        return options;
    }

    /** The program's text; a first line beginning with "#!" (an executable script's) is left empty. */
    private static String programText(String text) {
        if (!text.startsWith("#!")) return text;
        int lineEnd = text.indexOf('\n');
        return lineEnd < 0 ? "" : text.substring(lineEnd);
    }

    /** A source file held in memory, or a class file the compiler writes into memory. */
    static final class MemoryFile extends SimpleJavaFileObject {
        private final String name;
        private final String text;
        private final ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        private final String source;  // of a class file: the source file it was compiled from

        private MemoryFile(URI uri, Kind kind, String name, String text, String source) {
            super(uri, kind);
            this.name = name;
            this.text = text;
            this.source = source;
        }

        /**
         * The program's file. A compact source file's class is named after the file, as its URI gives it: a name
         * that is no class name (a pipe's "63") is made one ("_63"), while the messages keep the file's own name.
         */
        static MemoryFile source(String path, String text) {
            Path file = Path.of(path).toAbsolutePath();
            String name = file.getFileName() != null ? file.getFileName().toString() : "";
            String simple = name.endsWith(".java") ? name.substring(0, name.length() - 5) : name;
            if (!SourceVersion.isIdentifier(simple) || SourceVersion.isKeyword(simple))
                file = file.resolveSibling(className(simple) + ".java");
            return new MemoryFile(file.toUri(), Kind.SOURCE, path, text, null);
        }

        /** `simple` made a class name: each character that cannot be in one becomes '_', and '_' goes first. */
        private static String className(String simple) {
            StringBuilder name = new StringBuilder("_");
            simple.codePoints().forEach(c -> name.appendCodePoint(Character.isJavaIdentifierPart(c) ? c : '_'));
            return name.toString();
        }

        static MemoryFile classFile(String className, String source) {
            URI uri = URI.create("memory:///" + className.replace('.', '/') + ".class");
            return new MemoryFile(uri, Kind.CLASS, className, null, source);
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

    /** The compiler's files: class files go into memory; the first top-level class of the program's file is its
     *  first class. */
    static final class MemoryFiles extends ForwardingJavaFileManager<StandardJavaFileManager> {
        private final SourceLauncher loader;

        MemoryFiles(StandardJavaFileManager standard, SourceLauncher loader) {
            super(standard);
            this.loader = loader;
        }

        @Override
        public JavaFileObject getJavaFileForOutput(JavaFileManager.Location location, String className,
                JavaFileObject.Kind kind, FileObject sibling) {
            if (loader.firstClass == null && className.indexOf('$') < 0
                    && (sibling == null || sibling == loader.program)) loader.firstClass = className;
            MemoryFile file = MemoryFile.classFile(className, sibling != null ? sibling.getName()
                    : loader.program.getName());
            if (sibling != null && sibling != loader.program) loader.siblings.put(sibling.toUri(), sibling.getName());
            loader.classes.put(className, file);
            return file;
        }
    }
}
