#!/usr/bin/python3
"""Writes openpyxl_fixture.xlsx, a workbook as openpyxl writes it (absolute relationship
targets such as "/xl/worksheets/sheet1.xml"), for the workbook reader's tests.

openpyxl 3.0 writes texts as inline strings (t="inlineStr"); should a version write them
to the shared strings part instead, the Operation sheet's texts are rewritten afterwards
as inline strings, so the fixture always holds both absolute targets and inline strings.

Run from this folder:  /usr/bin/python3 make_openpyxl_fixture.py   (Debian: python3-openpyxl)
"""
import datetime
import re
import shutil
import zipfile
from xml.sax.saxutils import escape

import openpyxl

OUT = "openpyxl_fixture.xlsx"

wb = openpyxl.Workbook()
notes = wb.active
notes.title = "Notes"
notes["A1"] = "Sheets are found by name; this one comes first."

param = wb.create_sheet("Parameter")
param.append(["Code", "Name", "Setting Range", "Default", "Mark", "Unit", "Width",
              "Decimals", "Min", "Max", "Address"])
param.append(["P0 Basic Settings"])
param.append(["P0.00", "Control mode", "0: Position mode\n1: Speed mode\n2: Torque mode",
              "5", "\u2605", None, "16", 0, 0, 5, 0])
param.append(["P0.01", "Torque limit", "-300.0~300.0", "-300.0", "", "%", "16",
              1, -3000, 3000, 1])
param["A5"] = "P0.02"
param["B5"] = "Commissioning date"
param["H5"] = datetime.date(2024, 3, 1)   # a date: a serial number with a date format
param["I5"] = True                         # a logical value
param["J5"] = "=J4*2"                      # a formula: openpyxl stores no cached result
param["K5"] = 12.7
param["A6"] = "SECTION_END"

op = wb.create_sheet("Operation")
op.append(["Item", "Register"])
op.append(["Speed read-out", "4096"])
op.append(["  padded & <escaped>  ", "4097"])
op.append(["Two\nlines", 4098])
op.append(["SECTION_END"])

wb.save(OUT)


def inline_strings(sheet_xml, shared):
    """Turns <c ... t="s"><v>n</v></c> into <c ... t="inlineStr"><is><t>text</t></is></c>."""
    def repl(m):
        attrs, index = m.group(1), int(m.group(2))
        text = escape(shared[index])
        return '<c%s t="inlineStr"><is><t xml:space="preserve">%s</t></is></c>' % (attrs, text)
    return re.sub(r'<c([^>]*?) t="s"><v>(\d+)</v></c>', repl, sheet_xml)


def shared_strings(xml):
    items = re.findall(r"<si>(.*?)</si>", xml, re.S)
    out = []
    for item in items:
        texts = re.findall(r"<t[^>]*>(.*?)</t>", item, re.S)
        raw = "".join(texts)
        out.append(raw.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"')
                   .replace("&amp;", "&"))
    return out


with zipfile.ZipFile(OUT) as src:
    parts = {name: src.read(name) for name in src.namelist()}
    order = src.namelist()

workbook_xml = parts["xl/workbook.xml"].decode()
rels_xml = parts["xl/_rels/workbook.xml.rels"].decode()
rid = re.search(r'<sheet[^>]*name="Operation"[^>]*r:id="(rId\d+)"', workbook_xml)
if rid is None:
    rid = re.search(r'<sheet[^>]*r:id="(rId\d+)"[^>]*name="Operation"', workbook_xml)
target = re.search(r'<Relationship[^>]*Id="%s"[^>]*/>' % rid.group(1), rels_xml).group(0)
target = re.search(r'Target="([^"]+)"', target).group(1)
assert target.startswith("/"), "openpyxl was expected to write absolute targets: " + target
sheet_part = target.lstrip("/")
if "xl/sharedStrings.xml" in parts:
    shared = shared_strings(parts["xl/sharedStrings.xml"].decode())
    parts[sheet_part] = inline_strings(parts[sheet_part].decode(), shared).encode()
assert b'inlineStr' in parts[sheet_part]

tmp = OUT + ".tmp"
with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as dst:
    for name in order:
        dst.writestr(name, parts[name])
shutil.move(tmp, OUT)
print("wrote", OUT)
