// Goods names as distributors write them, for the benchmarks: a catalogue of goods (substance or brand, form,
// dose, pack, maker), each written in one of three spellings, as each distributor writes its names: "Аскорбиновая
// кислота таб. 100мг №20", "АСКОРБИНОВАЯ КИСЛОТА ТАБ. 100МГ N20", "Кислота аскорбиновая табл. 100 мг 20 шт.";
// with "Ё" and Latin letters where names have them. The same goods and spelling give the same name.
#pragma once
#include <QString>

namespace PriceNames {

struct TGoods {
    QString Name;
    QString Maker;
    double Price = 0; // the catalogue's price; a distributor's differs a little
    bool Vital = false;
};

// Goods number Goods (0 and up) of a catalogue of CatalogueSize goods, in spelling 0, 1 or 2. One in 2,000
// goods is of the rare substance "Троксерутин".
TGoods Goods(int Goods, int Spelling);

// How many goods a catalogue has for distributors that each carry Rows of them.
int CatalogueSize(int Rows);

// The Rows goods numbers a distributor (0 and up) carries, one at a time: Nth of them.
int CarriedGoods(int Distributor, int Rows, int Nth);

// The distributor's list of Rows goods as a semicolon price file in code page 1251, its prices raised by
// PriceFactor. Raises std::runtime_error when it cannot be written.
void WritePriceFile(const QString &Path, int Distributor, int Rows, double PriceFactor);

} // namespace PriceNames
