#!/usr/bin/env python3
"""Builds the fallback font that is compiled into the program.

Collects every character with a code point >= U+0080 that occurs in the given
UTF-8 source files, adds printable ASCII (U+0020..U+007E), subsets the source
font to exactly those characters and writes the result as a C++ byte array
(lumen::builtin_font_data(), declared in lumen/media/builtin_font.h).

The subset is renamed in its 'name' table, because the Nanum fonts are under
the SIL Open Font License with Reserved Font Names, which a modified version
(and a subset is one) must not use as its primary name.

Outputs are only rewritten when their content changes, so that a build does
not recompile the generated file needlessly.

Needs fontTools (Debian: python3-fonttools).
"""

import argparse
import hashlib
import io
import os
import re
import sys
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from debian_python import import_debian_modules  # noqa: E402

subset, ttLib = import_debian_modules("make-builtin-font", "python3-fonttools",
                                      "fontTools.subset", "fontTools.ttLib")
TTFont, newTable = ttLib.TTFont, ttLib.newTable

PROG = "make-builtin-font"
DEFAULT_FONT = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf"
DEFAULT_FAMILY = "Lumen Fallback Gothic"
BYTES_PER_LINE = 20

# Name IDs that carry the font's name as presented to users.
PRIMARY_NAME_IDS = (1, 3, 4, 6, 16, 17, 18, 21, 22)


class Failure(Exception):
    pass


def fmt_cp(cp):
    name = unicodedata.name(chr(cp), "")
    return f"U+{cp:04X} {chr(cp)!r}" + (f" {name}" if name else "")


def is_not_text(cp):
    """Characters that may sit in a source file but are never drawn."""
    if cp == 0xFEFF:                      # byte order mark
        return True
    if 0xFE00 <= cp <= 0xFE0F or 0xE0100 <= cp <= 0xE01EF:   # variation selectors
        return True
    return unicodedata.category(chr(cp)) in ("Cc", "Cf", "Cs", "Zl", "Zp")


def collect_characters(paths):
    """Maps each code point >= U+0080 found in the files to the first file it was seen in."""
    found = {}
    for path in paths:
        try:
            with open(path, "rb") as f:
                raw = f.read()
        except OSError as e:
            raise Failure(f"cannot read source file {path}: {e.strerror}")
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError as e:
            line = raw.count(b"\n", 0, e.start) + 1
            raise Failure(f"{path}:{line}: not valid UTF-8 (byte offset {e.start})")
        for ch in set(text):
            cp = ord(ch)
            if cp >= 0x80 and cp not in found:
                found[cp] = path
    return found


def wanted_code_points(found, cmap):
    """Returns the code points to keep; fails if a text character has no glyph."""
    missing = sorted(cp for cp in found if cp not in cmap and not is_not_text(cp))
    if missing:
        lines = [f"  {fmt_cp(cp)}   (first seen in {found[cp]})" for cp in missing]
        raise Failure("the font has no glyph for these characters of the sources:\n"
                      + "\n".join(lines))
    ascii_missing = [cp for cp in range(0x20, 0x7F) if cp not in cmap]
    if ascii_missing:
        raise Failure("the font lacks printable ASCII characters: "
                      + ", ".join(f"U+{cp:04X}" for cp in ascii_missing))
    # Non-text characters the font happens to map (e.g. a zero-width space)
    # are kept; the ones it does not map are simply left out.
    return sorted(set(range(0x20, 0x7F)) | {cp for cp in found if cp in cmap})


