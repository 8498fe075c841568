#!/usr/bin/env python3
"""Writes crafted .xlsx files that once froze or ballooned the workbook reader, for
bench_OpenWorkbook: a workbook listing 10 (and 40) sheets that all name one large part, and
one whose Parameter sheet is 250 MB of white space. Each is a small file on disk. Two more
hold as much as the reader takes before it refuses: a sheet of dense cells and a table of
texts, each just under the unpacked limit.

Usage: make_crafted_workbooks.py OUTDIR
"""
import os
import sys
import zipfile

NS_MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
NS_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
NAMES = ["Parameter", "Monitor", "Operation", "AlarmCode"]
MB = 1024 * 1024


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


if __name__ == "__main__":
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
