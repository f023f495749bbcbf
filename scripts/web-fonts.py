#!/usr/bin/python3
"""Writes the page's faces as WOFF2: the Liberation faces that stand in for the
layout's "MS Sans Serif" and "Courier New", each cut down to the characters
the page shows in it, and renamed, as the SIL Open Font License asks of a
changed font that would otherwise carry its Reserved Font Name.

Usage: web-fonts.py INDEX_HTML FONT_DIR OUT_DIR

The characters come from the page itself: the texts of Label1 and Label3 in
Liberation Mono, with the digits the log shows; Label2 in Liberation Mono
Bold; everything else in the body in Liberation Sans, with the digits and
the minus sign the reading and the buttons show.
"""
import html.parser
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

MONO_IDS = {"Label1", "Label3"}
BOLD_IDS = {"Label2"}
DIGITS = "0123456789"


class PageText(html.parser.HTMLParser):
    """The body's text, by the face it is shown in."""

    VOID = {"meta", "link", "br", "img", "input", "hr", "source", "wbr"}

    def __init__(self):
        super().__init__()
        self.stack = []
        self.text = {"sans": set(DIGITS + "-: ,"), "mono": set(DIGITS + " "), "mono-bold": set()}
        self.in_body = False

    def handle_starttag(self, tag, attrs):
        if tag == "body":
            self.in_body = True
        if tag in self.VOID:
            return
        self.stack.append(dict(attrs).get("id"))

    def handle_endtag(self, tag):
        if tag not in self.VOID and self.stack:
            self.stack.pop()

    def handle_data(self, data):
        if not self.in_body or not data.strip():
            return
        ids = set(filter(None, self.stack))
        face = "mono" if ids & MONO_IDS else "mono-bold" if ids & BOLD_IDS else "sans"
        # Runs of white space show as one space.
        self.text[face].update(" " if c.isspace() else c for c in data)


# Each face: the file it is cut from, the family and style it is renamed to.
FACES = {
    "sans": ("LiberationSans-Regular.ttf", "ORVANE Sans", "Regular"),
    "mono": ("LiberationMono-Regular.ttf", "ORVANE Mono", "Regular"),
    "mono-bold": ("LiberationMono-Bold.ttf", "ORVANE Mono", "Bold"),
}


def rename(font, family, style):
    names = font["name"]
    full = family if style == "Regular" else f"{family} {style}"
    postscript = full.replace(" ", "-")
    for record in names.names:
        if record.nameID in (1, 16):
            record.string = family
        elif record.nameID in (2, 17):
            record.string = style
        elif record.nameID == 3:
            record.string = f"{postscript};subset"
        elif record.nameID == 4:
            record.string = full
        elif record.nameID == 6:
            record.string = postscript


def main():
    index, font_dir, out_dir = sys.argv[1:4]
    parser = PageText()
    with open(index, encoding="utf-8") as page:
        parser.feed(page.read())
    os.makedirs(out_dir, exist_ok=True)
    for name, (source, family, style) in FACES.items():
        options = subset.Options()
        options.flavor = "woff2"
        options.hinting = False
        options.desubroutinize = True
        # The copyright and licence stay in the font (name IDs 0, 13, 14).
        options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14, 16, 17]
        options.recalc_timestamp = False
        # FontForge's own table, of no use to a browser.
        options.drop_tables += ["FFTM"]
        # The source's own date stays, so that a build gives the same bytes.
        font = TTFont(os.path.join(font_dir, source), recalcTimestamp=False)
        subsetter = subset.Subsetter(options)
        subsetter.populate(text="".join(sorted(parser.text[name])))
        subsetter.subset(font)
        rename(font, family, style)
        font.flavor = "woff2"
        font.save(os.path.join(out_dir, f"{name}.woff2"))


if __name__ == "__main__":
    main()
