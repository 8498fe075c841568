#!/usr/bin/python3
"""Writes xls_fixture.xls, a small Excel 97-2003 workbook, for the workbook reader's tests:
texts (one with line feeds, one with a non-Latin mark), whole and fractional numbers, a
negative number, a date, a date with time, and an empty cell inside the used area.

Run from this folder:  /usr/bin/python3 make_xls_fixture.py   (Debian: python3-xlwt)
"""
import datetime

import xlwt

wb = xlwt.Workbook(encoding="utf-8")
alarms = wb.add_sheet("AlarmCode")   # found by name, not by place
alarms.write(0, 0, "Code")
alarms.write(1, 0, "RUN_STATES")
alarms.write(2, 0, 0)
alarms.write(2, 1, "stop")
alarms.write(3, 0, "SECTION_END")

param = wb.add_sheet("Parameter")
date_style = xlwt.easyxf(num_format_str="YYYY-MM-DD")
datetime_style = xlwt.easyxf(num_format_str="YYYY-MM-DD HH:MM:SS")
param.write(0, 0, "Code")
param.write(0, 1, "Name")
param.write(1, 0, "P0.00")
param.write(1, 1, "Control mode")
param.write(1, 2, "0: Position mode\n1: Speed mode")
param.write(1, 3, "5")
param.write(1, 4, "\u2605")
# column F (index 5) left empty inside the used area
param.write(1, 6, "16")
param.write(1, 7, 2)
param.write(1, 8, -3000)
param.write(1, 9, 12.7)
param.write(1, 10, 65535)
param.write(2, 0, "Dates")
param.write(2, 1, datetime.date(2024, 3, 1), date_style)          # serial 45352
param.write(2, 2, datetime.datetime(2024, 3, 1, 18, 0, 0), datetime_style)  # 45352.75
param.write(2, 3, datetime.date(1900, 2, 28), date_style)         # serial 59
param.write(3, 0, "SECTION_END")

wb.save("xls_fixture.xls")
print("wrote xls_fixture.xls")
