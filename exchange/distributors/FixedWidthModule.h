// Modules whose distributor program saves its price list as a fixed-width text file and loads an
// order given as "-loadorder <file>" on its command line. Column widths come from convert.ini or
// from the program's own INI file; each column starts where the one before it ends.
#pragma once
#include "exchange/distributors/DistributorModule.h"

#include <vector>

class TExpFixedWidthModule : public TDistributorModule {
    Q_OBJECT
public:
    // How one distributor's program differs from the others.
    struct TProfile {
        QString Section;           // convert.ini section
        QStringList Columns;       // column names in line order, "Id" first
        QString ProgramName;       // e.g. "RClient.exe"
        QString ProgramIniName;    // used when ParamsINIFile is empty
        QString ConvertTypeSection; // section of ConvertType in the program's INI
        QString DefaultProgramPath; // when convert.ini has no ProgramPath
        QString ProgramCaption;     // "программу" or "программу РОСТА" in the export messages
        bool LineIndexInErrors = false; // a failed input line names its index
    };

    explicit TExpFixedWidthModule(TProfile Profile, QObject *Parent = nullptr);

    QString ParamsINIFile;
    int LoadParamsFromINI = 0;

    // Start (characters before the column) and width of a column; 0 for an unknown name.
    int ColumnStart(const QString &Name) const;
    int ColumnSize(const QString &Name) const;
    // The column's text of a line (shorter or empty past the line's end).
    QString Cut(const QString &Line, int Column) const;

    // The order file and the program (in ProgramPath).
    virtual QString OrderFileName() const;
    QString ProgramFileName() const { return ProgramPath + FProfile.ProgramName; }

    bool ExportOrder(TOrder &Order) override;
    // Characters 9 to 18 of the price file's second line as the date, 20 to 29 as the time.
    QDateTime GetPriceDate() override;

protected:
    void ReadSettings(const TIniFile &Ini) override;
    void LogPriceDetails() override;
    void ConvertPrice(TConvertedPriceFile &File) override;
    // The goods line of one input line.
    virtual void FillLine(const QString &Line, TConvertedPriceFile &File, TConvertedPriceLine &Out) = 0;
    // Fields 0, 1, 4 and 5 of the goods line, the same in every layout: code, name, stock and
    // price from the columns Id, Name, Quantity and Price1 (the first, second, fourth and fifth).
    void FillCommon(const QString &Line, TConvertedPriceLine &Out) const;
    // Index of a column of the profile; -1 when it has none of that name.
    int ColumnIndex(const QString &Name) const;

    TProfile FProfile;

private:
    void ReadProgramIni();
    void SetWidths(const std::vector<int> &Widths);

    std::vector<int> FStarts;
    std::vector<int> FSizes;
};
