#!/usr/bin/env python3
"""Writes crafted workbooks that once froze or ballooned the workbook reader.

For bench_OpenWorkbook (make_crafted_workbooks.py OUTDIR):
- .xlsx: a workbook listing 10 (and 40) sheets that all name one large part, and one whose
  Parameter sheet is 250 MB of white space, each a small file on disk; a sheet of dense
  cells and a table of texts, each just under the unpacked limit;
- .xls, each beside an .xlsx of the same cells: a Parameter sheet of 65536 x 7 cells of 200
  characters (7.8 MB), one of 65536 x 16 cells (1 M) of 200 characters, and the largest
  real layout, 2000 parameter rows.

For tst_CXlsWorkbook (make_crafted_workbooks.py --xls-caps OUTDIR): .xls files just within
and just beyond each of the reader's caps, small enough to be written in a second.

The .xls files are written record by record (Excel 97-2003 BIFF8 records in a compound
file, as [MS-XLS] and [MS-CFB] describe them): a writer library would take minutes for the
larger ones and cannot write a sheet that claims more than it holds.
"""
import os
import struct
import sys
import zipfile

NS_MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
NS_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
NAMES = ["Parameter", "Monitor", "Operation", "AlarmCode"]
MB = 1024 * 1024

# The reader's caps (CXlsWorkbook.h, CXlsxWorkbook.h).
CELL_LIMIT = 250000
REPLY_LIMIT = 16 * MB
FILE_LIMIT = 16 * MB
SHEET_LIMIT = 1000
AREA_LIMIT = 65536 * 64
MAX_ROWS = 65536
MAX_COLS = 256


