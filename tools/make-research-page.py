#!/usr/bin/env python3
"""Renders the research note (a Markdown file) as a page of the browser build.

A static host may serve a .md file as a download, or as text in the wrong
character set; an HTML page with its charset declared reads the same
everywhere. The page is large, calm text in the page's palette, with a way
back to the game at its top and bottom, and uses its own subset of the page
font (fonts/research-font.ttf, made beside it by make-builtin-font.py).

With --plain the source is plain text (the third-party notices): its lines
are kept as they are, on the same page, its first line the title. Its words
(the way back, a table's name) are the game's, from its facts (--facts).

Needs Python-Markdown (Debian: python3-markdown).
"""

import argparse
import html
import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from debian_python import import_debian_modules  # noqa: E402

(markdown,) = import_debian_modules("make-research-page", "python3-markdown", "markdown")

PAGE = """<!doctype html>
<html lang="{lang}">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light">
<title>{title}</title>
<link rel="icon" href="data:,">
<style>
@font-face {{
  font-family: "Lumen Research Gothic";
  src: url("fonts/research-font.ttf") format("truetype");
  font-display: swap;
}}
html {{
  background: #f7fafc;
  color: #2e363e;
  font-family: "Lumen Research Gothic", "NanumGothic", "Nanum Gothic", "Noto Sans CJK KR",
               "Noto Sans KR", "Malgun Gothic", "Apple SD Gothic Neo", sans-serif;
  font-size: 26px;
  line-height: 1.7;
  /* Korean breaks between words only; a word longer than a whole line (an
     address, a DOI) may still break where nothing else fits. */
  word-break: keep-all;
  overflow-wrap: anywhere;
  -webkit-text-size-adjust: 100%;
  text-size-adjust: 100%;
}}
body {{ margin: 0; }}
.research {{
  max-width: 44em;
  margin: 0 auto;
  padding: 24px 28px 48px;
}}
h1 {{ font-size: 40px; line-height: 1.35; margin: 24px 0 16px; }}
h2 {{ font-size: 32px; line-height: 1.4; margin: 48px 0 12px; padding-top: 16px;
      border-top: 3px solid #e0eef6; }}
h3 {{ font-size: 28px; line-height: 1.4; margin: 32px 0 8px; }}
p, li {{ margin: 10px 0; }}
a {{ color: #2f6883; text-decoration: underline; text-underline-offset: 0.15em; }}
a:focus-visible {{ outline: 4px solid #2f6883; outline-offset: 4px; }}
.back {{
  display: inline-block;
  min-height: 64px;
  padding: 12px 28px;
  border-radius: 12px;
  background: #2f6883;
  color: #ffffff;
  font-weight: 800;
  text-decoration: none;
}}
.back:hover {{ background: #36708d; }}
blockquote {{ margin: 12px 0; padding: 8px 24px; background: #ffffff;
              border-left: 6px solid #94b2c6; }}
/* A table wider than a phone scrolls across in its frame, its words whole. */
.table-frame {{ overflow-x: auto; margin: 16px 0; }}
.table-frame:focus-visible {{ outline: 4px solid #2f6883; outline-offset: 4px; }}
table {{ border-collapse: collapse; width: 100%; background: #ffffff; }}
th, td {{ border: 2px solid #94b2c6; padding: 8px 12px; text-align: left; vertical-align: top;
          overflow-wrap: break-word; }}
th {{ background: #e0eef6; }}
/* Plain text keeps its own lines; a long one wraps, between words. */
.plain {{ white-space: pre-wrap; font-family: inherit; font-size: 20px; line-height: 1.6; margin: 16px 0; }}
code {{ font-family: inherit; background: #e0eef6; padding: 0 6px; border-radius: 6px; }}
/* A word the browser would break at its brackets, slashes or hyphens, or
   between its Hangul and Latin letters, kept on one line unless it is wider
   than a whole line. */
.w {{ display: inline-block; max-width: 100%; text-decoration: inherit; }}
/* Upright phones: narrower margins; a table's columns keep room for a few
   words each, the table scrolling across when they are more than fit. */
@media (max-width: 520px) {{
  .research {{ padding: 16px 16px 40px; }}
  th, td {{ padding: 8px; min-width: 4.5em; }}
}}
</style>
</head>
<body>
<main class="research">
<p><a class="back" href="./">{back}</a></p>
{body}
<p><a class="back" href="./">{back}</a></p>
</main>
</body>
</html>
"""


