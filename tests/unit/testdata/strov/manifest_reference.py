"""Reads the main section of each JAR's manifest independently of the library, for the corpus test.

For each path given, prints one line: the path, then tab-separated fields:
  status          ok, or error when the file is no readable ZIP archive or its manifest is malformed
  Main-Class, Manifest-Version, SplashScreen-Image
                  each as hex of its bytes, "-" when absent
  manifest        the whole META-INF/MANIFEST.MF entry as hex, "-" when there is none

The rules: the first entry named exactly META-INF/MANIFEST.MF; lines end with CR LF, LF or CR; the main
section ends at the first empty line; "Name: value" with one optional space after the colon; a line
starting with a space continues the previous value without that space; names compared ignoring ASCII case;
the last of repeated attributes counts; a line without a colon or with an empty name is malformed.
"""
import re
import sys
import zipfile
import zlib

WANTED = ["main-class", "manifest-version", "splashscreen-image"]


def ascii_lower(name):
    return bytes(c + 32 if 65 <= c <= 90 else c for c in name)


def main_section(text):
    values = {}
    current = None
    started = False
    for line in re.split(rb"\r\n|\r|\n", text):
        if line == b"":
            break
        if line.startswith(b" "):
            if not started:
                raise ValueError("continuation without an attribute")
            if current is not None:
                values[current] += line[1:]
            continue
        name, colon, value = line.partition(b":")
        if not colon or not name:
            raise ValueError("not an attribute: %r" % line)
        if value.startswith(b" "):
            value = value[1:]
        started = True
        key = ascii_lower(name).decode("latin-1")
        current = key if key in WANTED else None
        if current is not None:
            values[current] = value
    return values


def describe(path):
    try:
        with zipfile.ZipFile(path) as archive:
            infos = [i for i in archive.infolist() if i.orig_filename == "META-INF/MANIFEST.MF"]
            if not infos:
                return ["ok", "-", "-", "-", "-"]
            manifest = archive.read(infos[0])
    except (zipfile.BadZipFile, OSError, NotImplementedError, RuntimeError, EOFError, zlib.error):
        return ["error", "-", "-", "-", "-"]
    try:
        values = main_section(manifest)
    except ValueError:
        return ["error", "-", "-", "-", manifest.hex()]
    fields = [values[name].hex() if name in values else "-" for name in WANTED]
    return ["ok"] + fields + [manifest.hex()]


if __name__ == "__main__":
    for path in sys.argv[1:]:
        print("\t".join([path] + describe(path)))
