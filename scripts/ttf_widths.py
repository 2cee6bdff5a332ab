#!/usr/bin/python3
"""The advance widths of a TrueType font's characters, read from its cmap
(format 4) and hmtx tables, in units of the em (so that a width times the font
size is the width in the size's units).

As a module: advance_widths(path) -> ({code point: width}, ascent, descent).
As a program: ttf_widths.py REGULAR.ttf BOLD.ttf prints the C++ tables of
src/driver/output/text_metrics_table.cpp for the characters the pictures use.
"""
import struct
import sys


def _tables(data):
    count = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag.decode()] = (offset, length)
    return tables


def _cmap4(data, offset):
    count = struct.unpack(">H", data[offset + 2:offset + 4])[0]
    for i in range(count):
        platform, encoding, sub = struct.unpack(">HHI", data[offset + 4 + 8 * i:offset + 12 + 8 * i])
        if platform == 3 and encoding == 1:
            return offset + sub
    raise ValueError("no Unicode BMP cmap")


def advance_widths(path):
    data = open(path, "rb").read()
    t = _tables(data)
    head = t["head"][0]
    units = struct.unpack(">H", data[head + 18:head + 20])[0]
    hhea = t["hhea"][0]
    ascent, descent = struct.unpack(">hh", data[hhea + 4:hhea + 8])
    metrics = struct.unpack(">H", data[hhea + 34:hhea + 36])[0]
    hmtx = t["hmtx"][0]
    advance = [struct.unpack(">H", data[hmtx + 4 * i:hmtx + 4 * i + 2])[0] for i in range(metrics)]
    sub = _cmap4(data, t["cmap"][0])
    segs = struct.unpack(">H", data[sub + 6:sub + 8])[0] // 2
    ends = struct.unpack(">%dH" % segs, data[sub + 14:sub + 14 + 2 * segs])
    starts_at = sub + 16 + 2 * segs
    starts = struct.unpack(">%dH" % segs, data[starts_at:starts_at + 2 * segs])
    deltas = struct.unpack(">%dh" % segs, data[starts_at + 2 * segs:starts_at + 4 * segs])
    range_at = starts_at + 4 * segs
    ranges = struct.unpack(">%dH" % segs, data[range_at:range_at + 2 * segs])
    widths = {}
    for s in range(segs):
        for c in range(starts[s], ends[s] + 1):
            if c == 0xFFFF:
                continue
            if ranges[s] == 0:
                glyph = (c + deltas[s]) & 0xFFFF
            else:
                at = range_at + 2 * s + ranges[s] + 2 * (c - starts[s])
                glyph = struct.unpack(">H", data[at:at + 2])[0]
                if glyph:
                    glyph = (glyph + deltas[s]) & 0xFFFF
            widths[c] = advance[min(glyph, metrics - 1)] / units
    return widths, ascent / units, -descent / units


# The characters beyond ASCII that the pictures write.
EXTRA = [0x00D7, 0x03B1, 0x03B8, 0x2013, 0x2026, 0x2264, 0xFFFD]


def main():
    out = []
    for name, path in (("kRegular", sys.argv[1]), ("kBold", sys.argv[2])):
        widths, ascent, descent = advance_widths(path)
        out.append("// %s: ascent %.6f, descent %.6f em" % (name, ascent, descent))
        out.append("const Advance %s[] = {" % name)
        for c in list(range(0x20, 0x7F)) + EXTRA:
            out.append("    {0x%04X, %.6f}," % (c, widths.get(c, widths[0xFFFD])))
        out.append("};")
    print("\n".join(out))


if __name__ == "__main__":
    main()