def parse_license(path):
    """Returns the licence text; a Debian machine-readable copyright file is
    reduced to its copyright lines and the font's licence body."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if not text.startswith("Format:"):
        return text.strip() + "\n"
    paragraphs = re.split(r"\n\s*\n", text)
    copyright_lines = []
    body = None
    for para in paragraphs:
        fields = {}
        key = None
        for line in para.splitlines():
            if line[:1] in (" ", "\t") and key:
                fields[key].append(line[1:])
            elif ":" in line:
                key, _, value = line.partition(":")
                key = key.strip().lower()
                fields[key] = [value.strip()]
        if fields.get("files", [""])[0].strip() == "*" and "copyright" in fields:
            copyright_lines = [l.strip() for l in fields["copyright"] if l.strip()]
        if "license" in fields and len(fields["license"]) > 1 and body is None \
                and not fields.get("files", ["*"])[0].startswith("debian"):
            body = "\n".join("" if l.strip() == "." else l for l in fields["license"][1:])
    if body is None:
        raise Failure(f"no licence text found in {path}")
    head = "".join(f"Copyright: {l}\n" for l in copyright_lines)
    return (head + "\n" if head else "") + body.strip() + "\n"


def reserved_font_names(license_text):
    m = re.search(r"with Reserved Font Names?\s+(.*?)(?:\.\s|\n\s*\n|$)", license_text, re.S | re.I)
    if not m:
        return []
    names = [n.strip() for n in re.sub(r"\s+", " ", m.group(1)).split(",")]
    return [n for n in names if n]


def rename(font, family, source_label):
    """Gives the subset its own name and keeps the attribution records."""
    name = font["name"]
    old = {n.nameID: n.toUnicode() for n in name.names
           if n.platformID == 3 and n.langID == 0x409}
    style = old.get(17) or old.get(2) or "Regular"
    ps_family = re.sub(r"[^A-Za-z0-9]", "", family)
    ps_name = f"{ps_family}-{re.sub(r'[^A-Za-z0-9]', '', style)}"
    version = old.get(5, "Version 1.000")

    records = {
        1: family,
        2: style,
        3: f"{version.split(';')[0]};{ps_name};subset",
        4: f"{family} {style}" if style != "Regular" else family,
        5: f"{version.split(';')[0]}; subset",
        6: ps_name,
        10: (f"Subset of {source_label}, renamed because the original's name is "
             "a Reserved Font Name under the SIL Open Font License 1.1."),
        13: "This Font Software is licensed under the SIL Open Font License, Version 1.1.",
        14: "https://openfontlicense.org",
    }
    for keep in (0, 7, 8, 9, 11, 12):     # copyright, trademark, maker, designer, URLs
        if keep in old:
            records[keep] = old[keep]

    new = newTable("name")
    new.names = []
    for name_id in sorted(records):
        new.setName(records[name_id], name_id, 3, 1, 0x409)
    font["name"] = new

    if "CFF " in font:    # not expected for a glyf font, but keep it consistent
        font["CFF "].cff.fontNames = [ps_name]


def check_names(font, rfns):
    bad = []
    for n in font["name"].names:
        if n.nameID in PRIMARY_NAME_IDS:
            value = n.toUnicode().replace(" ", "").lower()
            for rfn in rfns:
                if rfn.replace(" ", "").lower() in value:
                    bad.append(f"name ID {n.nameID} {n.toUnicode()!r} contains {rfn!r}")
    if bad:
        raise Failure("the subset still uses a Reserved Font Name:\n  " + "\n  ".join(bad))


def make_subset(font_path, code_points, family, source_label, keep_hinting):
    options = subset.Options()
    options.layout_features = ["kern"]
    options.hinting = keep_hinting
    options.name_IDs = ["*"]
    options.name_languages = [0x409]
    options.name_legacy = False
    options.glyph_names = False
    options.notdef_glyph = True
    options.notdef_outline = True      # missing characters show as a box
    options.recommended_glyphs = True
    options.prune_unicode_ranges = True
    options.recalc_timestamp = False
    options.drop_tables += ["TSI0", "TSI1", "TSI2", "TSI3", "TSI5", "FFTM", "DSIG"]
    if not keep_hinting:
        options.drop_tables += ["gasp"]

    font = subset.load_font(font_path, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=code_points)
    subsetter.subset(font)

    if not keep_hinting:
        # Without instructions there is nothing to grid-fit; ask for plain
        # smoothing at every size.
        gasp = newTable("gasp")
        gasp.version = 1
        gasp.gaspRange = {0xFFFF: 0x000A}
        font["gasp"] = gasp

    rename(font, family, source_label)
    font.recalcTimestamp = False       # keep the output reproducible
    buf = io.BytesIO()
    font.save(buf, reorderTables=True)
    return buf.getvalue()


def cpp_source(data, note):
    out = ["// generated; do not edit",
           f"// {note}",
           '#include "builtin_font.h"',
           "",
           "namespace lumen {",
           "",
           "std::span<const unsigned char> builtin_font_data() {",
           "  static const unsigned char data[] = {"]
    for i in range(0, len(data), BYTES_PER_LINE):
        out.append("    " + ",".join(str(b) for b in data[i:i + BYTES_PER_LINE]) + ",")
    out += ["  };",
            "  return data;",
            "}",
            "",
            "}  // namespace lumen",
            ""]
    return "\n".join(out).encode("ascii")


def write_if_changed(path, content):
    try:
        with open(path, "rb") as f:
            if f.read() == content:
                return False
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = f"{path}.tmp{os.getpid()}"
    with open(tmp, "wb") as f:
        f.write(content)
    os.replace(tmp, path)
    return True


def main(argv):
    ap = argparse.ArgumentParser(prog=PROG, description=__doc__.split("\n\n")[0])
    ap.add_argument("--font", default=DEFAULT_FONT, help=f"source font (default {DEFAULT_FONT})")
    ap.add_argument("--out-cpp", required=True, help="C++ file to write")
    ap.add_argument("--out-ttf", help="also write the subset as a .ttf, for inspection")
    ap.add_argument("--license", help="licence of the source font: a plain text file or a "
                    "Debian copyright file (needed for --out-license and the name check)")
    ap.add_argument("--out-license", help="licence text file to write (needs --license)")
    ap.add_argument("--family", default=DEFAULT_FAMILY,
                    help=f"family name of the subset (default {DEFAULT_FAMILY!r})")
    ap.add_argument("--keep-hinting", action="store_true",
                    help="keep TrueType instructions (larger; off by default)")
    ap.add_argument("sources", nargs="*", help="UTF-8 source files whose characters are needed")
    args = ap.parse_args(argv)
    if args.out_license and not args.license:
        ap.error("--out-license needs --license")

    try:
        try:
            source_font = TTFont(args.font, lazy=True)
            cmap = source_font.getBestCmap() or {}
            source_label = source_font["name"].getDebugName(4) or os.path.basename(args.font)
        except Exception as e:   # fontTools raises various types on bad input
            raise Failure(f"cannot read font {args.font}: {e}")

        found = collect_characters(args.sources)
        code_points = wanted_code_points(found, cmap)

        license_text = parse_license(args.license) if args.license else None
        rfns = reserved_font_names(license_text) if license_text else []
        for rfn in rfns:
            if rfn.replace(" ", "").lower() in args.family.replace(" ", "").lower():
                raise Failure(f"family name {args.family!r} uses the Reserved Font Name {rfn!r}")

        data = make_subset(args.font, code_points, args.family, source_label, args.keep_hinting)
        check_names(TTFont(io.BytesIO(data)), rfns)

        digest = hashlib.sha256(data).hexdigest()[:16]
        extra = len(code_points) - 95
        note = (f"{len(data)} bytes: {args.family}, a subset of {source_label} with printable "
                f"ASCII and {extra} other characters (sha256 {digest})")
        write_if_changed(args.out_cpp, cpp_source(data, note))
        if args.out_ttf:
            write_if_changed(args.out_ttf, data)
        if args.out_license:
            header = (f"The program embeds a subset of the font {source_label}, renamed\n"
                      f"\"{args.family}\" as the licence below requires of modified versions.\n"
                      f"Source file: {os.path.basename(args.font)}\n"
                      + (f"Reserved Font Names: {', '.join(rfns)}\n" if rfns else "")
                      + "\n" + "-" * 72 + "\n\n")
            write_if_changed(args.out_license, (header + license_text).encode("utf-8"))
    except Failure as e:
        print(f"{PROG}: error: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
