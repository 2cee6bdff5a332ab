"""Where the texts of an admixsweep picture fall, from the font's own file:
each <text> of the SVG as a box (left, top, right, bottom) in the
document's units, its width the sum of the advance widths that the TrueType
file of DejaVu Sans gives (read here, not taken from the program), its height
the font's ascent and descent. Shared by the picture checks.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import ttf_widths  # noqa: E402

SVG = "{http://www.w3.org/2000/svg}"
FONT_DIR = "/usr/share/fonts/truetype/dejavu"
REGULAR = ttf_widths.advance_widths(os.path.join(FONT_DIR, "DejaVuSans.ttf"))
BOLD = ttf_widths.advance_widths(os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf"))


def width(text, size, bold=False):
    widths = (BOLD if bold else REGULAR)[0]
    return sum(widths.get(ord(c), widths[0xFFFD]) for c in text) * size


def class_styles(root):
    """{class: (font size, bold)} from the document's style sheet."""
    sheet = root.find(SVG + "style").text
    styles = {}
    for name, body in re.findall(r"\.([\w-]+)\{([^}]*)\}", sheet):
        size = re.search(r"font-size:([\d.]+)px", body)
        if size:
            styles[name] = (float(size.group(1)), "font-weight:bold" in body)
    return styles


def own_size(element, styles):
    size, bold = styles.get(element.get("class"), (None, False))
    inline = re.search(r"font-size:([\d.]+)px", element.get("style") or "")
    if inline:
        size = float(inline.group(1))
    return size, bold


def text_boxes(root):
    """(class, text, box, panel) of every unrotated text; `panel` is the
    index of the <g> that holds it (None: the heading)."""
    styles = class_styles(root)
    ascent, descent = REGULAR[1], REGULAR[2]
    out = []
    parents = {}
    for g_index, g in enumerate(root.iter(SVG + "g")):
        for t in g.iter(SVG + "text"):
            parents[id(t)] = g_index
    for t in root.iter(SVG + "text"):
        if t.get("transform"):
            continue
        size, bold = own_size(t, styles)
        w = width(t.text or "", size, bold)
        tallest = size
        for span in t.findall(SVG + "tspan"):
            span_size, span_bold = own_size(span, styles)
            w += width(span.text or "", span_size, span_bold)
            tallest = max(tallest, span_size)
        x, y = float(t.get("x")), float(t.get("y"))
        anchor = t.get("text-anchor", "start")
        left = x - w if anchor == "end" else x - w / 2 if anchor == "middle" else x
        box = (left, y - ascent * tallest, left + w, y + descent * tallest)
        text = (t.text or "") + "".join(s.text or "" for s in t.findall(SVG + "tspan"))
        out.append((t.get("class"), text, box, parents.get(id(t))))
    return out


def overlaps(boxes, slack=0.01):
    """Pairs of boxes that overlap by more than `slack` both ways."""
    order = sorted(range(len(boxes)), key=lambda i: boxes[i][2][0])
    found = []
    active = []
    for i in order:
        left = boxes[i][2][0]
        active = [j for j in active if boxes[j][2][2] > left + slack]
        for j in active:
            a, b = boxes[i][2], boxes[j][2]
            if min(a[2], b[2]) - max(a[0], b[0]) > slack and min(a[3], b[3]) - max(a[1], b[1]) > slack:
                found.append((boxes[j], boxes[i]))
        active.append(i)
    return found


def document(path):
    root = ET.parse(path).getroot()
    assert root.tag == SVG + "svg", root.tag
    return root
