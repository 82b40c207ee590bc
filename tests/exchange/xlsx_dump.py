#!/usr/bin/python3
"""Prints an .xlsx sheet as an independent reader sees it, one line per item (tab-separated):
dim <range>
width <column letter> <whole width>
cell <ref> <type> <value> <number format> <bold> <size> <fill> <border> <wrap>
"""
import sys

import openpyxl
from openpyxl.utils import get_column_letter


def main(path):
    sheet = openpyxl.load_workbook(path).active
    out = ["dim\t" + sheet.dimensions]
    for col in range(1, 19):
        letter = get_column_letter(col)
        out.append("width\t%s\t%d" % (letter, int(sheet.column_dimensions[letter].width or 0)))
    for row in sheet.iter_rows():
        for c in row:
            fill = c.fill.fgColor.rgb if c.fill and c.fill.fill_type == "solid" else "-"
            out.append("\t".join([
                "cell", c.coordinate, c.data_type, "" if c.value is None else str(c.value), c.number_format,
                "1" if c.font.b else "0", str(int(c.font.sz or 0)), str(fill),
                c.border.left.style or "-", "1" if c.alignment.wrap_text else "0"]))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
