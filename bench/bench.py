#!/usr/bin/env python3
"""Start-up benchmark of the launcher against its floors. Started by bench/run.sh, which builds what it needs.

1. End to end, per VM of the machine: a hello-world class through a runtime image against jni_floor.
2. The launcher up to VM creation (a VM library that refuses creation) against runs of a program that does
   nothing: two executions when the launcher executes itself again, one when the search path is preset.
3. The support library's manifest reading against unzip and Python's zipfile, on generated JARs.
4. Instruction counts (callgrind) and peak memory (/usr/bin/time) of the launcher up to VM creation.
5. Where the start-up time goes on each VM, drawn as docs/startup-time.png (needs matplotlib).
6. What a class-path wildcard of 1,000 JARs and an argument file of 10,000 arguments cost the general launcher
   up to VM creation: against the same run without them and against the same class path or arguments typed out,
   in wall time (interleaved) and in instructions (callgrind).
7. A real tool, the machine's Maven, per VM: through a tool launcher built with a class-data archive (switched on,
   and off with -J-XXnoClassDataArchive) and through the same launcher with -XX:TieredStopAtLevel=1 among its
   compiled-in arguments: the first run, which makes the archive (with the time its creation in the background
   takes after the tool's end), against the same run without archive; and later runs, which map it, against
   jni_floor running Maven's main class with the options of the run without archive, and against jni_floor
   mapping the same archive; `--version`, `validate`, and `validate` of a project of 2,000 modules.

Candidates of a comparison run interleaved (bench/interleave.cc); ratios are of medians, with a 95% bootstrap
interval over the rounds. Writes build/bench/results.md and results.json.
"""
import glob
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "default")
OUT = os.path.join(ROOT, "build", "bench")
BIN = os.path.join(OUT, "bin")
PYTHON = "/usr/bin/python3"
BASE_ENV = ["PATH=/usr/bin:/bin", "LANG=C.UTF-8"]
VM_ROUNDS = int(os.environ.get("BENCH_VM_ROUNDS", "60"))
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "300"))
JAR_ROUNDS = int(os.environ.get("BENCH_JAR_ROUNDS", "60"))
PICTURE_ROUNDS = int(os.environ.get("BENCH_PICTURE_ROUNDS", "30"))
PICTURE = os.path.join(ROOT, "docs", "startup-time.png")
TOOL_ROUNDS = int(os.environ.get("BENCH_TOOL_ROUNDS", "20"))
FIRST_ROUNDS = int(os.environ.get("BENCH_FIRST_ROUNDS", "10"))
LONG_ROUNDS = int(os.environ.get("BENCH_LONG_ROUNDS", "5"))

rows = []     # (section, candidate, median ms, floor, ratio, interval, goal, met, CPU-time ratio)
cpu_times = {}  # user and system time of every run, by candidate
notes = []


def run(argv, env=None, **kw):
    return subprocess.run(argv, env=env, check=True, text=True, capture_output=True, **kw)


def as_env(entries):
    return dict(e.split("=", 1) for e in entries)


def library_path(home):
    # What the launcher puts in front of LD_LIBRARY_PATH (launcher/installation/execution_environment.cc, LibraryPathAssignment).
    return f"{home}/lib/amd64/server:{home}/lib/amd64:{home}/../lib/amd64"


def interleave(tag, candidates, rounds, warmup, cwd=None):
    """candidates: list of (name, env list, argv, expected status), run in `cwd`. Returns {name: [ns per round]}."""
    out = os.path.join(OUT, f"runs-{tag}.tsv")
    argv = [os.path.join(BIN, "interleave"), str(rounds), str(warmup), out]
    for name, env, cmd, _ in candidates:
        argv += ["-n", name]
        for e in env:
            argv += ["-e", e]
        argv += ["--"] + cmd + ["--end"]
    subprocess.run(argv, check=True, cwd=cwd)
    times = {name: [0] * rounds for name, _, _, _ in candidates}
    rss = {name: [] for name, _, _, _ in candidates}
    for line in open(out):
        r, i, ns, cpu, kib, status = (int(x) for x in line.split())
        name, _, cmd, expected = candidates[i]
        if status != expected:
            sys.exit(f"bench: {name} ({' '.join(cmd)}) exited {status}, not {expected}")
        times[name][r] = ns
        cpu_times.setdefault(name, [0] * rounds)[r] = cpu
        rss[name].append(kib)
    return times, {k: statistics.median(v) for k, v in rss.items()}


def median_ms(ns):
    return statistics.median(ns) / 1e6


def ratio(a, b):
    """Ratio of medians of a over b, and a 95% bootstrap interval resampling whole rounds."""
    value = statistics.median(a) / statistics.median(b)
    rng = random.Random(1)
    n = len(a)
    samples = []
    for _ in range(1000):
        picks = [rng.randrange(n) for _ in range(n)]
        samples.append(statistics.median(a[i] for i in picks) / statistics.median(b[i] for i in picks))
    samples.sort()
    return value, (samples[25], samples[974])


