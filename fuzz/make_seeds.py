#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The seeds are committed; run this again only to change them. Each seed is small and stands for one kind of
input the parser meets: ordinary files, the odd forms the readers accept, and a few they must refuse.
Archives are built with zipfile where it can, and by hand where the record layout itself is the point
(data descriptors, ZIP64 records, unsupported entries).
"""

import io
import os
import shutil
import struct
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def write(target, name, data):
    if isinstance(data, str):
        data = data.encode("latin-1")
    directory = os.path.join(CORPUS, target)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def words(*items):
    """An argument vector or a list of texts as the targets read it: NUL-separated."""
    return "\0".join(items)


def refusal(text):
    """A jvm.cfg whose last line names a refused flavour, padded with line ends to a multiple of 16 bytes: the
    jvm_cfg target makes the refusal (which ends the process) in a child only for such sizes."""
    return text + "\n" * (-len(text) % 16)


JVM_CFG = {
    "typical.cfg": "# The VMs that can be named on the command line; the first is the default.\n"
                   "-client KNOWN\n-server KNOWN\n-turbo ALIASED_TO -client\n-legacy WARN\n"
                   "-retired ERROR\n-threads ERROR\n-server\n",
    "server_class.cfg": "-auto IF_SERVER_CLASS -server\n-server KNOWN\n-client IGNORE\n-J-client\n",
    "messy.cfg": "-tabs\tKNOWN\textra words\n-nokind\nclient KNOWN\n-odd UNKNOWNKIND\n"
                 "-lonely ALIASED_TO\n-alone IF_SERVER_CLASS   \n-crlf KNOWN\r\n \tKNOWN\n-last KNOWN",
    "alias_cycle.cfg": refusal("-a ALIASED_TO -b\n-b ALIASED_TO -a\n-c ALIASED_TO -missing\n-a\n"),
    "unresolved_alias.cfg": refusal("-a ALIASED_TO -b\n-b ALIASED_TO -a\n-c ALIASED_TO -missing\n-c\n"),
    "refused.cfg": refusal("-client KNOWN\n-old ALIASED_TO -retired\n-retired ERROR\n-old\n"),
    "alias_chain.cfg": "-client KNOWN\n-one ALIASED_TO -J-two\n-two ALIASED_TO -client\n-warned WARN\n-one\n",
    "longest_chain.cfg": "-a ALIASED_TO -b\n-b ALIASED_TO -c\n-c ALIASED_TO -d\n-d KNOWN\n-a\n",
    "altjvm.cfg": "-client KNOWN\n-server KNOWN\n-XXaltjvm=/opt/vm/lib/amd64/custom\n",
}

STACK_SIZES = {
    "1m": "1m", "512k": "512k", "2G": "2G", "1T": "1T", "bytes": "65536", "zero": "0",
    "largest": "9223372036854775807", "too_large": "8388608t", "two_suffixes": "1mb", "no_digits": "k",
}

VERSIONS = {
    "combined_requirement": words("1.4.2", "1.4.2_03", "1.4.2+&1.4* 1.6+"),
    "release_text": words("4.2.0_03-b11", "4.2", "4.2* 4.3.1"),
    "beta": words("1.5.0-beta", "1.5.0_01", "1.5+&1.5*"),
    "numeric_pieces": words("1.10", "1.9", "1.1* 1.9+"),
    "missing_pieces": words("1.2", "1.2.0", "1.2.0"),
    "leading_zeros": words("01.02", "1.2", "1.02*"),
    "mixed_pieces": words("9", "10", "5a"),
    "malformed": words("1..2", "1.2-", "1.2 &1.3"),
}

MANIFESTS = {
    "crlf.mf": "Manifest-Version: 1.0\r\nMain-Class: com.example.Main\r\nORVA-Version: 1.4.2+&1.4* 1.6+\r\n"
               "Created-By: hand\r\n\r\nName: com/example/Main.class\r\nSHA-Digest: abc\r\n",
    "continued.mf": "Manifest-Version: 1.0\nMain-Class: com.exam\n ple.Main\nSplashScreen-Image: images/sp\n"
                    " lash.png\nX-Ignored: a\n  b\n\n",
    "cr_only.mf": "main-class:NoSpace\rORVA-RESTRICT-SEARCH: TRUE\rsplashscreen-image:  two spaces\r\r",
    "no_line_end.mf": "Manifest-Version: 1.0\nORVA-Restrict-Search: false\nMain-Class: Last",
    "repeated.mf": "Main-Class: First\nMain-Class: Second\n more\n",
    "no_colon.mf": "Manifest-Version: 1.0\nthis line has no colon\n\n",
    "leading_continuation.mf": " continued\nMain-Class: A\n",
    "empty_name.mf": ": value\n",
}

MANIFEST = ("Manifest-Version: 1.0\r\nMain-Class: com.example.Main\r\nORVA-Version: 1.4+\r\n"
            "ORVA-Restrict-Search: true\r\nSplashScreen-Image: splash.png\r\n\r\n"
            "Name: com/example/Main.class\r\nSHA-Digest: abc\r\n")


def zip_file(entries, comment=b"", prefix=b""):
    """entries: (name, data, compression) tuples."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        for name, data, compression in entries:
            info = zipfile.ZipInfo(name, date_time=(2004, 9, 30, 12, 0, 0))
            info.compress_type = compression
            archive.writestr(info, data)
        archive.comment = comment
    return prefix + out.getvalue()


