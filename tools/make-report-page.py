#!/usr/bin/env python3
"""Makes the C++ source that holds the desktop's report page.

The page is web/report/report.html with its style sheet and scripts put
inline; the logs go where @DATA@ stands, at run time, and the texts of the
language in use where @LANG@, @TITLE@ and @NOSCRIPT@ stand
(orchard_44/progress_report.cpp). The Content-Security-
Policy lets in only that one script and that one style sheet, named by their
SHA-256 hashes, and nothing from any network.

  make-report-page.py --html report.html --css report.css --out-cpp out.cpp script.js...

The output is rewritten only when its text changes.
"""
import argparse
import base64
import hashlib
import pathlib
import sys


def csp_hash(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode() + "'"


def cpp_bytes(name, data):
    lines = []
    for i in range(0, len(data), 20):
        lines.append("    " + ", ".join(str(b) for b in data[i:i + 20]) + ",")
    body = "\n".join(lines)
    return (f"constexpr unsigned char {name}[] = {{\n{body}\n}};\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--html", required=True)
    ap.add_argument("--css", required=True)
    ap.add_argument("--out-cpp", required=True)
    ap.add_argument("scripts", nargs="+")
    args = ap.parse_args()

    html = pathlib.Path(args.html).read_text(encoding="utf-8")
    css = pathlib.Path(args.css).read_text(encoding="utf-8")
    script = "\n".join(pathlib.Path(s).read_text(encoding="utf-8") for s in args.scripts)
    for name, text, closing in (("style sheet", css, "</style"), ("script", script, "</script")):
        if closing in text.lower():
            sys.exit(f"make-report-page: the {name} holds {closing}, which would end it early")
    for mark in ("@CSP@", "@STYLE@", "@SCRIPT@", "@DATA@", "@LANG@", "@TITLE@", "@NOSCRIPT@"):
        if html.count(mark) != 1:
            sys.exit(f"make-report-page: {args.html} must hold {mark} exactly once")

    csp = ("default-src 'none'; script-src " + csp_hash(script) + "; style-src " + csp_hash(css) +
           "; base-uri 'none'; form-action 'none'")
    page = html.replace("@CSP@", csp).replace("@STYLE@", css).replace("@SCRIPT@", script)
    head, tail = page.split("@DATA@")

    out = ("// Made by tools/make-report-page.py from web/report/; do not edit.\n"
           "#include <string_view>\n\n"
           "namespace orchard::report_page {\n"
           "namespace {\n" + cpp_bytes("HEAD", head.encode("utf-8")) +
           cpp_bytes("TAIL", tail.encode("utf-8")) + "}  // namespace\n\n"
           "std::string_view head() {\n"
           "  return {reinterpret_cast<const char*>(HEAD), sizeof HEAD};\n}\n\n"
           "std::string_view tail() {\n"
           "  return {reinterpret_cast<const char*>(TAIL), sizeof TAIL};\n}\n\n"
           "}  // namespace orchard::report_page\n")
    target = pathlib.Path(args.out_cpp)
    if not target.exists() or target.read_text(encoding="utf-8") != out:
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(out, encoding="utf-8")


if __name__ == "__main__":
    main()
