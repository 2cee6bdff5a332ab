"""The HTML report read back with Python's html.parser, for the tests: its
sections, facts, tables, pictures and every reference it makes."""
import base64
import html.parser
import re

# Elements whose content is not the page's text.
RAW = {"style", "script"}
# Attributes that make a browser fetch or go somewhere.
REFERENCES = {"src", "href", "srcset", "data", "action", "poster", "background",
              "formaction", "xlink:href", "ping", "manifest", "cite"}


class Report(html.parser.HTMLParser):
    """`sections`: the ids of the <section> elements in order; `facts`: the
    provenance's name -> value; `tables`: section id -> list of tables, each
    a list of rows of cell texts (the header first); `images`: (section id,
    src); `references`: every (tag, attribute, value) of REFERENCES;
    `styles`, `scripts`: the inline texts; `tags`: every start tag;
    `report_line`: the text of pre.report-line; `title`."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.sections, self.facts, self.tables, self.images = [], {}, {}, []
        self.references, self.styles, self.scripts, self.tags = [], [], [], []
        self.report_line, self.title, self.text = None, None, []
        self._section, self._open, self._buffer = None, [], None
        self._row, self._dt = None, None
        self.feed(text)
        self.close()

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.append(tag)
        for name, value in attrs:
            if name in REFERENCES:
                self.references.append((tag, name, value or ""))
            if name == "style":
                self.styles.append(value or "")
        if tag == "section":
            self._section = a.get("id")
            self.sections.append(self._section)
        elif tag == "table":
            self.tables.setdefault(self._section, []).append([])
        elif tag == "tr":
            self._row = []
        elif tag == "img":
            self.images.append((self._section, a.get("src", "")))
        if tag in ("th", "td", "dt", "dd", "pre", "title", "style", "script"):
            self._buffer = []
            self._open.append((tag, a))

    def handle_endtag(self, tag):
        if self._open and self._open[-1][0] == tag:
            opened, a = self._open.pop()
            text = "".join(self._buffer)
            self._buffer = None
            if tag in ("th", "td"):
                self._row.append(text)
            elif tag == "dt":
                self._dt = text
            elif tag == "dd":
                self.facts[self._dt] = text
            elif tag == "pre" and "report-line" in a.get("class", ""):
                self.report_line = text
            elif tag == "title":
                self.title = text
            elif tag == "style":
                self.styles.append(text)
            elif tag == "script":
                self.scripts.append(text)
        if tag == "tr":
            self.tables[self._section][-1].append(self._row)
        elif tag == "section":
            self._section = None

    def handle_data(self, data):
        if self._buffer is not None:
            self._buffer.append(data)
        if not self._open or self._open[-1][0] not in RAW:
            self.text.append(data)

    def table(self, section, index=0):
        return self.tables[section][index]

    def picture(self, section):
        """The bytes of the section's picture (a data: address)."""
        srcs = [src for s, src in self.images if s == section]
        assert len(srcs) == 1, (section, len(srcs))
        head, _, body = srcs[0].partition(",")
        assert head == "data:image/svg+xml;base64", head
        return base64.b64decode(body, validate=True)


def external_references(report):
    """What in the page would reach outside it: a reference that is neither a
    fragment nor a data: address, an @import, a url() of anything but data:,
    a <link>, <iframe>, <object>, <embed> or <base>."""
    found = [(t, n, v) for t, n, v in report.references
             if not (v.startswith("#") or v.startswith("data:"))]
    for css in report.styles:
        if "@import" in css:
            found.append(("style", "@import", css))
        for url in re.findall(r"url\(\s*['\"]?([^'\")]*)", css):
            if not url.startswith("data:"):
                found.append(("style", "url", url))
    found += [(t, "", "") for t in report.tags
              if t in ("link", "iframe", "object", "embed", "base", "frame")]
    return found


def tsv_rows(text):
    """The rows of tab-separated text, the header first."""
    return [line.split("\t") for line in text.split("\n") if line]
