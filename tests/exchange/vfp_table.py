#!/usr/bin/python3
# Writes a Visual FoxPro table with python3-dbf:  vfp_table.py <file.dbf> <code page, e.g. cp866>
import datetime
import sys
import warnings

warnings.simplefilter('ignore')
import dbf

path, codepage = sys.argv[1], sys.argv[2]
table = dbf.Table(path, 'NAME C(20); PRICE N(10,2); QTY N(5,0); SROK D; OK L', dbf_type='vfp', codepage=codepage)
table.open(dbf.READ_WRITE)
table.append(('Анальгин таб.', 12.5, 3, datetime.date(2027, 6, 1), True))
table.append(('Йод', 1.25, 10, None, False))
table.close()