def raw_deflate(data):
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush()


def hand_zip(entries, zip64=False):
    """A ZIP written record by record. entries: dicts with name, data, and optionally method, flags,
    descriptor (sizes and CRC-32 after the data instead of in the local header), crc (a wrong one),
    local_extra (an extra field in the local header only)."""
    out = bytearray()
    central = bytearray()
    for entry in entries:
        name = entry["name"].encode()
        data = entry["data"]
        method = entry.get("method", 8)
        stored = raw_deflate(data) if method == 8 else data
        crc = entry.get("crc", zlib.crc32(data))
        flags = entry.get("flags", 0)
        descriptor = entry.get("descriptor", False)
        if descriptor:
            flags |= 8
        offset = len(out)
        local_crc, local_c, local_u = (0, 0, 0) if descriptor else (crc, len(stored), len(data))
        local_extra = entry.get("local_extra", b"")
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0x3121,
                           local_crc, local_c, local_u, len(name), len(local_extra))
        out += name + local_extra + stored
        if descriptor:
            out += struct.pack("<IIII", 0x08074B50, crc, len(stored), len(data))
        if zip64:
            extra = struct.pack("<HHQQQ", 1, 24, len(data), len(stored), offset)
            sizes = (0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
        else:
            extra = b""
            sizes = (len(stored), len(data), offset)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45 if zip64 else 20, 45 if zip64 else 20,
                               flags, method, 0, 0x3121, crc, sizes[0], sizes[1], len(name), len(extra),
                               0, 0, 0, 0, sizes[2])
        central += name + extra
    directory_at = len(out)
    out += central
    count = len(entries)
    if zip64:
        record_at = len(out)
        out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count,
                           len(central), directory_at)
        out += struct.pack("<IIQI", 0x07064B50, 0, record_at, 1)
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    else:
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), directory_at, 0)
    return bytes(out)


# A main section that outgrows the manifest reader's first buffer. (The 1 MiB bound itself is left to the
# unit tests: every run of an input that inflates a megabyte would slow the fuzzing tenfold.)
LONG_MANIFEST = "".join("X-Attribute-%03d: value %d of a long main section\r\n" % (i, i) for i in range(400)) + \
    "Main-Class: com.example.Last\r\n\r\n"

CLASS_BYTES = bytes.fromhex("cafebabe00000031") + b"\0" * 24
STORED, DEFLATED = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED

ARCHIVES = {
    "plain.jar": zip_file([("META-INF/MANIFEST.MF", MANIFEST, DEFLATED),
                           ("com/example/Main.class", CLASS_BYTES, STORED)]),
    "stored_manifest.jar": zip_file([("META-INF/", b"", STORED),
                                     ("META-INF/MANIFEST.MF", MANIFESTS["continued.mf"], STORED),
                                     ("splash.png", b"\x89PNG\r\n\x1a\n" + b"\0" * 16, STORED)]),
    "no_manifest.zip": zip_file([("readme.txt", "plain text\n" * 4, DEFLATED)]),
    "prefixed.jar": zip_file([("META-INF/MANIFEST.MF", MANIFEST, DEFLATED)],
                             prefix=b'#!/bin/sh\nexec java -jar "$0" "$@"\n'),
    "comment.jar": zip_file([("META-INF/MANIFEST.MF", MANIFESTS["cr_only.mf"], DEFLATED)],
                            comment=b"an archive comment"),
    "empty_entries.jar": zip_file([("META-INF/MANIFEST.MF", b"", STORED), ("empty.txt", b"", DEFLATED)]),
    "descriptor.jar": hand_zip([{"name": "META-INF/MANIFEST.MF", "data": MANIFEST.encode(), "descriptor": True},
                                {"name": "data.bin", "data": bytes(range(64)) * 4, "descriptor": True}]),
    "zip64.jar": hand_zip([{"name": "META-INF/MANIFEST.MF", "data": MANIFEST.encode()},
                           {"name": "a.txt", "data": b"zip64 records\n", "method": 0}], zip64=True),
    # An extended-timestamp field in the local header: the data starts after it.
    "local_extra.jar": hand_zip([{"name": "META-INF/MANIFEST.MF", "data": b"Main-Class: Extra\n\n",
                                  "local_extra": struct.pack("<HHBI", 0x5455, 5, 1, 1096545600)},
                                 {"name": "b.txt", "data": b"stored after an extra field", "method": 0,
                                  "local_extra": b"\xca\xfe\x00\x00"}]),
    "unsupported.jar": hand_zip([{"name": "secret.txt", "data": b"encrypted", "method": 0, "flags": 1},
                                 {"name": "bzip2.bin", "data": b"BZh9", "method": 12},
                                 {"name": "META-INF/MANIFEST.MF", "data": b"Main-Class: A\n"}]),
    "duplicate_manifest.jar": hand_zip([{"name": "META-INF/MANIFEST.MF", "data": b"Main-Class: First\n\n"},
                                        {"name": "META-INF/MANIFEST.MF", "data": b"Main-Class: Second\n\n"}]),
    "long_manifest.jar": zip_file([("META-INF/MANIFEST.MF", LONG_MANIFEST, DEFLATED)]),
    "bad_crc.jar": hand_zip([{"name": "META-INF/MANIFEST.MF", "data": b"Main-Class: A\n\nName: x\n",
                              "crc": 0x12345678}]),
}


def tool(*items):
    """A command line of the tool wrapper: the command_line target takes an even first byte for it."""
    return "t" + words(*items)


def general(*items):
    """A command line of the general launcher: an odd first byte."""
    return "g" + words(*items)


COMMAND_LINES = {
    "vm_options": tool("-J-Xmx1g", "-J-verbose:gc", "in.jar", "out.pack.gz"),
    "version": tool("-J-version"),
    "help": tool("-J-help"),
    "non_standard_help": tool("-J-X"),
    "full_version": tool("-J-fullversion"),
    "class_path": tool("-J-client", "-J-cp", "-J/tmp/classes", "in.jar", "two words"),
    "jar": tool("-J-jar", "-J-Xss512k", "-J-showversion", "app.jar", "arg"),
    "alternate_vm": tool("-server", "-J-XXaltjvm=/opt/vm/lib", "a.jar"),
    "old_spellings": tool("-J-prof:x.prof", "-J-ss1m", "-J-oss2m", "-J-verbosegc", "-J-noverify",
                          "-J-checksource", "-J-XXsuppressExitMessage", "x"),
    "passed_over": tool("-turbo", "-J-d64", "-J-splash:s.png", "-J-version:1.4+", "-J-orva-restrict-search",
                        "file"),
    "flavours": tool("-J-threads", "-legacy", "-quiet", "-auto", "in.jar"),
    "bare_j": tool("-J", "x"),
    "wildcards": tool("-J-cp", "-Jlib/*:*:x*:lib/*.jar::missing/*", "-J-classpath", "-Jtop.jar:lib/*", "in.jar"),
    "general_class": general("-client", "-cp", "lib/*:*", "-Xss1m", "-XXclassDataArchive", "app.Main", "-server",
                             "two words"),
    "general_jar": general("-J-Xmx1g", "-J", "-XXaltjvm=/opt/vm", "-showversion", "-jar", "app.jar", "-cp"),
    "general_missing_class_path": general("-verbosegc", "-XXnoClassDataArchive", "-classpath"),
    "general_options_only": general("-ms64m", "-Xss2g", "-Djava.class.path=given", "-prof"),
    "general_passed_over": general("-d32", "-no-orva-restrict-search", "-orva-no-restrict-search", "-splash:s.png",
                                   "-version:1.4+", "-checksource", "-cs", "-noasyncgc", "-debug", "Main"),
}

