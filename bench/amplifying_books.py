#!/usr/bin/python3
# Workbooks that are small on disk and huge once read, for the memory benchmark:
#   amplifying_books.py xls <file.xls>    200,000 cells all showing one 8,000-character shared string
#   amplifying_books.py xlsx <file.xlsx>  10,000,000 shared strings and 16,000,000 cells in 1.1 MB (deflate
#                                         packs these parts about 1:500 at best)
import sys
import zipfile

kind, path = sys.argv[1], sys.argv[2]
if kind == 'xls':
    import xlwt
    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet('Дефектура')
    text = 'Аспирин ' * 1000  # 8,000 characters
    for r in range(800):
        row = sheet.row(r)
        for c in range(250):
            row.write(c, text)
    book.save(path)
    sys.exit(0)

NS = 'http://schemas.openxmlformats.org/'
parts = {
    '[Content_Types].xml': '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="' + NS + 'package/2006/content-types"/>',
    '_rels/.rels': '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="' + NS + 'package/2006/relationships">'
                   '<Relationship Id="rId1" Type="' + NS + 'officeDocument/2006/relationships/officeDocument" '
                   'Target="xl/workbook.xml"/></Relationships>',
    'xl/workbook.xml': '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="' + NS + 'spreadsheetml/2006/main" '
                       'xmlns:r="' + NS + 'officeDocument/2006/relationships"><sheets>'
                       '<sheet name="A" sheetId="1" r:id="rId1"/></sheets></workbook>',
    'xl/_rels/workbook.xml.rels': '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="' + NS +
                                  'package/2006/relationships"><Relationship Id="rId1" Type="' + NS +
                                  'officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
                                  '<Relationship Id="rId2" Type="' + NS +
                                  'officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
                                  '</Relationships>',
}
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for name, text in parts.items():
        z.writestr(name, text)
    with z.open('xl/sharedStrings.xml', 'w', force_zip64=True) as f:
        f.write(('<sst xmlns="' + NS + 'spreadsheetml/2006/main">').encode())
        chunk = b'<si><t/></si>' * 100000
        for _ in range(100):
            f.write(chunk)
        f.write(b'</sst>')
    with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as f:
        f.write(('<worksheet xmlns="' + NS + 'spreadsheetml/2006/main"><sheetData>').encode())
        row = b'<row>' + b'<c t="s"><v>0</v></c>' * 1000 + b'</row>'
        for _ in range(16):
            f.write(row * 1000)
        f.write(b'</sheetData></worksheet>')
