#!/usr/bin/python3
"""Reads a spreadsheet file back with an independent reader and prints its cells as JSON.

Cells are [type, value]: "s" text, "n" number, "d" date (ISO text), "e" empty.
"""
import json
import sys


def read_xlsx(path):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    ws = wb.worksheets[0]
    rows = []
    for row in ws.iter_rows():
        cells = []
        for c in row:
            v = c.value
            if v is None:
                cells.append(["e", None])
            elif c.is_date:
                cells.append(["d", v.isoformat()])
            elif isinstance(v, (int, float)):
                cells.append(["n", float(v), c.number_format])
            else:
                cells.append(["s", str(v)])
        rows.append(cells)
    return {"title": wb.properties.title, "sheets": len(wb.worksheets),
            "merged": [str(r) for r in ws.merged_cells.ranges], "rows": rows,
            "bold": [[bool(c.font and c.font.b) for c in row] for row in ws.iter_rows()]}


def read_ods(path):
    from odf.opendocument import load
    from odf.table import Table, TableRow, TableCell, CoveredTableCell
    from odf.namespaces import TABLENS, OFFICENS
    from odf import teletype
    doc = load(path)
    tables = doc.spreadsheet.getElementsByType(Table)
    rows = []
    for tr in tables[0].getElementsByType(TableRow):
        cells = []
        for cell in tr.childNodes:
            if cell.qname[1] not in ("table-cell", "covered-table-cell"):
                continue
            repeat = int(cell.attributes.get((TABLENS, "number-columns-repeated"), 1))
            vtype = cell.attributes.get((OFFICENS, "value-type"))
            text = "\n".join(teletype.extractText(p) for p in cell.childNodes if p.qname[1] == "p")
            for _ in range(repeat):
                if cell.qname[1] == "covered-table-cell" or vtype is None:
                    cells.append(["e", None])
                elif vtype == "float":
                    cells.append(["n", float(cell.attributes[(OFFICENS, "value")])])
                elif vtype == "date":
                    cells.append(["d", cell.attributes[(OFFICENS, "date-value")]])
                else:
                    cells.append(["s", text])
        rows.append(cells)
    from odf.dc import Title
    titles = doc.meta.getElementsByType(Title)
    title = teletype.extractText(titles[0]) if titles else None
    return {"title": title, "sheets": len(tables), "rows": rows, "mimetype": doc.mimetype}


def read_xls(path):
    import xlrd
    import datetime
    book = xlrd.open_workbook(path, formatting_info=True)
    sh = book.sheet_by_index(0)
    rows = []
    for r in range(sh.nrows):
        cells = []
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                cells.append(["e", None])
            elif cell.ctype == xlrd.XL_CELL_DATE:
                cells.append(["d", xlrd.xldate.xldate_as_datetime(cell.value, book.datemode).isoformat()])
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                cells.append(["n", float(cell.value)])
            else:
                cells.append(["s", cell.value])
        rows.append(cells)
    raw = open(path, "rb").read()
    # Row heights in twips as the ROW records give them (0 where a row has none).
    heights = [sh.rowinfo_map[r].height if r in sh.rowinfo_map else 0 for r in range(sh.nrows)]
    return {"sheets": book.nsheets, "rows": rows, "merged": [list(m) for m in sh.merged_cells], "heights": heights,
            "title_in_summary": b"OVWeb-XLS-Report" in raw}


def main():
    kind, path = sys.argv[1], sys.argv[2]
    reader = {"xlsx": read_xlsx, "ods": read_ods, "xls": read_xls}[kind]
    print(json.dumps(reader(path), ensure_ascii=False))


if __name__ == "__main__":
    main()