def compare(section, times, name, floor, goal, strict=False):
    """Adds a row for `name` against `floor`; goal bounds the ratio (below it when strict)."""
    r, (lo, hi) = ratio(times[name], times[floor])
    met = "yes" if (r < goal if strict else r <= goal) else "no"
    cpu = statistics.median(cpu_times[name]) / statistics.median(cpu_times[floor])
    rows.append((section, name, median_ms(times[name]), floor, r, f"{lo:.3f}–{hi:.3f}",
                 f"{'<' if strict else '≤'} {goal}", met, f"{cpu:.3f}"))
    return r


def show(section, times, name):
    rows.append((section, name, median_ms(times[name]), "", None, "", "", "", ""))


# ---- 1. end to end on each real VM ----

def vms():
    found = {}
    for lib in sorted(glob.glob("/usr/lib/jvm/*/lib/server/libjvm.so")):
        real = os.path.realpath(lib)
        release = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(real))), "release")
        version = "?"
        if os.path.exists(release):
            m = re.search(r'^JAVA_VERSION="([^"]+)"', open(release).read(), re.M)
            version = m.group(1) if m else "?"
        found.setdefault(real, version)
    return sorted(found.items(), key=lambda kv: int(major(kv[1])) if major(kv[1]).isdigit() else 0)


def make_image(libjvm, tag):
    """A runtime image around `libjvm`, laid out by the build's own assembly: around a VM of release 9 or later it
    is a Java home of that VM, whose links must all lead to its installation."""
    image = os.path.join(OUT, "images", tag)
    run(["cmake", f"-DIMAGE={image}",
         f"-DLAUNCHERS={BUILD}/launcher/launcher|{BUILD}/launcher/java", "-DLINKS=",
         f"-DSTROV={BUILD}/support/libstrov.so", f"-DLIBJVM={libjvm}",
         f"-DJVM_CFG={ROOT}/runtime/jvm.cfg", f"-DXUSAGE={ROOT}/runtime/Xusage.txt",
         f"-DTOOLS_JAR={BUILD}/runtime/tools.jar", f"-DCLASSES={BUILD}/runtime/classes",
         "-P", f"{ROOT}/runtime/assemble_image.cmake"])
    return image


def creation_args(launcher, env, args, expect="Hello, world", cwd=None):
    """The VM options, main class and main arguments the launcher uses, from its trace."""
    trace = run([launcher] + args, env=as_env(env + ["_JAVA_LAUNCHER_DEBUG=1"]), cwd=cwd).stdout
    options = re.findall(r"^    option\[\s*\d+\] = '(.*)'$", trace, re.M)
    main_class = re.search(r"^Main-Class is '(.*)'$", trace, re.M).group(1)
    main_args = re.findall(r"^    argv\[\s*\d+\] = '(.*)'$", trace, re.M)
    jvm_path = re.search(r"^JVM path is (.*)$", trace, re.M).group(1)
    starts = trace.count("ORVA path is")
    if expect not in trace:
        sys.exit(f"bench: {launcher} {' '.join(args)} did not print {expect!r}")
    options = [re.sub(r"\.pid=\d+$", ".pid=", o) for o in options]
    return jvm_path, options, main_class.replace(".", "/"), main_args, starts


def compile_hello():
    """The hello-world class, compiled by the newest VM for the oldest one's release."""
    classes = os.path.join(OUT, "classes")
    source = os.path.join(ROOT, "bench", "java", "Hello.java")
    target = os.path.join(classes, "Hello.class")
    if not os.path.exists(target) or os.path.getmtime(target) < os.path.getmtime(source):
        found = vms()
        os.makedirs(classes, exist_ok=True)
        run([os.path.join(BUILD, "runtime", "compile-java"), found[-1][0], "-nowarn", "--release",
             major(found[0][1]), "-d", classes, source])
    return classes


def major(version):
    parts = version.split(".")
    return parts[1] if parts[0] == "1" else parts[0]


def end_to_end():
    classes = compile_hello()
    for libjvm, version in vms():
        tag = "vm" + major(version)
        image = make_image(libjvm, tag)
        launcher = os.path.join(image, "bin", "launcher")
        args = ["-J-cp", f"-J{classes}", "-JHello"]
        preset = BASE_ENV + [f"LD_LIBRARY_PATH={library_path(image)}"]
        jvm_path, options, main_class, main_args, starts = creation_args(launcher, BASE_ENV, args)
        if starts != 2:
            sys.exit(f"bench: the launcher started {starts} times instead of 2")
        if creation_args(launcher, preset, args)[4] != 1:
            sys.exit("bench: our library path is not the one the launcher arranges")
        floor = [os.path.join(BIN, "jni_floor"), jvm_path, main_class, str(len(options))] + options + main_args
        out = run(floor, env=as_env(preset)).stdout
        if "Hello, world" not in out:
            sys.exit("bench: the hello-world class did not run through jni_floor")
        section = f"1. hello world, VM {version}"
        names = (f"launcher (VM {version})", f"jni_floor (VM {version})", f"launcher, path preset (VM {version})",
                 f"jni_floor again, A/A control (VM {version})")
        print(f"== {section}: {VM_ROUNDS} rounds", flush=True)
        # The third candidate, without the re-execution, tells its share of the difference; the fourth, the
        # floor once more, shows how far two identical candidates differ here.
        times, rss = interleave(tag, [(names[0], BASE_ENV, [launcher] + args, 0),
                                      (names[1], preset, floor, 0),
                                      (names[2], preset, [launcher] + args, 0),
                                      (names[3], preset, floor, 0)], VM_ROUNDS, 3)
        compare(section, times, names[0], names[1], 1.03)
        show(section, times, names[1])
        compare(section, times, names[2], names[1], 1.03)
        compare(section, times, names[3], names[1], 1.03)
        notes.append(f"VM {version}: median peak RSS launcher {rss[names[0]] / 1024:.1f} MiB, "
                     f"jni_floor {rss[names[1]] / 1024:.1f} MiB")


