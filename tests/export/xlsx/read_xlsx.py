"""Reads a workbook the way a spreadsheet program would and prints what it
found as JSON, so the C++ tests can judge the writer by an independent reader.

Usage: read_xlsx.py FILE.xlsx
"""
import json
import sys
import zipfile
import zlib
import xml.etree.ElementTree as ET

import openpyxl

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"


def colour(c):
    if c is None or c.type != "rgb":
        return None
    return c.rgb


def cell_info(cell):
    value = cell.value
    fill = cell.fill
    return {
        "value": value,
        "kind": type(value).__name__,
        "dataType": cell.data_type,
        "numberFormat": cell.number_format,
        "bold": bool(cell.font.b),
        "size": cell.font.sz,
        "fontColour": colour(cell.font.color),
        "fill": fill.fgColor.rgb if fill.fill_type == "solid" else None,
        "top": cell.border.top.style,
        "bottom": cell.border.bottom.style,
    }


def main(path):
    out = {"entries": [], "sheets": []}
    with zipfile.ZipFile(path) as z:
        out["testzip"] = z.testzip()  # first bad entry, or None
        for info in z.infolist():
            data = z.read(info.filename)
            if info.filename.endswith(".xml") or info.filename.endswith(".rels"):
                ET.fromstring(data)  # every part must be well-formed XML
            out["entries"].append({
                "name": info.filename,
                "method": info.compress_type,
                "crc": info.CRC,
                "zlibCrc": zlib.crc32(data),
                "size": info.file_size,
                "compressedSize": info.compress_size,
                "dateTime": list(info.date_time),
                "utf8Flag": bool(info.flag_bits & 0x800),
            })
        written = []  # cell references present in each worksheet part, in order
        for i in range(1, 1 + sum(n.startswith("xl/worksheets/") for n in z.namelist())):
            sheet = ET.fromstring(z.read("xl/worksheets/sheet%d.xml" % i))
            written.append([c.get("r") for c in sheet.iter(MAIN + "c")])
        book = ET.fromstring(z.read("xl/workbook.xml"))
        out["definedNames"] = [
            {"name": d.get("name"), "localSheetId": d.get("localSheetId"),
             "hidden": d.get("hidden"), "text": d.text}
            for d in book.iter(MAIN + "definedName")
        ]

    wb = openpyxl.load_workbook(path)
    for ws, refs in zip(wb.worksheets, written):
        cells = {ref: cell_info(ws[ref]) for ref in refs}
        widths = {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth}
        out["sheets"].append({
            "title": ws.title,
            "freezePanes": ws.freeze_panes,
            "autoFilter": ws.auto_filter.ref,
            "maxRow": ws.max_row,
            "maxColumn": ws.max_column,
            "widths": widths,
            "cells": cells,
        })
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
