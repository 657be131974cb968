#!/usr/bin/python3
"""Counts a workbook's rows back for the export tests: per sheet its name, the number of rows
below the heading row, and the column-A numbers of those rows in runs ("1-65000"), read in
streaming mode so that long sheets stay cheap."""
import json
import sys

import openpyxl


def main(path):
    wb = openpyxl.load_workbook(path, read_only=True)
    sheets = []
    for ws in wb.worksheets:
        rows = 0
        runs = []
        for row in ws.iter_rows(min_row=2, max_col=1, values_only=True):
            rows += 1
            v = row[0]
            if isinstance(v, (int, float)):
                v = int(v)
                if runs and runs[-1][1] == v - 1:
                    runs[-1][1] = v
                else:
                    runs.append([v, v])
        sheets.append({"name": ws.title, "rows": rows, "runs": ["%d-%d" % (a, b) for a, b in runs]})
    json.dump({"sheets": sheets}, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