# ---- 2. the launcher up to VM creation ----

def make_fixture():
    home = os.path.join(OUT, "fixture")
    shutil.rmtree(home, ignore_errors=True)
    for d in ("bin", "lib/amd64/strov", "lib/amd64/server"):
        os.makedirs(os.path.join(home, d))
    shutil.copy2(os.path.join(BUILD, "launcher", "launcher"), os.path.join(home, "bin"))
    shutil.copy2(os.path.join(BUILD, "launcher", "java"), os.path.join(home, "bin"))
    shutil.copy2(os.path.join(BUILD, "support", "libstrov.so"), os.path.join(home, "lib/amd64/strov"))
    shutil.copy2(os.path.join(BIN, "librefusing_jvm.so"), os.path.join(home, "lib/amd64/server/libjvm.so"))
    open(os.path.join(home, "lib/amd64/jvm.cfg"), "w").write("-server KNOWN\n")
    open(os.path.join(home, "lib/amd64/libjava.so"), "w").close()
    return home


def before_vm(home):
    launcher = os.path.join(home, "bin", "launcher")
    noop = os.path.join(BIN, "noop")
    preset = BASE_ENV + [f"LD_LIBRARY_PATH={library_path(home)}"]
    trace = lambda env: run_status([launcher], env + ["_JAVA_LAUNCHER_DEBUG=1"]).count("ORVA path is")
    if trace(BASE_ENV) != 2 or trace(preset) != 1:
        sys.exit("bench: the fixture launcher does not execute itself again exactly when expected")
    section = "2. up to VM creation (VM refuses)"
    print(f"== {section}: {ROUNDS} rounds", flush=True)
    times, _ = interleave("before-vm", [
        ("launcher, re-executed", BASE_ENV, [launcher], 1),
        ("noop, 2 executions", BASE_ENV, [noop, "--twice"], 0),
        ("launcher, path preset", preset, [launcher], 1),
        ("noop, 1 execution", BASE_ENV, [noop], 0)], ROUNDS, 20)
    compare(section, times, "launcher, re-executed", "noop, 2 executions", 1.5)
    show(section, times, "noop, 2 executions")
    compare(section, times, "launcher, path preset", "noop, 1 execution", 1.5)
    show(section, times, "noop, 1 execution")


def run_status(argv, env):
    return subprocess.run(argv, env=as_env(env), text=True, capture_output=True).stdout


# ---- 3. manifest reading ----

MANIFEST = "Manifest-Version: 1.0\r\nMain-Class: com.example.Main\r\nCreated-By: bench\r\n\r\n"


def make_jar(path, entries, data_bytes=0):
    """`entries` entries, the manifest (deflated) last in the directory; the others stored, sharing
    `data_bytes` of data (else 64 bytes each)."""
    if os.path.exists(path):
        return
    tmp = path + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_STORED) as jar:
        others = entries - 1
        each = data_bytes // others if data_bytes else 64
        block = b"\0" * each
        for i in range(others):
            info = zipfile.ZipInfo(f"com/example/p{i // 1000}/C{i}.class", (2024, 1, 1, 0, 0, 0))
            jar.writestr(info, block)
        info = zipfile.ZipInfo("META-INF/MANIFEST.MF", (2024, 1, 1, 0, 0, 0))
        jar.writestr(info, MANIFEST, compress_type=zipfile.ZIP_DEFLATED)
    os.rename(tmp, path)