ARG_FILES = {
    "options_and_class": "# the application\n-Xmx1g -Dnote=\"two words\"\n-cp lib/*:classes\napp.Main first @later\n",
    "quotes": "-Da='single \"x\"' \"-Db=back\\\\slash \\\"q\\\"\" a\"b c\"d '' \"\"\n",
    "line_ends": "-Da=1\r\n  # indented comment\r-Db=#1 -D#=2\n\"multi\nline\"\r\n",
    "at_signs": "@file -cp @value @@escaped Main @after\n",
    "jar": "-jar app.jar -classpath\n",
    "open_quote": "-Da=1\n\"never closed\n",
    "nul_byte": "-Da=1\n-D\0b=2\n",
    "todays_words": "-p @mods --add-opens=a=b @x -m @app @y\n--disable-@files @z --module=app\n",
}


TOOL_DEFINITIONS = {
    "maven": "# lib/mvn.tool\n"
             "JAVA_ARGS -J-Dclassworlds.conf=/usr/share/maven/bin/m2.conf -J-Dmaven.home=/usr/share/maven "
             "-J-Dmaven.multiModuleProjectDirectory=. org.codehaus.plexus.classworlds.launcher.Launcher\n"
             "CLASSPATH /lib/maven/plexus-classworlds.jar\n"
             "LINKS lib/maven/plexus-classworlds.jar=/usr/share/maven/boot/plexus-classworlds-2.x.jar\n",
    "every_key": "RELEASE 4.3.1_02-b05\r\nCLASS_DATA_ARCHIVE\r\nJAVA_ARGS -J-Xmx1g\r\n  # comment\r\n"
                 "JAVA_ARGS \"-J-Dsite=a b\" 'app.Main' first\r\nCLASSPATH /lib/* /classes\r\n",
    "quotes": "JAVA_ARGS a\"b c\"d \"\" \"x\\\"y\"\nCLASSPATH \"/my jars/a.jar\"\n",
    "unknown_key": "JAVA_ARGS app.Main\nCLASS_PATH /a.jar\n",
    "leaves": "JAVA_ARGS app.Main\nCLASSPATH /lib/../../etc\n",
    "open_quote": "JAVA_ARGS \"app.Main\nCLASSPATH /a.jar\"\n",
    "bad_link": "JAVA_ARGS app.Main\nCLASSPATH /a.jar\nLINKS lib/..=/x\n",
}


def main():
    shutil.rmtree(CORPUS, ignore_errors=True)
    for name, text in JVM_CFG.items():
        write("jvm_cfg", name, text)
    for name, text in STACK_SIZES.items():
        write("stack_size", name, text)
    for name, text in VERSIONS.items():
        write("version", name, text)
    for name, text in MANIFESTS.items():
        write("manifest_text", name, text)
    for name, data in ARCHIVES.items():
        write("zip_manifest", name, data)
        write("jar_unpack", name, data)
    for name, text in COMMAND_LINES.items():
        write("command_line", name, text)
    for name, text in ARG_FILES.items():
        write("arg_file", name, text)
    for name, text in TOOL_DEFINITIONS.items():
        write("tool_definition", name, text)


if __name__ == "__main__":
    main()
