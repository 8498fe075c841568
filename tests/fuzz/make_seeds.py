#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into tests/fuzz/corpus/<target>/.

Usage: tests/fuzz/make_seeds.py BUILD_DIR   (BUILD_DIR holds Inverter/KL850.dat)

Seeds come from the demo series, the test fixtures and hand-made variants of each input.
Inputs that once crashed a target are kept beside them under names starting "crash-"; this
script never removes them.
"""
import io
import os
import random
import struct
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CORPUS = os.path.join(HERE, "corpus")


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return data + bytes([crc & 0xFF, crc >> 8])


# ---- .xlsx ------------------------------------------------------------------------------
NS_MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
NS_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_PKG = "http://schemas.openxmlformats.org/package/2006/relationships"


def trim_sheet(xml, rows):
    """The sheet with its first rows only, so that seeds stay small."""
    start = xml.find(b"<sheetData>")
    end = xml.find(b"</sheetData>")
    if start < 0 or end < 0:
        return xml
    body = xml[start + len(b"<sheetData>"):end]
    pos = 0
    for _ in range(rows):
        nxt = body.find(b"</row>", pos)
        if nxt < 0:
            break
        pos = nxt + len(b"</row>")
    return xml[:start] + b"<sheetData>" + body[:pos] + b"</sheetData>" + xml[end:]


def demo_parts(build):
    parts = {}
    with zipfile.ZipFile(os.path.join(build, "Inverter", "KL850.dat")) as z:
        for name in z.namelist():
            if name.endswith(".rels") or name in ("xl/workbook.xml", "xl/sharedStrings.xml") \
                    or name.startswith("xl/worksheets/"):
                parts[name] = z.read(name)
    return parts


def package(parts, method=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as z:
        for name, data in parts.items():
            z.writestr(name, data)
    return out.getvalue()


def parts_text(parts):
    return b"".join(b"--- " + name.encode() + b"\n" + data + b"\n" for name, data in parts.items())


def raw_parts(sheet_data, sst=None, wb_part="xl/workbook.xml", target="worksheets/sheet1.xml",
              sheet_part="xl/worksheets/sheet1.xml", name="Parameter"):
    rels = '<Relationship Id="rId1" Type="%s/worksheet" Target="%s"/>' % (NS_REL, target)
    parts = {
        "_rels/.rels": ('<?xml version="1.0"?><Relationships xmlns="%s"><Relationship Id="rId1" '
                        'Type="%s/officeDocument" Target="%s"/></Relationships>' % (NS_PKG, NS_REL, wb_part)).encode(),
        wb_part: ('<?xml version="1.0"?><workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="%s" sheetId="1" '
                  'r:id="rId1"/></sheets></workbook>' % (NS_MAIN, NS_REL, name)).encode(),
        sheet_part: ('<?xml version="1.0"?><worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>'
                     % (NS_MAIN, sheet_data)).encode(),
    }
    if sst is not None:
        rels += '<Relationship Id="rId9" Type="%s/sharedStrings" Target="sharedStrings.xml"/>' % NS_REL
        parts["xl/sharedStrings.xml"] = ('<?xml version="1.0"?><sst xmlns="%s">%s</sst>' % (NS_MAIN, sst)).encode()
    slash = wb_part.rfind("/")
    parts[wb_part[:slash + 1] + "_rels/" + wb_part[slash + 1:] + ".rels"] = (
        '<?xml version="1.0"?><Relationships xmlns="%s">%s</Relationships>' % (NS_PKG, rels)).encode()
    return parts


XLSX_CASES = {
    "shared-strings": raw_parts('<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>',
                                "<si><t>P0.00</t></si><si><r><t>Rich</t></r><r><t> run</t></r><rPh><t>X</t></rPh></si>"),
    "inline-and-numbers": raw_parts('<row r="2"><c r="A2" t="inlineStr"><is><t>SECTION_END</t></is></c>'
                                    '<c r="H2"><v>2</v></c><c r="I2"><v>-100</v></c><c r="J2"><v>1.5E3</v></c>'
                                    '<c r="K2" t="b"><v>1</v></c><c r="L2" t="e"><v>#N/A</v></c></row>'),
    "no-references": raw_parts("<row><c><v>1</v></c><c><v>2</v></c></row><row><c t=\"str\"><f>A1</f><v>x</v></c></row>"),
    "date-cell": raw_parts('<row r="1"><c r="A1" t="d"><v>2024-03-01T18:00:00</v></c></row>'),
    "escapes": raw_parts('<row r="1"><c r="A1" t="inlineStr"><is><t>CR_x000D_LF_x000A_ &amp; &#9733;</t></is></c></row>'),
    "absolute-targets": raw_parts('<row r="1"><c r="A1"><v>7</v></c></row>', target="/xl/worksheets/sheet1.xml"),
    "workbook-elsewhere": raw_parts('<row r="1"><c r="XFD1048576"><v>7</v></c></row>', wb_part="book/main.xml",
                                    target="../xl/worksheets/sheet1.xml"),
    "bad-index": raw_parts('<row r="1"><c r="A1" t="s"><v>9</v></c></row>', "<si><t>only</t></si>"),
    "bad-row": raw_parts('<row r="0"><c r="1A"><v>1</v></c></row>'),
}


def xlsx_seeds(build):
    demo = demo_parts(build)
    small = {n: (trim_sheet(d, 30) if n.startswith("xl/worksheets/") else d) for n, d in demo.items()}
    put("xlsx", "demo-series-trimmed.xlsx", package(small))
    put("xlsx", "demo-series-stored.xlsx", package(small, zipfile.ZIP_STORED))
    with open(os.path.join(ROOT, "tests", "data", "openpyxl_fixture.xlsx"), "rb") as f:
        put("xlsx", "openpyxl-fixture.xlsx", f.read())
    for name, parts in XLSX_CASES.items():
        put("xlsx", name + ".xlsx", package(parts))
    whole = package(XLSX_CASES["shared-strings"])
    put("xlsx", "truncated.xlsx", whole[:len(whole) // 2])
    put("xlsx", "cut-before-directory-end.xlsx", whole[:-10])
    put("xlsx", "binary-workbook.xlsx", package(raw_parts("", wb_part="xl/workbook.bin")))
    put("xlsx", "plain-zip.zip", package({"hello.txt": b"hello"}))

    put("xlsx_parts", "demo-series-trimmed.txt", parts_text(
        {n: (trim_sheet(d, 12) if n.startswith("xl/worksheets/") else d) for n, d in demo.items()}))
    for name, parts in XLSX_CASES.items():
        put("xlsx_parts", name + ".txt", parts_text(parts))
    put("xlsx_parts", "sheet-without-part.txt", parts_text(
        {n: d for n, d in XLSX_CASES["shared-strings"].items() if "worksheets" not in n}))
    put("xlsx_parts", "bad-xml.txt", parts_text(raw_parts('<row r="1"><c r="A1"><v>1</v></row>')))
    many = raw_parts('<row r="1"><c r="A1"><v>1</v></c></row>')
    many["xl/workbook.xml"] = ('<?xml version="1.0"?><workbook xmlns="%s" xmlns:r="%s"><sheets>%s</sheets></workbook>'
                               % (NS_MAIN, NS_REL, "".join('<sheet name="S%d" sheetId="%d" r:id="rId1"/>' % (i, i)
                                                           for i in range(12)))).encode()
    put("xlsx_parts", "sheets-sharing-one-part.txt", parts_text(many))


# ---- .xls -------------------------------------------------------------------------------
def xls_seeds():
    with open(os.path.join(ROOT, "tests", "data", "xls_fixture.xls"), "rb") as f:
        good = f.read()
    put("xls", "fixture.xls", good)
    put("xls", "truncated.xls", good[:len(good) // 2])
    put("xls", "header-only.xls", good[:512])
    crash = bytearray(good)
    crash[1906] = 0x3D  # a sector chain byte the reader library crashes on
    put("xls", "crash-sector-chain.xls", bytes(crash))
    huge = bytearray(good)
    at = huge.find(b"\x00\x02\x0e\x00")
    if at > 0:
        huge[at + 8:at + 12] = b"\xf0\xff\xff\xff"  # DIMENSION claiming four billion rows
        put("xls", "four-billion-rows.xls", bytes(huge))
    put("xls", "signature-and-garbage.xls",
        b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes((i * 7919 + 13) % 251 for i in range(1200)))


# ---- parameter file ---------------------------------------------------------------------
ROWS = 220  # as the fuzz target's table


def field(v):
    return ("%10d" % (v & 0xFFFFFFFF)).encode()


def param_file(values, code=9, header=None):
    head = header if header is not None else (
        b"#HMR400 Series Servo.\r\n#This file is automatically generated, please don't modify this file!\r\n"
        b"#Custom code:%2d5682153559.\r\n" % code)
    rows = b"".join(b"P" + field(r) + b":" + field(256 * (r // 40) + r % 40) + b":" + field(v) + b"\r\n"
                    for r, v in enumerate(values))
    return head + rows


def param_seeds():
    rnd = random.Random(9)
    put("param_file", "all-rows.txt", param_file([rnd.randrange(0, 65536) for _ in range(ROWS)]))
    put("param_file", "negative-values.txt", param_file([-1, -32768, -2147483648, 2147483647] * 5))
    put("param_file", "few-rows.txt", param_file([5, 1500, 0]))
    put("param_file", "wrong-series.txt", param_file([1, 2, 3], code=7))
    put("param_file", "two-header-lines.txt", param_file([1], header=b"#A.\r\n#B.\r\n"))
    put("param_file", "lf-only.txt", param_file([1, 2]).replace(b"\r\n", b"\n"))
    put("param_file", "row-past-the-table.txt", param_file([1]) + b"P" + field(5000) + b":" + field(0) + b":" + field(7) + b"\r\n")
    put("param_file", "letters-in-a-field.txt", param_file([1]) + b"P       12x:" + field(0) + b":" + field(7) + b"\r\n")
    put("param_file", "cut-inside-a-row.txt", param_file([1, 2, 3])[:-20])
    put("param_file", "empty.txt", b"")
    # Whole files but for one defect each, and whole files whose values reach past their
    # rows' bounds (the fuzz target's rows cycle through ten kinds of row).
    whole = [rnd.randrange(0, 1000) for _ in range(ROWS)]
    put("param_file", "header-only.txt", param_file([]))
    put("param_file", "fifty-rows-missing.txt", param_file(whole[:ROWS - 50]))
    put("param_file", "whole-cut-in-the-last-row.txt", param_file(whole)[:-17])
    dup = param_file(whole)
    put("param_file", "duplicated-row.txt", dup + dup[-35:])
    bad = bytearray(param_file(whole))
    bad[-12:-2] = b"      12ab"
    put("param_file", "whole-with-bad-digits.txt", bytes(bad))
    bad = bytearray(param_file(whole))
    bad[-12:-2] = b"    1 2345"
    put("param_file", "whole-with-space-inside-a-field.txt", bytes(bad))
    bad = bytearray(param_file(whole))
    bad[-12:-2] = b"9999999999"
    put("param_file", "whole-value-beyond-32-bits.txt", bytes(bad))
    put("param_file", "whole-index-outside.txt",
        param_file(whole[:-1]) + b"P" + field(ROWS) + b":" + field(0) + b":" + field(7) + b"\r\n")
    put("param_file", "whole-and-a-blank-line.txt", param_file(whole) + b"\r\n")
    edges = [999999, 20000, 65536, -32769, 131067, 70000, 0, -1, 10001, 65531, 65535, 32768, -1001, 1000, 751, 4]
    # The target lets the drive run when the input's bytes add up to an odd sum.
    for name, step, running in (("values-at-and-beyond-bounds.txt", 1, False),
                                ("values-at-and-beyond-bounds-running.txt", 7, True)):
        values = [edges[(r * step) % len(edges)] for r in range(ROWS)]
        if sum(param_file(values)) % 2 != running:
            values[1] += 1
        put("param_file", name, param_file(values))


# ---- Config.bin and Init.bin ------------------------------------------------------------
def station_seeds():
    rnd = random.Random(3)
    rec = bytearray(rnd.randrange(256) for _ in range(187))
    rec[42:48] = bytes([11, 3, 0, 0, 1, 1])
    put("station_files", "config-default.bin", bytes(rec))
    rec[42:48] = bytes([13, 0, 2, 2, 200, 200])
    put("station_files", "config-edges.bin", bytes(rec))
    rec[42:48] = bytes([14, 4, 3, 3, 0, 255])
    put("station_files", "config-out-of-range.bin", bytes(rec))
    put("station_files", "config-short.bin", bytes(rec[:44]))
    put("station_files", "config-long.bin", bytes(rec) * 2)

    def init_record(year, month, day, counter):
        r = bytearray(rnd.randrange(256) for _ in range(180))
        r[10], r[21], r[31], r[36] = year & 0xFF, year >> 8, month, day
        r[42], r[46] = counter & 0xFF, counter >> 8
        r[106] = sum(r[:106]) & 0xFF
        r[169] = sum(r[107:169]) & 0xFF
        return bytes(r)

    put("station_files", "init-good.bin", init_record(2016, 3, 1, 12))
    put("station_files", "init-bad-year.bin", init_record(2019, 3, 1, 12))
    put("station_files", "init-counter-over.bin", init_record(2015, 1, 1, 40000))
    bad = bytearray(init_record(2016, 3, 1, 12))
    bad[107] ^= 1
    put("station_files", "init-bad-sum.bin", bytes(bad))


# ---- replies into the engine ------------------------------------------------------------
# A record: op (kind = op % 4: write16, read16, write32, read32; slave = 1 + (op >> 2) % 3),
# stale byte count, split point, reply length, stale bytes, reply bytes.
def record(op, reply, stale=b"", split=3):
    return bytes([op, len(stale), split, len(reply)]) + stale + reply


def request(op):
    kind = op % 4
    slave = 1 + (op >> 2) % 3
    addr = (op * 7) & 0xFFFF
    value = (op * 1001) & 0xFFFFFFFF
    return kind, slave, addr, value


def good_reply(op, value=0x1234ABCD):
    kind, slave, addr, v = request(op)
    if kind == 1:
        return crc16(bytes([slave, 3, 2, (value >> 8) & 0xFF, value & 0xFF]))
    if kind == 3:
        return crc16(bytes([slave, 3, 4, (value >> 8) & 0xFF, value & 0xFF, (value >> 24) & 0xFF, (value >> 16) & 0xFF]))
    if kind == 0:
        return crc16(bytes([slave, 6, addr >> 8, addr & 0xFF, (v >> 8) & 0xFF, v & 0xFF]))
    return crc16(bytes([slave, 0x10, addr >> 8, addr & 0xFF, 0, 2]))


def reply_seeds():
    every = b"".join(record(op, good_reply(op)) for op in range(12))
    put("reply", "good-replies-every-kind.bin", every)
    put("reply", "bad-crc.bin", b"".join(record(op, good_reply(op)[:-1] + bytes([good_reply(op)[-1] ^ 0xFF])) for op in range(4)))
    put("reply", "other-slave.bin", b"".join(record(op + 4, good_reply(op)) for op in range(4)))
    put("reply", "garbage-before.bin", b"".join(record(op, b"\x00\xff" + good_reply(op)) for op in range(4)))
    put("reply", "garbage-after.bin", b"".join(record(op, good_reply(op) + b"\x55\xaa") for op in range(4)))
    put("reply", "stale-input.bin", b"".join(record(op, good_reply(op), stale=good_reply(op, 7)) for op in range(4)))
    put("reply", "truncated.bin", b"".join(record(op, good_reply(op)[:-2]) for op in range(4)))
    put("reply", "exception-8-bytes.bin", b"".join(record(op, crc16(bytes([1 + (op >> 2) % 3, 0x83, 2, 0, 0, 0])))
                                                  for op in (1, 3)))
    put("reply", "exception-5-bytes.bin", b"".join(record(op, crc16(bytes([1 + (op >> 2) % 3, 0x86, 2]))) for op in (0, 2)))
    put("reply", "silence.bin", b"".join(record(op, b"") for op in range(4)))
    put("reply", "byte-count-wrong.bin", record(1, crc16(bytes([1, 3, 4, 0, 42]))))
    put("reply", "write-echo-to-a-read.bin", record(1, good_reply(0)))
    put("reply", "split-in-every-place.bin", b"".join(record(3, good_reply(3), split=s) for s in range(10)))


# ---- value texts ------------------------------------------------------------------------
def value_seed(decimals, raw, minimum, width16, text, mark=0, running=False):
    """mark: 0 none, 1 stopped only, 2 never, 3 an empty mark cell. The row's maximum is
    raw ^ minimum."""
    flags = (1 if width16 else 0) | (mark << 1) | (8 if running else 0)
    return struct.pack("<iii", decimals, raw, minimum) + bytes([flags]) + text.encode()


def with_max(maximum, minimum):
    """The raw value that gives a row this maximum (the target takes raw ^ minimum)."""
    return struct.unpack("<i", struct.pack("<I", (maximum ^ minimum) & 0xFFFFFFFF))[0]


def value_seeds():
    cases = [
        ("scaled-two-decimals", 2, 150, 0, False, "1.5"),
        ("negative", 2, -50, -100, False, "-0.5"),
        ("sixteen-bit-window", 1, 65436, -100, True, "-10.0"),
        ("empty-text", 2, 0, 0, False, ""),
        ("lone-minus", 0, 0, 0, False, "-"),
        ("two-points", 2, 0, 0, False, "1.2.3"),
        ("letters", 2, 0, 0, False, "abc"),
        ("largest", 0, 2147483647, 0, False, "2147483647"),
        ("smallest", 0, -2147483648, -2147483648, False, "-2147483648"),
        ("beyond-32-bits", 2, 0, 0, False, "30000000"),
        ("ten-fraction-digits", 0, 1, 0, False, "0.0000000001"),
        ("five-decimals", 5, 123456, 0, False, "1.23456"),
        ("missing-decimals-cell", 0xFFFF, 42, 0, False, "12.5"),
        ("unit-text", 2, 5000, 0, False, "Hz"),
        # The Decimals cell of a damaged workbook: the shift overflowed and 12.5 was stored as 125.
        ("crash-decimals-int-min", -2147483648, 125, 0, False, "12.5"),
        ("decimals-int-max", 2147483647, 125, 0, False, "-1"),
    ]
    for name, d, raw, mn, w16, text in cases:
        put("value_text", name + ".bin", value_seed(d, raw, mn, w16, text))
    # Typed values at and beyond a row's bounds, and texts the command line refuses.
    ranged = [
        ("above-max-16", 1, 10000, 0, True, "1000.1", 1, False),
        ("at-max-16", 1, 10000, 0, True, "1000.0", 1, False),
        ("below-min-16-signed", 1, 1000, -1000, True, "-100.1", 0, False),
        ("at-min-16-signed", 1, 1000, -1000, True, "-100.0", 0, False),
        ("beyond-16-bits", 0, 70000, 0, True, "65536", 0, False),
        ("signed-beyond-16-bits", 0, 40000, -40000, True, "-32769", 0, False),
        ("above-max-32", 0, 1073741824, -1073741824, False, "1073741825", 1, False),
        ("never-changed", 2, 750, 5, True, "1.00", 2, False),
        ("stopped-only-while-running", 1, 10000, 0, True, "12.5", 1, True),
        ("later-minus", 0, 100, 0, True, "1-2", 0, False),
        ("two-minus-signs", 0, 100, 0, True, "5--", 0, False),
        ("lone-point", 1, 100, 0, True, ".", 0, False),
        ("too-many-decimals", 1, 10000, 0, True, "12.55", 0, False),
        ("plus-sign", 0, 100, 0, True, "+5", 0, False),
        # A register's content typed as a number: 65531 is not the -5 it would hold.
        ("typed-register-form", 1, 1000, -1000, True, "6553.1", 0, False),
        ("signed-row-max-past-16-bits", 0, 40000, -40000, True, "40000", 0, False),
    ]
    for name, d, mx, mn, w16, text, mark, running in ranged:
        put("value_text", name + ".bin", value_seed(d, with_max(mx, mn), mn, w16, text, mark, running))


# Modbus TCP replies: transaction awaited (2 bytes), unit, arrival size, then the stream.
def mbap(tid, unit, pdu, proto=0, length=None):
    n = len(pdu) + 1 if length is None else length
    return struct.pack(">HHHB", tid, proto, n, unit) + pdu


def mbap_seeds():
    read2 = bytes([0x03, 0x04, 0x00, 0x2A, 0xFF, 0xFF])
    head = lambda chunk: struct.pack(">HBB", 0x1234, 7, chunk)
    put("mbap_reply", "whole-reply.bin", head(15) + mbap(0x1234, 7, read2))
    put("mbap_reply", "byte-by-byte.bin", head(0) + mbap(0x1234, 7, read2))
    put("mbap_reply", "late-then-reply.bin", head(5) + mbap(0x1233, 7, read2) + mbap(0x1234, 7, read2))
    put("mbap_reply", "other-unit.bin", head(15) + mbap(0x1234, 8, read2))
    put("mbap_reply", "exception.bin", head(15) + mbap(0x1234, 7, bytes([0x83, 0x02])))
    put("mbap_reply", "half-a-frame.bin", head(3) + mbap(0x1234, 7, read2)[:9])
    put("mbap_reply", "not-modbus.bin", head(15) + mbap(0x1234, 7, read2, proto=1) + mbap(0x1234, 7, read2))
    put("mbap_reply", "length-zero.bin", head(15) + mbap(0x1234, 7, read2, length=0) + mbap(0x1234, 7, read2))
    put("mbap_reply", "length-too-long.bin", head(15) + mbap(0x1234, 7, read2, length=300))
    put("mbap_reply", "two-replies.bin", head(15) + mbap(0x1234, 7, read2) + mbap(0x1234, 7, read2))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    xlsx_seeds(sys.argv[1])
    xls_seeds()
    param_seeds()
    station_seeds()
    reply_seeds()
    value_seeds()
    mbap_seeds()