def manifests():
    jars_dir = os.path.join(OUT, "jars")
    os.makedirs(jars_dir, exist_ok=True)
    jars = [("10 entries", "entries-10.jar", 10, 0), ("10,000 entries", "entries-10000.jar", 10000, 0),
            ("200,000 entries", "entries-200000.jar", 200000, 0),
            ("10 entries, 200 MB data", "entries-10-200MB.jar", 10, 200 << 20)]
    paths = []
    for _, file, n, data in jars:
        path = os.path.join(jars_dir, file)
        make_jar(path, n, data)
        paths.append(path)
    read = os.path.join(BIN, "read_manifest")
    script = "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).read('META-INF/MANIFEST.MF')"
    whole = {}
    for (label, file, _, _), path in zip(jars, paths):
        section = f"3. manifest, {label}"
        print(f"== {section}: {JAR_ROUNDS} rounds", flush=True)
        times, _ = interleave("jar-" + file, [
            ("read_manifest (libstrov)", BASE_ENV, [read, path], 0),
            ("unzip -p", BASE_ENV, ["/usr/bin/unzip", "-p", path, "META-INF/MANIFEST.MF"], 0),
            ("python3 zipfile", BASE_ENV, [PYTHON, "-I", "-S", "-c", script, path], 0)], JAR_ROUNDS, 3)
        for other in ("unzip -p", "python3 zipfile"):
            compare(section, times, "read_manifest (libstrov)", other, 1, strict=True)
            show(section, times, other)
        whole[label] = median_ms(times["read_manifest (libstrov)"])

    # One process, repeated readings.
    report = run([os.path.join(BIN, "strov_inprocess"), "--benchmark_format=json", "--benchmark_min_time=0.2",
                  "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"] + paths).stdout
    per_jar = {b["run_name"].split("/", 1)[1]: b["real_time"] for b in json.loads(report)["benchmarks"]
               if b.get("aggregate_name") == "median"}
    section = "3. manifest in process (Google Benchmark)"
    inproc = {}
    for label, file, _, _ in jars:
        inproc[label] = per_jar[file] / 1e3  # ns -> µs
        rows.append((section, f"STROV_ParseManifest, {label}", inproc[label] / 1e3, "", None, "", "", "", ""))
    r = inproc["10 entries, 200 MB data"] / inproc["10 entries"]
    rows.append((section, "200 MB data / 10 entries", None, "10 entries", r, "", "≤ 1.25", "yes" if r <= 1.25 else "no",
                 ""))
    notes.append("in-process µs per reading: " + ", ".join(f"{k}: {v:.1f}" for k, v in inproc.items()))
    notes.append("whole-process read_manifest ms: " + ", ".join(f"{k}: {v:.3f}" for k, v in whole.items()))


# ---- 4. instruction counts and peak memory ----

def callgrind_total(pattern):
    total = 0
    files = glob.glob(pattern)
    for f in files:
        for line in open(f):
            if line.startswith("summary:") or line.startswith("totals:"):
                total += int(line.split()[1])
                break
    return total, len(files)


def counts(home):
    launcher = os.path.join(home, "bin", "launcher")
    noop = os.path.join(BIN, "noop")
    cg = os.path.join(OUT, "callgrind")
    shutil.rmtree(cg, ignore_errors=True)
    os.makedirs(cg)
    preset = BASE_ENV + [f"LD_LIBRARY_PATH={library_path(home)}"]
    cases = [("launcher, path preset", preset, [launcher]), ("launcher, re-executed", BASE_ENV, [launcher]),
             ("noop, 1 execution", BASE_ENV, [noop]), ("noop, 2 executions", BASE_ENV, [noop, "--twice"])]
    print("== 4. instruction counts and peak memory", flush=True)
    section = "4. instructions up to VM creation (callgrind)"
    result = {}
    for i, (name, env, cmd) in enumerate(cases):
        out = os.path.join(cg, f"case{i}.%p.out")
        # An execve keeps the process id: the first image's counts are dumped on their own before it.
        subprocess.run(["valgrind", "--tool=callgrind", "--trace-children=yes", "--dump-before=execve",
                        f"--callgrind-out-file={out}"] + cmd, env=as_env(env), capture_output=True)
        total, images = callgrind_total(os.path.join(cg, f"case{i}.*.out*"))
        result[name] = total
        rows.append((section, f"{name} ({images} image{'s' if images > 1 else ''})", None, "", None, "",
                     f"{total:,} Ir", "", ""))
    for name, floor in (("launcher, path preset", "noop, 1 execution"), ("launcher, re-executed", "noop, 2 executions")):
        notes.append(f"instructions {name}: {result[name]:,} = {floor} {result[floor]:,} "
                     f"+ {result[name] - result[floor]:,} of the launcher's own")
    section = "4. peak memory up to VM creation (/usr/bin/time %M)"
    for name, env, cmd in cases:
        kib = []
        for _ in range(5):
            p = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, env=as_env(env), capture_output=True, text=True)
            kib.append(int(p.stderr.strip().splitlines()[-1]))
        rows.append((section, name, None, "", None, "", f"{statistics.median(kib):.0f} KiB", "", ""))


# ---- 5. where the start-up time goes ----

MARKER = "----_JAVA_LAUNCHER_DEBUG----"
# The parts of one run, in the order they happen: key, legend text.
SEGMENTS = [("before", "before the VM (the launcher's own work)"), ("reexec", "the re-execution"),
            ("load", "loading the VM library"), ("create", "creating the VM"), ("class", "loading the main class"),
            ("main", "the main method"), ("end", "the VM's end and the exit")]


