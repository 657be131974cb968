#!/usr/bin/python3
"""Prints a workbook as JSON for the export tests: per sheet its cells (value, type, number
format, bold, font and fill colours, alignment, the four border edges; empty cells only where a
border or fill shows), merged ranges, column widths and conditional formatting rules (range,
type, operator, formulas, stopIfTrue, priority, fill and font)."""
import json
import sys

import openpyxl


def colour(c):
    if c is None or c.rgb is None or not isinstance(c.rgb, str):
        return None
    return c.rgb[-6:].upper()


def dxf_of(rule):
    d = rule.dxf
    out = {}
    if d is None:
        return out
    if d.fill is not None:
        f = d.fill
        out["fill"] = colour(f.bgColor) or colour(f.fgColor)
        out["pattern"] = f.patternType
    if d.font is not None:
        out["font"] = colour(d.font.color) if d.font.color is not None else None
    return out


def main(path):
    wb = openpyxl.load_workbook(path)
    sheets = []
    for ws in wb.worksheets:
        cells = {}
        # Only the stored cells: a sheet may reach XFD1048576.
        for (_, _), c in sorted(ws._cells.items()):
            if True:
                b = c.border
                edges = {e: getattr(b, e).style if b is not None and getattr(b, e) is not None else None
                         for e in ("left", "top", "bottom", "right")}
                # Empty cells only where a border or a fill shows on them.
                if c.value is None and not any(edges.values()) and c.fill.patternType != "solid":
                    continue
                v = c.value
                if hasattr(v, "isoformat"):
                    v = v.isoformat()
                cells[c.coordinate] = {
                    "v": v,
                    "t": c.data_type,
                    "fmt": c.number_format,
                    "bold": bool(c.font.b),
                    "font": colour(c.font.color) if c.font.color is not None else None,
                    "fill": colour(c.fill.fgColor) if c.fill.patternType == "solid" else None,
                    "align": c.alignment.horizontal,
                    **edges,
                }
        rules = []
        for rng, lst in ws.conditional_formatting._cf_rules.items():
            for r in lst:
                rules.append({"range": str(rng.sqref), "type": r.type, "op": r.operator,
                              "formula": list(r.formula), "stop": bool(r.stopIfTrue),
                              "priority": r.priority, **dxf_of(r)})
        rules.sort(key=lambda r: r["priority"])
        widths = {k: d.width for k, d in ws.column_dimensions.items() if d.width}
        sheets.append({"name": ws.title, "cells": cells, "merges": [str(m) for m in ws.merged_cells.ranges],
                       "rules": rules, "widths": widths})
    json.dump({"sheets": sheets}, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
