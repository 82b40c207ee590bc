#!/usr/bin/python3
# Writes an .xls workbook of three sheets with python3-xlwt, the tab given as the second argument
# being the one selected when the workbook opens:  xls_book.py <file.xls> <active tab from 0>
import sys

import xlwt

path, active = sys.argv[1], int(sys.argv[2])
book = xlwt.Workbook(encoding='utf-8')
sheets = [book.add_sheet(name) for name in ('Первый', 'Дефектура', 'Третий')]
sheets[0].write(0, 0, 'первый лист')
rows = [('Аспирин таб. 500мг №10', 'Байер', 5, 2, 10.5, 'срочно'),
        ('Но-шпа', '', '3', '', '7,30', '')]
for r, row in enumerate(rows):
    for c, value in enumerate(row):
        if value != '':
            sheets[1].write(r, c, value)
sheets[2].write(0, 0, 'третий лист')
book.active_sheet = active
for i, sheet in enumerate(sheets):
    sheet.set_selected(i == active)
book.save(path)
