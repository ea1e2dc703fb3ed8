#!/usr/bin/env python3
"""Reads the files an export wrote as a user's script would, with openpyxl and
pandas, and checks the cells a JSON file of checks names.

    export_readback.py CHECKS.json

CHECKS.json is a list of readings:
  {"file": PATH, "reader": "openpyxl" | "pandas-xlsx" | "pandas-csv",
   "options": {...},   # pandas.read_csv's keyword arguments (pandas-csv)
   "cells": [{"row": N, "column": TITLE, "kind": KIND, "value": V,
              "format": F, "bold": B}, ...],
   "numeric": [TITLE, ...],   # columns pandas reads as numbers
   "titles": [TITLE, ...],    # the title row, whole and in order
   "rows": N}                 # how many rows there are under the titles
row 1 is the first row under the titles, -1 the last. KIND: "text" (a string equal to V,
never a formula), "number" (a number equal to V), "date" (a date or date and
time on the day V, "aaaa-mm-dd"), "blank". "format" (openpyxl) is the cell's
number format, "bold" (openpyxl) whether its font is bold.

Exit status: 0 when every check holds, 1 when one fails (each failure said on
a line), 77 when openpyxl or pandas is missing.
"""
import datetime
import json
import math
import numbers
import sys

try:
    import openpyxl
    import openpyxl.utils.escape
    import pandas
except ImportError as missing:
    print(f"sem o módulo {missing.name}")
    sys.exit(77)


def read_openpyxl(path):
    # Formulas stay formulas (data_only=False): a cell that became one says so.
    sheet = openpyxl.load_workbook(path).worksheets[0]
    rows = list(sheet.iter_rows())
    titles = [c.value for c in rows[0]]

    def cell(row, column):
        return rows[row][titles.index(column)]

    return titles, cell, len(rows) - 1


# OOXML keeps a character XML cannot hold as such (a carriage return) as
# "_x000D_"; Excel and LibreOffice read it back as the character, openpyxl
# 3.0.9 (Debian 12's) leaves the escape in the text, as pandas then does. A
# text read from an XLSX is decoded as those spreadsheets decode it, and the
# decoding said, so that the check is of what the file holds.
decoded = []


def spreadsheet_text(value, where):
    if isinstance(value, str) and "_x" in value:
        text = openpyxl.utils.escape.unescape(value)
        if text != value:
            decoded.append(f"{where}: {value!r} lido por openpyxl, {text!r} como o Excel e o LibreOffice o leem")
            return text
    return value


def read_pandas(path, reader, options):
    if reader == "pandas-xlsx":
        frame = pandas.read_excel(path, engine="openpyxl", **options)
    else:
        frame = pandas.read_csv(path, **options)
    return frame


def is_number(v):
    return isinstance(v, numbers.Number) and not isinstance(v, bool)


def same_number(a, b):
    return is_number(a) and not math.isnan(a) and abs(a - b) <= 1e-9 * max(1.0, abs(b))


def as_date(v):
    if isinstance(v, (datetime.datetime, pandas.Timestamp)) and not pandas.isna(v):
        return v.date()
    return None


def check_value(kind, expected, value, formula):
    """What is wrong with `value`, or None."""
    if formula:
        return f"uma fórmula: {value!r}"
    if kind == "text":
        ok = isinstance(value, str) and value == expected
    elif kind == "number":
        ok = same_number(value, expected)
    elif kind == "date":
        ok = as_date(value) == datetime.date.fromisoformat(expected)
    elif kind == "blank":
        ok = value is None or (not isinstance(value, str) and pandas.isna(value))
    else:
        return f"tipo de verificação desconhecido {kind}"
    return None if ok else f"esperado {kind} {expected!r}, lido {type(value).__name__} {value!r}"


def run(reading):
    path, reader = reading["file"], reading["reader"]
    failures = []
    checks = 0

    def fail(what):
        failures.append(f"{path} ({reader}): {what}")

    if reader == "openpyxl":
        titles, cell, sheet_rows = read_openpyxl(path)
    else:
        frame = read_pandas(path, reader, reading.get("options", {}))
        titles = list(frame.columns)
    if "rows" in reading:
        checks += 1
        count = len(frame) if reader != "openpyxl" else sheet_rows
        if count != reading["rows"]:
            fail(f"{count} linhas, esperadas {reading['rows']}")
    if "titles" in reading:
        checks += 1
        if titles != reading["titles"]:
            fail(f"títulos {titles!r}, esperados {reading['titles']!r}")
    for column in reading.get("numeric", []):
        checks += 1
        if column not in titles:
            fail(f"sem a coluna {column!r}")
        elif not pandas.api.types.is_numeric_dtype(frame[column]):
            fail(f"a coluna {column!r} não é de números: {frame[column].dtype} {list(frame[column])!r}")
    for c in reading.get("cells", []):
        checks += 1
        where = f"linha {c['row']}, coluna {c['column']!r}"
        if c["column"] not in titles:
            fail(f"{where}: sem a coluna")
            continue
        if reader == "openpyxl":
            x = cell(c["row"], c["column"])
            value = spreadsheet_text(x.value, f"{path} ({reader}), {where}")
            problem = check_value(c["kind"], c.get("value"), value, x.data_type == "f")
            if not problem and "format" in c and x.number_format != c["format"]:
                problem = f"formato {x.number_format!r}, esperado {c['format']!r}"
            if not problem and "bold" in c and bool(x.font.b) != c["bold"]:
                problem = f"negrito {bool(x.font.b)}, esperado {c['bold']}"
        else:
            if c["row"] > len(frame):
                fail(f"{where}: só há {len(frame)} linhas")
                continue
            at = c["row"] - 1 if c["row"] > 0 else c["row"]
            value = frame[c["column"]].iloc[at]
            if reader == "pandas-xlsx":
                value = spreadsheet_text(value, f"{path} ({reader}), {where}")
            problem = check_value(c["kind"], c.get("value"), value, False)
        if problem:
            fail(f"{where}: {problem}")
    return checks, failures


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        readings = json.load(f)
    checks, failures = 0, []
    for reading in readings:
        n, failed = run(reading)
        checks += n
        failures += failed
    for line in decoded:
        print(f"decodificado: {line}")
    for line in failures:
        print(line)
    print(f"{checks} verificações, {len(failures)} falhas (openpyxl {openpyxl.__version__}, pandas {pandas.__version__})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