def write(path, sheets, part_bytes, fill=b" "):
    names = [NAMES[i] if i < len(NAMES) else "Sheet%d" % i for i in range(sheets)]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="%s"><Relationship Id="rId1" '
                   'Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % (NS_PKG, NS_REL))
        z.writestr("xl/workbook.xml", '<?xml version="1.0"?><workbook xmlns="%s" xmlns:r="%s"><sheets>%s</sheets>'
                   '</workbook>' % (NS_MAIN, NS_REL, "".join('<sheet name="%s" sheetId="%d" r:id="rId1"/>' % (n, i + 1)
                                                             for i, n in enumerate(names))))
        z.writestr("xl/_rels/workbook.xml.rels", '<?xml version="1.0"?><Relationships xmlns="%s"><Relationship '
                   'Id="rId1" Type="%s/worksheet" Target="worksheets/big.xml"/></Relationships>' % (NS_PKG, NS_REL))
        head = ('<?xml version="1.0"?><worksheet xmlns="%s"><sheetData>' % NS_MAIN).encode()
        tail = b"</sheetData></worksheet>"
        with z.open("xl/worksheets/big.xml", "w", force_zip64=True) as part:
            part.write(head)
            left = part_bytes - len(head) - len(tail)
            block = fill * max(1, MB // len(fill))
            while left >= len(block):
                part.write(block)
                left -= len(block)
            part.write(b" " * left)
            part.write(tail)


def write_texts(path, sst_bytes):
    """One small sheet and a shared-strings part of many short texts."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="%s"><Relationship Id="rId1" '
                   'Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % (NS_PKG, NS_REL))
        z.writestr("xl/workbook.xml", '<?xml version="1.0"?><workbook xmlns="%s" xmlns:r="%s"><sheets><sheet '
                   'name="Parameter" sheetId="1" r:id="rId1"/></sheets></workbook>' % (NS_MAIN, NS_REL))
        z.writestr("xl/_rels/workbook.xml.rels", '<?xml version="1.0"?><Relationships xmlns="%s"><Relationship '
                   'Id="rId1" Type="%s/worksheet" Target="worksheets/s.xml"/><Relationship Id="rId2" '
                   'Type="%s/sharedStrings" Target="sharedStrings.xml"/></Relationships>' % (NS_PKG, NS_REL, NS_REL))
        z.writestr("xl/worksheets/s.xml", '<?xml version="1.0"?><worksheet xmlns="%s"><sheetData><row r="1">'
                   '<c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>' % NS_MAIN)
        item = b"<si><t>text</t></si>"
        with z.open("xl/sharedStrings.xml", "w", force_zip64=True) as part:
            part.write(('<?xml version="1.0"?><sst xmlns="%s">' % NS_MAIN).encode())
            block = item * (MB // len(item))
            for _ in range(sst_bytes // len(block)):
                part.write(block)
            part.write(b"</sst>")


# --- Excel 97-2003 (.xls) -------------------------------------------------------------

BOF, EOF, CODEPAGE, BOUNDSHEET = 0x0809, 0x000A, 0x0042, 0x0085
SST, CONTINUE, DIMENSION, LABELSST, NUMBER, XF = 0x00FC, 0x003C, 0x0200, 0x00FD, 0x0203, 0x00E0
MAX_RECORD = 8224  # data bytes of one BIFF8 record
HEAD = struct.Struct("<HH")
LABELSST_RECORD = struct.Struct("<HHHHHI")   # type, size, row, column, format, text index
NUMBER_RECORD = struct.Struct("<HHHHHd")     # type, size, row, column, format, value


def record(kind, data=b""):
    return HEAD.pack(kind, len(data)) + data


class Sheet:
    """A sheet's cells as records; rows and columns count from 0. The DIMENSION record
    claims the cells' extent unless claim=(rows, columns) says otherwise."""

    def __init__(self, name, claim=None):
        self.name = name
        self.claim = claim
        self.rows = self.cols = 0
        self.cells = []

    def text(self, row, col, index):
        self.cells.append(LABELSST_RECORD.pack(LABELSST, 10, row, col, 0, index))
        self.rows, self.cols = max(self.rows, row + 1), max(self.cols, col + 1)

    def number(self, row, col, value):
        self.cells.append(NUMBER_RECORD.pack(NUMBER, 14, row, col, 0, value))
        self.rows, self.cols = max(self.rows, row + 1), max(self.cols, col + 1)

    def stream(self):
        rows, cols = self.claim or (self.rows, self.cols)
        return (record(BOF, struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 6))
                + record(DIMENSION, struct.pack("<IIHHH", 0, rows, 0, cols, 0))
                + b"".join(self.cells) + record(EOF))


def sst_records(texts):
    """The shared texts; a text never spans two records (each is at most 8000 characters)."""
    out = []
    kind, body = SST, bytearray(struct.pack("<II", len(texts), len(texts)))
    for t in texts:
        try:
            item = struct.pack("<HB", len(t), 0) + t.encode("latin-1")
        except UnicodeEncodeError:
            chars = t.encode("utf-16-le")
            item = struct.pack("<HB", len(chars) // 2, 1) + chars
        assert len(item) <= MAX_RECORD
        if len(body) + len(item) > MAX_RECORD:
            out.append(record(kind, bytes(body)))
            kind, body = CONTINUE, bytearray()
        body += item
    out.append(record(kind, bytes(body)))
    return b"".join(out)


def workbook_stream(sheets, texts, dates=False):
    """dates: the cells' format (XF record 0) is the built-in date format 14."""
    bof = record(BOF, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 6))
    codepage = record(CODEPAGE, struct.pack("<H", 1200))
    if dates:
        codepage += record(XF, struct.pack("<HH", 0, 14) + bytes(16))
    sst = sst_records(texts) if texts else b""
    streams = [s.stream() for s in sheets]
    names = [s.name.encode("latin-1") for s in sheets]
    offset = len(bof) + len(codepage) + sum(4 + 8 + len(n) for n in names) + len(sst) + 4
    bound = []
    for name, stream in zip(names, streams):
        bound.append(record(BOUNDSHEET, struct.pack("<IBBBB", offset, 0, 0, len(name), 0) + name))
        offset += len(stream)
    return bof + codepage + b"".join(bound) + sst + record(EOF) + b"".join(streams)