def timed_trace(launcher, args):
    """One traced run: the time each line of standard output arrived and the exit, in ms since the start.
    Trace lines reach the pipe as they are written, since the launcher line-buffers them while tracing."""
    start = time.monotonic_ns()
    p = subprocess.Popen([launcher] + args, env=as_env(BASE_ENV + ["_JAVA_LAUNCHER_DEBUG=1"]),
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    lines = [((time.monotonic_ns() - start) / 1e6, line.decode().rstrip("\n")) for line in p.stdout]
    status = p.wait()
    end = (time.monotonic_ns() - start) / 1e6
    if status != 0:
        sys.exit(f"bench: the traced launcher exited {status}")
    return lines, end


def split_run(lines, end, reexec):
    """The parts of one run in ms: the three VM steps from the trace's own figures; the main method from the
    arrival of the marker line written right after the main class was loaded to the arrival of its greeting;
    the rest of the launcher's time, less the cost of its re-execution, is its own work before the VM."""
    figures = {step: int(n) / 1e3 for _, line in lines
               for n, step in re.findall(r"^(\d+) micro seconds to (LoadJavaVM|InitializeJVM|load main class)$", line)}
    markers = [at for at, line in lines if line == MARKER]
    hello = [at for at, line in lines if line == "Hello, world"]
    if len(markers) != 3 or len(hello) != 1 or len(figures) != 3:
        sys.exit("bench: the traced run is not one re-execution, the VM steps and the greeting")
    part = {"reexec": reexec, "load": figures["LoadJavaVM"], "create": figures["InitializeJVM"],
            "class": figures["load main class"], "main": hello[0] - markers[-1], "end": end - hello[0]}
    part["before"] = markers[-1] - reexec - part["load"] - part["create"] - part["class"]
    return part


def reexec_cost(home):
    """What the second process image adds, up to VM creation (a VM library that refuses creation)."""
    launcher = os.path.join(home, "bin", "launcher")
    preset = BASE_ENV + [f"LD_LIBRARY_PATH={library_path(home)}"]
    times, _ = interleave("picture-reexec", [("re-executed", BASE_ENV, [launcher], 1),
                                             ("path preset", preset, [launcher], 1)], ROUNDS, 20)
    return median_ms(times["re-executed"]) - median_ms(times["path preset"])


def startup_picture(home):
    classes = compile_hello()
    print(f"== 5. where the start-up time goes: {PICTURE_ROUNDS} traced runs per VM", flush=True)
    reexec = reexec_cost(home)
    launchers = {version: os.path.join(make_image(libjvm, "vm" + major(version)), "bin", "launcher")
                 for libjvm, version in vms()}
    args = ["-J-cp", f"-J{classes}", "-JHello"]
    runs = {version: [] for version in launchers}  # (whole run in ms, its parts)
    rng = random.Random(5)
    for n in range(PICTURE_ROUNDS + 2):
        order = list(launchers)
        rng.shuffle(order)
        for version in order:
            lines, end = timed_trace(launchers[version], args)
            if n >= 2:  # two rounds to warm the caches
                runs[version].append((end, split_run(lines, end, reexec)))
    # Medians of the parts would not add up to a whole run: the parts are averaged over the middle half of
    # the runs, ordered by their whole time, which leaves out the runs the shared machine disturbed most.
    typical = []
    for version in launchers:
        ordered = sorted(runs[version], key=lambda run: run[0])
        middle = ordered[len(ordered) // 4:len(ordered) - len(ordered) // 4]
        part = {key: statistics.mean(p[key] for _, p in middle) for key, _ in SEGMENTS}
        typical.append((version, part))
        notes.append(f"start-up of VM {version}, ms (mean of the middle half of the runs): " +
                     ", ".join(f"{label} {part[key]:.1f}" for key, label in SEGMENTS) +
                     f"; whole run {sum(part.values()):.1f}")
    draw(typical)


def draw(typical):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    colors = ["#4e79a7", "#a0cbe8", "#f28e2b", "#e15759", "#59a14f", "#edc948", "#bab0ac"]
    names = [f"VM {version}" for version, _ in typical]
    fig, ax = plt.subplots(figsize=(10, 1.4 + 0.7 * len(typical)))
    left = [0.0] * len(typical)
    widest = max(sum(part.values()) for _, part in typical)
    for (key, label), color in zip(SEGMENTS, colors):
        widths = [part[key] for _, part in typical]
        bars = ax.barh(names, widths, left=left, height=0.55, color=color, edgecolor="white", label=label)
        for bar, width in zip(bars, widths):
            if width >= 0.03 * widest:  # its figure fits in the segment
                ax.text(bar.get_x() + width / 2, bar.get_y() + bar.get_height() / 2,
                        f"{width:.1f}" if width < 10 else f"{width:.0f}", ha="center", va="center", fontsize=8)
        left = [x + w for x, w in zip(left, widths)]
    for y, total in enumerate(left):
        ax.text(total + 2, y, f"whole run {total:.0f} ms", va="center", fontsize=9)
    ax.invert_yaxis()
    ax.set_xlim(0, max(left) * 1.2)
    ax.set_xlabel(f"time since the launcher was started (ms; mean of the middle half of {PICTURE_ROUNDS} runs)")
    ax.set_title("Where the start-up time goes: a hello-world class through the launcher")
    ax.legend(loc="upper center", bbox_to_anchor=(0.5, -0.3), ncol=4, frameon=False, fontsize=8)
    os.makedirs(os.path.dirname(PICTURE), exist_ok=True)
    fig.savefig(PICTURE, dpi=100, bbox_inches="tight")
    print(f"wrote {PICTURE}")


# ---- 6. class-path wildcard and argument file ----

def command_line_inputs():
    """A directory of 1,000 JARs and an argument file of 10,000 arguments: 4,998 properties and a class path
    before the main class, 4,999 application arguments after it. Returns the five command lines."""
    work = os.path.join(OUT, "cmdline")
    lib = os.path.join(work, "lib")
    os.makedirs(lib, exist_ok=True)
    jars = [os.path.join(lib, f"j{i:04d}.jar") for i in range(1000)]
    for jar in jars:
        if not os.path.exists(jar):
            open(jar, "w").close()
    one = os.path.join(work, "one.jar")
    open(one, "w").close()
    args = (["-cp", one] + [f"-Dbench.p{i}=value-{i}" for i in range(4998)] + ["app.Main"] +
            [f"arg-{i}" for i in range(4999)])
    args_file = os.path.join(work, "many.args")
    with open(args_file, "w") as f:
        f.write("\n".join(args) + "\n")
    return [("java, -cp one JAR", ["-cp", one, "app.Main"]),
            ("java, -cp lib/* (1,000 JARs)", ["-cp", lib + "/*", "app.Main"]),
            ("java, -cp the 1,000 JARs typed out", ["-cp", ":".join(jars), "app.Main"]),
            ("java, @file of 10,000 arguments", ["@" + args_file]),
            ("java, the 10,000 arguments typed", args)]


def command_line_costs(home):
    java = os.path.join(home, "bin", "java")
    preset = BASE_ENV + [f"LD_LIBRARY_PATH={library_path(home)}"]
    cases = command_line_inputs()
    section = "6. general launcher up to VM creation, path preset"
    print(f"== {section}: {ROUNDS} rounds", flush=True)
    times, _ = interleave("cmdline", [(name, preset, [java] + args, 1) for name, args in cases], ROUNDS, 20)
    for name, _ in cases:
        show(section, times, name)
    ms = {name: median_ms(times[name]) for name, _ in cases}
    plain, wildcard, listed, file, typed = (name for name, _ in cases)

    cg = os.path.join(OUT, "callgrind-cmdline")
    shutil.rmtree(cg, ignore_errors=True)
    os.makedirs(cg)
    ir = {}
    for i, (name, args) in enumerate(cases):
        out = os.path.join(cg, f"case{i}.%p.out")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", java] + args,
                       env=as_env(preset), capture_output=True)
        ir[name] = callgrind_total(os.path.join(cg, f"case{i}.*.out*"))[0]
        rows.append(("6. instructions up to VM creation (callgrind)", name, None, "", None, "", f"{ir[name]:,} Ir",
                     "", ""))
    for label, a, b in (("1,000-JAR wildcard, over one JAR", wildcard, plain),
                        ("1,000-JAR wildcard, over the same JARs typed out", wildcard, listed),
                        ("10,000-argument file, over no arguments", file, plain),
                        ("10,000-argument file, over the same arguments typed", file, typed)):
        extra = ms[a] - ms[b]
        rows.append(("6. cost", label, extra, "", None, "", "≤ 2 ms", "yes" if extra <= 2 else "no", ""))
        notes.append(f"{label}: {extra:+.3f} ms ({ms[a]:.3f} against {ms[b]:.3f} ms), "
                     f"{ir[a] - ir[b]:+,} instructions ({ir[a]:,} against {ir[b]:,})")


# ---- 7. a real tool with and without its class-data archive ----

MAVEN = "/usr/share/maven"
POM = """<project xmlns="http://maven.apache.org/POM/4.0.0">
  <modelVersion>4.0.0</modelVersion>
  <groupId>org.example</groupId>
  <artifactId>tiny</artifactId>
  <version>1.0</version>
  <packaging>pom</packaging>
</project>
"""


def reactor(path, modules=2000):
    """A project of `modules` modules, each depending on the one before: a Maven run long enough for the compiler
    of the VM to matter."""
    if os.path.exists(os.path.join(path, "pom.xml")):
        return path
    os.makedirs(path, exist_ok=True)
    names = "".join(f"<module>m{i}</module>" for i in range(modules))
    open(os.path.join(path, "pom.xml"), "w").write(POM.replace("tiny", "root").replace(
        "</packaging>", f"</packaging>\n  <modules>{names}</modules>"))
    for i in range(modules):
        os.makedirs(os.path.join(path, f"m{i}"), exist_ok=True)
        dependency = (f"<dependencies><dependency><groupId>org.example</groupId><artifactId>m{i - 1}</artifactId>"
                      f"<version>1.0</version><type>pom</type></dependency></dependencies>") if i else ""
        open(os.path.join(path, f"m{i}", "pom.xml"), "w").write(
            '<project xmlns="http://maven.apache.org/POM/4.0.0"><modelVersion>4.0.0</modelVersion>'
            "<parent><groupId>org.example</groupId><artifactId>root</artifactId><version>1.0</version></parent>"
            f"<artifactId>m{i}</artifactId><packaging>pom</packaging>{dependency}</project>")
    return path


def wait_unlocked(cache):
    """Waits until no process holds a lock file under `cache` (the background creation of a cache holds one)."""
    import fcntl
    for lock in glob.glob(os.path.join(cache, "zarn-launcher", "*.lock")):
        with open(lock) as f:
            fcntl.flock(f, fcntl.LOCK_EX)


def timed(argv, env, cwd):
    """Wall and CPU nanoseconds of one run, which must end with status 0."""
    start = time.monotonic_ns()
    process = subprocess.Popen(argv, env=as_env(env), cwd=cwd, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic_ns() - start
    if status != 0:
        sys.exit(f"bench: {' '.join(argv)} ended with status {status}")
    return wall, int((usage.ru_utime + usage.ru_stime) * 1e9)


def first_runs(section, names, mvn, args, env, cache, project):
    """Interleaved rounds of the run that makes the archive (the cache emptied before it) and of the same run
    without archive; after the first, the time until its background creation has ended."""
    rng = random.Random(7)
    times = {name: [] for name in names}
    creation = []
    for round_ in range(FIRST_ROUNDS + 1):
        order = list(names[:2])
        rng.shuffle(order)
        for name in order:
            if name == names[0]:
                shutil.rmtree(cache, ignore_errors=True)
                argv = [mvn] + args
            else:
                argv = [mvn, "-J-XXnoClassDataArchive"] + args
            wall, cpu = timed(argv, env, project)
            waited = time.monotonic_ns()
            wait_unlocked(cache)
            if round_ == 0:
                continue
            times[name].append(wall)
            cpu_times.setdefault(name, []).append(cpu)
            if name == names[0]:
                creation.append(time.monotonic_ns() - waited)
    compare(section, times, names[0], names[1], 2.5)
    show(section, times, names[1])
    if max(creation) > 50e6:
        rows.append((section, names[2], median_ms(creation), "", None, "", "", "", ""))


def archive_options(cache, version):
    """The options that map the archive in `cache`, as the launcher gives them, for the bare embedding."""
    found = glob.glob(os.path.join(cache, "zarn-launcher", "*.aot")) + glob.glob(
        os.path.join(cache, "zarn-launcher", "*.jsa"))
    if len(found) != 1:
        sys.exit(f"bench: {len(found)} archives in {cache}, not one")
    silence = ["-Xlog:cds*=off", "-Xlog:cds*=off:stderr"]
    if int(major(version)) >= 25:
        return [f"-XX:AOTCache={found[0]}"] + silence + ["-Xlog:aot*=off", "-Xlog:aot*=off:stderr"]
    return [f"-XX:SharedArchiveFile={found[0]}"] + silence


def later_goal(name, section, version):
    """What a candidate of the later runs should reach against the bare embedding."""
    if "without archive" in name:
        return 1.03
    if "with archive" in name and "validate, VM" in section:
        return 0.75 if int(major(version)) >= 25 else 0.85
    return 1.0


def later_runs(section, launchers, args, expect, env, preset, caches, version, project, rounds):
    """Interleaved: each launcher with its archive and without, the bare embedding with the launcher's options
    without archive, and the bare embedding mapping the same archive. `launchers`: (label, path) pairs."""
    candidates = []
    floor = f"jni_floor ({section})"
    for i, (label, mvn) in enumerate(launchers):
        off = ["-J-XXnoClassDataArchive"] + args
        jvm_path, options, main_class, main_args, _ = creation_args(mvn, preset, off, expect, project)
        cache_env = env + [f"XDG_CACHE_HOME={caches[i]}"]
        candidates += [(f"{label} with archive ({section})", cache_env, [mvn] + args, 0),
                       (f"{label} without archive ({section})", cache_env, [mvn] + off, 0)]
        if i == 0:
            bare = [os.path.join(BIN, "jni_floor"), jvm_path, main_class]
            mapped = options + archive_options(caches[i], version)
            candidates += [(floor, preset, bare + [str(len(options))] + options + main_args, 0),
                           (f"jni_floor mapping the archive ({section})", preset,
                            bare + [str(len(mapped))] + mapped + main_args, 0)]
    print(f"== 7. {section}: {rounds} rounds", flush=True)
    tag = re.sub(r"[^A-Za-z0-9]+", "-", section)
    times, _ = interleave(f"maven-{tag}", candidates, rounds, 2, cwd=project)
    for name, _, _, _ in candidates:
        if name != floor:
            compare(f"7. {section}", times, name, floor, later_goal(name, section, version))
    show(f"7. {section}", times, floor)
    mapped_floor = f"jni_floor mapping the archive ({section})"
    compare(f"7. {section}", times, candidates[0][0], mapped_floor, 1.03)


def real_tool():
    if not os.path.exists(f"{MAVEN}/boot/plexus-classworlds-2.x.jar"):
        notes.append("part 7 skipped: Maven is not installed (Debian package maven)")
        return
    home = os.path.join(OUT, "maven-home")
    project = os.path.join(home, "project")
    os.makedirs(project, exist_ok=True)
    open(os.path.join(project, "pom.xml"), "w").write(POM)
    long_project = reactor(os.path.join(home, "reactor"))
    maven = [f"-J-Duser.home={home}"]
    goals = (("--version", maven + ["--version"], "Apache Maven"),
             ("validate", maven + ["-o", "-B", "-q", "validate"], "micro seconds to load main class"))
    for libjvm, version in vms():
        tag = "vm" + major(version)
        image = make_image(libjvm, tag)
        for name, built in (("mvn", "mvn-cds"), ("mvn-c1", "mvn-cds-c1")):
            shutil.copy2(os.path.join(BUILD, "launcher", built), os.path.join(image, "bin", name))
        os.makedirs(os.path.join(image, "lib", "maven"), exist_ok=True)
        os.symlink(f"{MAVEN}/boot/plexus-classworlds-2.x.jar", os.path.join(image, "lib/maven/plexus-classworlds.jar"))
        launchers = [("mvn", os.path.join(image, "bin", "mvn")),
                     ("mvn, TieredStopAtLevel=1", os.path.join(image, "bin", "mvn-c1"))]
        caches = [os.path.join(OUT, f"cache-{tag}-{i}") for i in range(len(launchers))]
        env = BASE_ENV + [f"HOME={home}"]
        preset = env + [f"LD_LIBRARY_PATH={library_path(image)}"]
        for goal, args, _ in goals:
            for (label, mvn), cache in zip(launchers, caches):
                section = f"7. {label} {goal}, VM {version}, first run"
                print(f"== {section}: {FIRST_ROUNDS} rounds", flush=True)
                names = (f"{label} making the archive (VM {version}, {goal})",
                         f"{label} without archive (VM {version}, {goal}, first runs)",
                         f"{label}: background creation after the tool's end (VM {version}, {goal})")
                first_runs(section, names, mvn, args, env + [f"XDG_CACHE_HOME={cache}"], cache, project)
        # The archives the later runs map are made by a run of the build goal.
        for (label, mvn), cache in zip(launchers, caches):
            shutil.rmtree(cache, ignore_errors=True)
            timed([mvn] + goals[1][1], env + [f"XDG_CACHE_HOME={cache}"], project)
            wait_unlocked(cache)
        for goal, args, expect in goals:
            later_runs(f"mvn {goal}, VM {version}", launchers, args, expect, env, preset, caches, version, project,
                       TOOL_ROUNDS)
        later_runs(f"mvn validate of 2,000 modules, VM {version}", launchers, goals[1][1], goals[1][2], env, preset,
                   caches, version, long_project, LONG_ROUNDS)


# ---- report ----

def machine():
    cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
    return (f"nproc {os.cpu_count()}, CPU {cpu}, kernel {os.uname().release}, "
            f"{subprocess.run(['date', '-u', '+%Y-%m-%d %H:%M UTC'], capture_output=True, text=True).stdout.strip()}")


def table():
    lines = ["| section | candidate | median | against | ratio | 95% interval | goal | met? | CPU-time ratio |",
             "|---|---|---|---|---|---|---|---|---|"]
    for section, name, ms, floor, r, interval, goal, met, cpu in rows:
        median = "" if ms is None else (f"{ms:.3f} ms" if ms < 10 else f"{ms:.1f} ms")
        lines.append(f"| {section} | {name} | {median} | {floor} | {'' if r is None else f'{r:.3f}'} | "
                     f"{interval} | {goal} | {met} | {cpu} |")
    return "\n".join(lines)


def main():
    os.makedirs(OUT, exist_ok=True)
    parts = sys.argv[1:] or ["1", "2", "3", "4", "5", "6", "7"]
    home = make_fixture()
    if "1" in parts:
        end_to_end()
    if "2" in parts:
        before_vm(home)
    if "3" in parts:
        manifests()
    if "4" in parts:
        counts(home)
    if "5" in parts:
        startup_picture(home)
    if "6" in parts:
        command_line_costs(home)
    if "7" in parts:
        real_tool()
    text = (f"Machine: {machine()}\n\nRounds: {VM_ROUNDS} (VM), {ROUNDS} (up to VM creation), "
            f"{JAR_ROUNDS} (JARs), {TOOL_ROUNDS} (Maven), {FIRST_ROUNDS} (Maven first runs), "
            f"{LONG_ROUNDS} (Maven, 2,000 modules)\n\n{table()}\n\n" + "\n".join(f"- {n}" for n in notes) + "\n")
    open(os.path.join(OUT, "results.md"), "w").write(text)
    json.dump({"rows": rows, "notes": notes}, open(os.path.join(OUT, "results.json"), "w"), indent=1)
    print("\n" + text)


if __name__ == "__main__":
    main()
