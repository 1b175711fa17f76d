#!/usr/bin/env python3
"""Writes src/platform/singlebytetables.h from the WHATWG Encoding Standard's single-byte indexes.

    python3 tools/make-singlebyte-tables.py [INDEX_FOLDER [OUTPUT]]

INDEX_FOLDER holds the standard's index-NAME.txt files (default: ../shared/encodings beside the
repository). OUTPUT is the header to write, by default the committed one; the tests write it
elsewhere and compare. The header is committed, so a build never needs the folder; run this
again only when the indexes change. Windows-1252 is left out: it reads by the table in
ansitext.cpp, which all other 8-bit file text reads by too.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "src" / "platform" / "singlebytetables.h"

# The index files of the encodings that get a table, by the standard's index names.
INDEXES = [
    "ibm866",
    "iso-8859-2", "iso-8859-3", "iso-8859-4", "iso-8859-5", "iso-8859-6", "iso-8859-7",
    "iso-8859-8", "iso-8859-10", "iso-8859-13", "iso-8859-14", "iso-8859-15", "iso-8859-16",
    "koi8-r", "koi8-u", "macintosh", "windows-874",
    "windows-1250", "windows-1251", "windows-1253", "windows-1254", "windows-1255",
    "windows-1256", "windows-1257", "windows-1258",
    "x-mac-cyrillic",
]


def identifier(name):
    # "iso-8859-2" -> kIso8859_2, "x-mac-cyrillic" -> kXMacCyrillic
    out = "k"
    parts = name.split("-")
    for i, part in enumerate(parts):
        if i and part[0].isdigit() and parts[i - 1][-1].isdigit():
            out += "_"
        out += part[0].upper() + part[1:]
    return out


def read_index(path):
    table = [0] * 128
    date = None
    for line in path.read_text(encoding="utf-8").split("\n"):
        if line.startswith("#"):
            m = re.match(r"#\s*Date:\s*(\S+)", line)
            if m:
                date = m.group(1)
            continue
        if not line.strip():
            continue
        fields = line.split("\t")
        pointer = int(fields[0])
        code = int(fields[1], 16)
        if not 0 <= pointer < 128 or not 0 < code <= 0xFFFF or table[pointer]:
            sys.exit(f"{path}: unexpected line: {line!r}")
        table[pointer] = code
    return table, date


def main():
    folder = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT.parent / "shared" / "encodings"
    target = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else OUT
    tables = []
    dates = set()
    for name in INDEXES:
        table, date = read_index(folder / f"index-{name}.txt")
        tables.append((name, table))
        dates.add(date)
    out = [
        "// Bytes 0x80-0xFF of the single-byte encodings of the WHATWG Encoding Standard",
        "// (https://encoding.spec.whatwg.org/), from its indexes dated " + ", ".join(sorted(dates)) + ".",
        "// Copyright WHATWG (Apple, Google, Mozilla, Microsoft), licensed under Creative Commons",
        "// Attribution 4.0; portions incorporated into source code are licensed under the BSD 3-Clause",
        "// License.",
        "// Made by tools/make-singlebyte-tables.py; run it again rather than editing this file.",
        "#pragma once",
        "",
        "// Entry B is byte 0x80 + B; 0 where the encoding defines no character for the byte.",
        "namespace singlebyte {",
    ]
    for name, table in tables:
        out.append("")
        out.append(f"// index-{name}.txt")
        out.append(f"inline constexpr char16_t {identifier(name)}[128] = {{")
        for row in range(0, 128, 8):
            cells = ", ".join(f"0x{c:04X}" for c in table[row:row + 8])
            out.append(f"    /* 0x{0x80 + row:02X} */ {cells},")
        out.append("};")
    out.append("")
    out.append("}  // namespace singlebyte")
    target.write_text("\n".join(out) + "\n", encoding="utf-8")
    print(f"wrote {target} ({len(tables)} tables)")


if __name__ == "__main__":
    main()