def compound_file(stream):
    """A version 4 compound file (4096-byte sectors) holding one stream, "Workbook"."""
    sector = 4096
    free, end, fat_mark, none = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF
    # Longer than the mini stream's cut-off, so that the stream lies in whole sectors; the
    # zeros after the last record read as the end of the stream.
    stream = stream + bytes(max(0, sector + 1 - len(stream)))
    data = -(-len(stream) // sector)
    fats = 1
    while fats * (sector // 4) < fats + 1 + data:
        fats += 1
    assert fats <= 109
    fat = [fat_mark] * fats + [end] + [fats + 2 + i for i in range(data - 1)] + [end]
    fat += [free] * (fats * (sector // 4) - len(fat))
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + bytes(16)
              + struct.pack("<HHHHH", 0x003E, 0x0004, 0xFFFE, 12, 6) + bytes(6)
              + struct.pack("<IIIIIIIII", 1, fats, fats, 0, 4096, end, 0, end, 0)
              + struct.pack("<109I", *(list(range(fats)) + [free] * (109 - fats))))

    def entry(name, kind, child, start, size):
        encoded = (name + "\0").encode("utf-16-le") if name else b""
        return (encoded.ljust(64, b"\0") + struct.pack("<HBB", len(encoded), kind, 1 if name else 0)
                + struct.pack("<III", none, none, child) + bytes(16 + 4 + 16) + struct.pack("<IQ", start, size))

    directory = (entry("Root Entry", 5, 1, end, 0) + entry("Workbook", 2, none, fats + 1, len(stream))
                 + entry("", 0, none, 0, 0) * (sector // 128 - 2))
    return (header.ljust(sector, b"\0") + struct.pack("<%dI" % len(fat), *fat) + directory
            + stream.ljust(data * sector, b"\0"))


def write_xls(path, sheets, texts=(), dates=False):
    with open(path, "wb") as f:
        f.write(compound_file(workbook_stream(sheets, list(texts), dates)))


def write_xlsx(path, sheets, texts):
    """The same cells as an .xlsx package (shared texts, as a spreadsheet program saves them)."""
    def col_name(c):
        name = ""
        c += 1
        while c:
            c, r = divmod(c - 1, 26)
            name = chr(65 + r) + name
        return name

    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="%s"><Relationship Id="rId1" '
                   'Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % (NS_PKG, NS_REL))
        z.writestr("xl/workbook.xml", '<?xml version="1.0"?><workbook xmlns="%s" xmlns:r="%s"><sheets>%s</sheets>'
                   '</workbook>' % (NS_MAIN, NS_REL, "".join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>'
                                                             % (s.name, i + 1, i + 1) for i, s in enumerate(sheets))))
        z.writestr("xl/_rels/workbook.xml.rels", '<?xml version="1.0"?><Relationships xmlns="%s">%s<Relationship '
                   'Id="rIdS" Type="%s/sharedStrings" Target="sharedStrings.xml"/></Relationships>'
                   % (NS_PKG, "".join('<Relationship Id="rId%d" Type="%s/worksheet" Target="worksheets/s%d.xml"/>'
                                      % (i + 1, NS_REL, i + 1) for i in range(len(sheets))), NS_REL))
        with z.open("xl/sharedStrings.xml", "w", force_zip64=True) as part:
            part.write(('<?xml version="1.0"?><sst xmlns="%s">' % NS_MAIN).encode())
            for t in texts:
                part.write(("<si><t>%s</t></si>" % t.replace("&", "&amp;").replace("<", "&lt;")).encode())
            part.write(b"</sst>")
        for i, s in enumerate(sheets):
            with z.open("xl/worksheets/s%d.xml" % (i + 1), "w", force_zip64=True) as part:
                part.write(('<?xml version="1.0"?><worksheet xmlns="%s"><sheetData>' % NS_MAIN).encode())
                row = -1
                for cell in s.cells:
                    kind, _, r, c = struct.unpack_from("<HHHH", cell)
                    if r != row:
                        part.write(b"%s<row r=\"%d\">" % (b"</row>" if row >= 0 else b"", r + 1))
                        row = r
                    ref = ("%s%d" % (col_name(c), r + 1)).encode()
                    if kind == LABELSST:
                        part.write(b'<c r="%s" t="s"><v>%d</v></c>' % (ref, struct.unpack_from("<I", cell, 10)[0]))
                    else:
                        part.write(b'<c r="%s"><v>%r</v></c>' % (ref, struct.unpack_from("<d", cell, 10)[0]))
                part.write(b"%s</sheetData></worksheet>" % (b"</row>" if row >= 0 else b""))


def texts_of(count, length):
    """count different texts of length characters each."""
    return [("Text %d " % i).ljust(length, "abcdefghij"[i % 10]) for i in range(count)]


def filled(name, rows, cols, texts):
    sheet = Sheet(name)
    for r in range(rows):
        for c in range(cols):
            sheet.text(r, c, (r * cols + c) % len(texts))
    return sheet


def real_layout():
    """The largest definition workbook in use: 2000 parameter rows (groups of 100, the end
    row in the last row the load reads), and the other sheets as the load wants them."""
    texts, index = [], {}

    def add(t):
        if t not in index:
            index[t] = len(texts)
            texts.append(t)
        return index[t]

    def row(sheet, r, values):
        for c, v in enumerate(values):
            if isinstance(v, str):
                sheet.text(r, c, add(v))
            else:
                sheet.number(r, c, v)

    par = Sheet("Parameter")
    row(par, 0, ["Code", "Name", "Setting Range", "Default", "Mark", "Unit", "Width", "Decimals", "Min", "Max",
                 "Address"])
    for r in range(1, 1998):
        group, item = divmod(r - 1, 100)
        if item == 0:
            row(par, r, ["P%d Group" % group])
        else:
            row(par, r, ["P%d.%02d" % (group, item), "Parameter %d" % r, "0: Off\n1: On\n2: Auto", "1", "\u2605",
                         "rpm", "16", 1, -1000, 1000, r])
    row(par, 1998, ["SECTION_END"])
    mon = Sheet("Monitor")
    row(mon, 0, ["Item", "Name", "Unit", "Address"])
    for r in range(1, 31):
        row(mon, r, ["U0.%02d" % r, "Speed", "rpm", str(4096 + r)])
    row(mon, 31, ["SECTION_END"])
    op = Sheet("Operation")
    row(op, 0, ["Item", "Register"])
    for r in range(1, 30):
        row(op, r, ["Row %d" % r, str(4094 + r)])
    row(op, 30, ["SECTION_END"])
    al = Sheet("AlarmCode")
    row(al, 0, ["Code", "Short", "Text"])
    row(al, 1, ["RUN_STATES"])
    row(al, 2, [0, "stop", "Stopped"])
    row(al, 3, ["ALARM_CODE"])
    for r in range(4, 54):
        row(al, r, [r - 3, "Er.%02d" % (r - 3), "Alarm %d" % (r - 3)])
    row(al, 54, ["COM_ALARM_CODE"])
    row(al, 55, ["SECTION_END"])
    return [par, mon, op, al], texts


def write_bench_xls(out):
    for name, rows, cols, count in (("65536x7-200chars", 65536, 7, 7000), ("1Mcells-200chars", 65536, 16, 1000)):
        texts = texts_of(count, 200)
        sheets = [filled("Parameter", rows, cols, texts)]
        write_xls(os.path.join(out, name + ".xls"), sheets, texts)
        write_xlsx(os.path.join(out, name + ".xlsx"), sheets, texts)
    sheets, texts = real_layout()
    write_xls(os.path.join(out, "real-2000-rows.xls"), sheets, texts)
    write_xlsx(os.path.join(out, "real-2000-rows.xlsx"), sheets, texts)


def write_caps_xls(out):
    """Each file is named after the cap it tests and whether it lies within or beyond it."""
    def numbers(name, count, cols=4, claim=None):
        sheet = Sheet(name, claim)
        for i in range(count):
            sheet.number(i // cols, i % cols, i)
        return sheet

    path = lambda name: os.path.join(out, name + ".xls")
    # Cells: numbers, so that their texts stay far within the bytes handed over.
    write_xls(path("cells-within"), [numbers("Parameter", CELL_LIMIT - 10), numbers("Monitor", 10)])
    write_xls(path("cells-beyond"), [numbers("Parameter", CELL_LIMIT - 10), numbers("Monitor", 11)])
    # Bytes: cells of one shared text of 8000 characters, 16 000 bytes each as handed over.
    long_text = texts_of(1, 8000)
    per_cell = 24 + 2 * 8000
    write_xls(path("bytes-within"), [filled("Parameter", REPLY_LIMIT // per_cell - 2, 1, long_text)], long_text)
    write_xls(path("bytes-beyond"), [filled("Parameter", REPLY_LIMIT // per_cell + 1, 1, long_text)], long_text)
    # Dimensions: a sheet of one cell that claims a larger used area.
    write_xls(path("area-within"), [numbers("Parameter", 1, claim=(MAX_ROWS, AREA_LIMIT // MAX_ROWS))])
    write_xls(path("area-beyond"), [numbers("Parameter", 1, claim=(MAX_ROWS, AREA_LIMIT // MAX_ROWS + 1))])
    write_xls(path("rows-beyond"), [numbers("Parameter", 1, claim=(MAX_ROWS + 1, 1))])
    write_xls(path("columns-beyond"), [numbers("Parameter", 1, claim=(1, MAX_COLS + 1))])
    # Area over the sheets read together: each within alone.
    half = (MAX_ROWS, AREA_LIMIT // MAX_ROWS // 2 + 1)
    write_xls(path("area-beyond-in-sum"), [numbers("Parameter", 1, claim=half), numbers("Monitor", 1, claim=half)])
    # Sheets.
    write_xls(path("sheets-within"), [numbers("Parameter", 1)] + [Sheet("S%d" % i) for i in range(SHEET_LIMIT - 1)])
    write_xls(path("sheets-beyond"), [numbers("Parameter", 1)] + [Sheet("S%d" % i) for i in range(SHEET_LIMIT)])
    # The file itself: padding after the workbook's records.
    with open(path("file-within"), "wb") as f:
        f.write(compound_file(workbook_stream([numbers("Parameter", 1)], []).ljust(FILE_LIMIT - 8 * 4096, b"\0")))
    with open(path("file-beyond"), "wb") as f:
        f.write(compound_file(workbook_stream([numbers("Parameter", 1)], []).ljust(FILE_LIMIT, b"\0")))
    # Time: FreeXL turns a date into text by counting its days one by one, so that a few
    # dates two billion days on keep it busy for minutes while it opens the file.
    far = Sheet("Parameter")
    for r in range(20):
        far.number(r, 0, 2.0e9)
    write_xls(path("far-dates"), [far], dates=True)
    sheets, texts = real_layout()
    write_xls(path("real-layout"), sheets, texts)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--xls-caps":
        os.makedirs(sys.argv[2], exist_ok=True)
        write_caps_xls(sys.argv[2])
        sys.exit(0)
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "ten-sheets-one-part.xlsx"), 10, 250 * MB)
    write(os.path.join(out, "forty-sheets-one-part.xlsx"), 40, 250 * MB)
    write(os.path.join(out, "whitespace-250MB.xlsx"), 1, 250 * MB)
    # Cells without references count on along the row: every cell is kept.
    write(os.path.join(out, "dense-cells-15MB.xlsx"), 4, 15 * MB // 4, b"<row><c><v>1</v></c><c><v>2.5</v></c><c><v>3</v></c></row>")
    write_texts(os.path.join(out, "texts-15MB.xlsx"), 15 * MB)
    write_bench_xls(out)
