#!/usr/bin/env python3
"""Writes unicode_tables.inc beside this script: the Unicode properties that the bidi and joiner
rules of international domain names need and libidn2 does not expose.

The tables must come from the Unicode version of the host parser's other data: Debian 12's
libidn2 2.3.3 maps with its UTS #46 table of Unicode 14.0.0 and normalizes and reads joining
types through libunistring 1.0, also Unicode 14.0.0. Python's unicodedata module supplies the
properties, so the script refuses to run on a Python of another Unicode version (Python 3.11,
Debian 12's, has 14.0.0); change UNICODE_VERSION only together with libidn2."""
import pathlib
import sys
import unicodedata

UNICODE_VERSION = "14.0.0"

# Groups of bidi classes, as the bidi rule (RFC 5893) tells them apart.
GROUPS = {
    "L": 1,
    "R": 2, "AL": 2,
    "AN": 3,
    "EN": 4,
    "ES": 5, "CS": 5, "ET": 5, "ON": 5, "BN": 5,
    "NSM": 6,
}  # everything else (spaces, separators, embedding controls, unassigned): 0


def bidi_ranges():
    entries = []
    previous = None
    for cp in range(0x110000):
        group = GROUPS.get(unicodedata.bidirectional(chr(cp)), 0)
        if group != previous:
            entries.append((cp << 3) | group)
            previous = group
    return entries


def viramas():
    return [cp for cp in range(0x110000) if unicodedata.combining(chr(cp)) == 9]


def array(name, ctype, values, per_line):
    lines = [f"inline constexpr {ctype} {name}[] = {{"]
    for i in range(0, len(values), per_line):
        lines.append("    " + " ".join(f"0x{v:X}," for v in values[i:i + per_line]))
    lines.append("};")
    return "\n".join(lines)


def main():
    if unicodedata.unidata_version != UNICODE_VERSION:
        sys.exit(f"this Python has Unicode {unicodedata.unidata_version}; the tables need {UNICODE_VERSION}")
    out = pathlib.Path(__file__).with_name("unicode_tables.inc")
    text = "\n".join([
        f"// Written by make_unicode_tables.py from Unicode {unicodedata.unidata_version}; do not edit.",
        "// kBidiGroups: (first code point << 3) | group, each entry holding up to the next one;",
        "// groups 0 other, 1 L, 2 R and AL, 3 AN, 4 EN, 5 ES CS ET ON BN, 6 NSM.",
        array("kBidiGroups", "std::uint32_t", bidi_ranges(), 10),
        "// Code points of canonical combining class Virama.",
        array("kViramas", "char32_t", viramas(), 10),
        "",
    ])
    out.write_text(text)


if __name__ == "__main__":
    main()