INLINE_TAGS = {"a", "b", "code", "em", "i", "span", "strong", "sub", "sup", "wbr"}
TAG = re.compile(r"(<[^>]+>)")
TAG_NAME = re.compile(r"</?([A-Za-z0-9]+)")
# A word that the browser sets whole by itself under word-break: keep-all:
# Hangul syllables, or Latin letters and digits, with at most sentence
# punctuation or quotes around them.
PLAIN_WORD = re.compile(r"[\"'“‘(]?(?:[\uac00-\ud7a3]+|[A-Za-z0-9]+)[.,;:!?\"'”’)]*")


def whole_words(body):
    """Wraps each word (a run of text without spaces, across inline tags) that
    the browser could break inside in <span class="w">, closing and reopening
    the inline elements it crosses so that the HTML stays well nested."""
    out = []
    stack = []  # open inline tags: (name, opening tag text)
    run = []    # the current word: text and tags

    def close_all():
        return "".join(f"</{name}>" for name, _ in reversed(stack))

    def open_all():
        return "".join(raw for _, raw in stack)

    def flush():
        if not run:
            return
        words = "".join(html.unescape(x) for x in run if not x.startswith("<"))
        if len(words) < 2 or PLAIN_WORD.fullmatch(words):
            for x in run:
                tag(x, out)
        else:
            out.append(close_all() + '<span class="w">' + open_all())
            for x in run:
                tag(x, out)
            out.append(close_all() + "</span>" + open_all())
        run.clear()

    def tag(x, into):
        if x.startswith("<"):
            match = TAG_NAME.match(x)
            name = match.group(1).lower() if match else ""
            if name in INLINE_TAGS:
                if name == "wbr":
                    pass
                elif x.startswith("</"):
                    if stack and stack[-1][0] == name:
                        stack.pop()
                elif not x.endswith("/>"):
                    stack.append((name, x))
        into.append(x)

    for piece in TAG.split(body):
        if piece.startswith("<"):
            match = TAG_NAME.match(piece)
            if match and match.group(1).lower() in INLINE_TAGS:
                run.append(piece)
            else:
                flush()
                out.append(piece)
            continue
        for part in re.split(r"(\s+)", piece):
            if not part:
                continue
            if part.isspace():
                flush()
                out.append(part)
            else:
                run.append(part)
    flush()
    return "".join(out)


def render(text, table_name):
    """Returns (title, body HTML) of the Markdown text; the title is its first heading."""
    match = re.search(r"^# (.+)$", text, re.MULTILINE)
    if not match:
        raise ValueError("the note has no top-level heading (a line beginning with '# ')")
    body = markdown.markdown(text, extensions=["tables"], output_format="html")
    # A column's name may break after its underscores, as a word at a hyphen.
    body = re.sub(r"<code>([^<]*)</code>", lambda m: "<code>" + m.group(1).replace("_", "_<wbr>") + "</code>", body)
    count = iter(range(1, body.count("<table>") + 1))
    body = re.sub(r"<table>", lambda m: f'<div class="table-frame" tabindex="0" role="region" aria-label="{html.escape(table_name.replace("{n}", str(next(count))))}"><table>', body)
    body = body.replace("</table>", "</table></div>")
    return match.group(1).strip(), whole_words(body)


def render_plain(text):
    """Returns (title, body HTML) of a plain text; the title is its first line."""
    text = text.lstrip("\ufeff").replace("\r\n", "\n")
    title = text.split("\n", 1)[0].strip()
    if not title:
        raise ValueError("the text's first line, its title, is empty")
    return title, '<pre class="plain">' + whole_words(html.escape(text.rstrip("\n"), quote=False)) + "</pre>"


def main(argv):
    ap = argparse.ArgumentParser(prog="make-research-page", description=__doc__.split("\n\n")[0])
    ap.add_argument("--plain", action="store_true", help="the source is plain text, not Markdown")
    ap.add_argument("--facts", required=True, help="the game's facts (JSON): its page's texts")
    ap.add_argument("source", help="the research note, UTF-8 Markdown (or plain text with --plain)")
    ap.add_argument("out", help="the HTML page to write")
    args = ap.parse_args(argv)
    with open(args.source, encoding="utf-8") as f:
        text = f.read()
    with open(args.facts, encoding="utf-8") as f:
        facts = json.load(f)
    words = facts["texts"]
    try:
        title, body = render_plain(text) if args.plain else render(text, words["research_table"])
    except ValueError as e:
        print(f"make-research-page: {args.source}: {e}", file=sys.stderr)
        return 1
    page = PAGE.format(lang=html.escape(facts["lang"]), title=html.escape(title),
                       back=html.escape(words["research_back"]), body=body)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
