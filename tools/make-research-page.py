#!/usr/bin/env python3
"""Renders the research note (a Markdown file) as a page of the browser build.

A static host may serve a .md file as a download, or as text in the wrong
character set; an HTML page with its charset declared reads the same
everywhere. The page is large, calm text in the page's palette, with a way
back to the game at its top and bottom, and uses its own subset of the page
font (fonts/research-font.ttf, made beside it by make-builtin-font.py).

Needs Python-Markdown (Debian: python3-markdown).
"""

import argparse
import html
import os
import re
import sys

DEBIAN_PYTHON = "/usr/bin/python3"

try:
    import markdown
except ImportError:
    # Python-Markdown comes from Debian's python3-markdown, which only the
    # system interpreter sees; hand over to it when another python3 came first.
    if (os.path.exists(DEBIAN_PYTHON)
            and os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON)
            and not os.environ.get("LUMEN_RESEARCH_PAGE_REEXEC")):
        os.environ["LUMEN_RESEARCH_PAGE_REEXEC"] = "1"
        os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON, os.path.abspath(__file__)] + sys.argv[1:])
    sys.exit("make-research-page: the Python module markdown is missing "
             "(install the Debian package python3-markdown)")

BACK = "게임으로 돌아가기"

PAGE = """<!doctype html>
<html lang="ko">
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
table {{ border-collapse: collapse; width: 100%; margin: 16px 0; background: #ffffff; }}
th, td {{ border: 2px solid #94b2c6; padding: 8px 12px; text-align: left; vertical-align: top; }}
th {{ background: #e0eef6; }}
code {{ font-family: inherit; background: #e0eef6; padding: 0 6px; border-radius: 6px; }}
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


def render(text):
    """Returns (title, body HTML) of the Markdown text; the title is its first heading."""
    match = re.search(r"^# (.+)$", text, re.MULTILINE)
    if not match:
        raise ValueError("the note has no top-level heading (a line beginning with '# ')")
    body = markdown.markdown(text, extensions=["tables"], output_format="html")
    return match.group(1).strip(), body


def main(argv):
    ap = argparse.ArgumentParser(prog="make-research-page", description=__doc__.split("\n\n")[0])
    ap.add_argument("source", help="the research note, UTF-8 Markdown")
    ap.add_argument("out", help="the HTML page to write")
    args = ap.parse_args(argv)
    with open(args.source, encoding="utf-8") as f:
        text = f.read()
    try:
        title, body = render(text)
    except ValueError as e:
        print(f"make-research-page: {args.source}: {e}", file=sys.stderr)
        return 1
    page = PAGE.format(title=html.escape(title), back=BACK, body=body)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
