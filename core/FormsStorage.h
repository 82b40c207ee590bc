// Window and grid layouts in "forms.ini": one section per window, plain values (panel sizes, texts)
// and the column lists of its grids. Every call reads the file afresh and a save writes it at once,
// so windows that save their layouts one after another never drop each other's sections.
#pragma once
#include <QList>
#include <QPair>
#include <QString>

class TFormsStorage {
public:
    enum class TSortMarker { None = 0, Ascending = 1, Descending = 2 };

    struct TColumnLayout {
        QString FieldName;
        int Width = 0;
        bool Visible = true;
        TSortMarker SortMarker = TSortMarker::None;
        int SortIndex = 0; // position among several sort markers (0 when it has none)
        bool operator==(const TColumnLayout &) const = default;
    };

    using TValues = QList<QPair<QString, QString>>;

    TFormsStorage() = default;
    explicit TFormsStorage(const QString &fileName) : FFileName(fileName) {}

    const QString &FileName() const { return FFileName; }
    void SetFileName(const QString &fileName) { FFileName = fileName; }

    // Values of a section in file order, without the column lists.
    TValues LoadValues(const QString &Section) const;
    QString LoadValue(const QString &Section, const QString &Key, const QString &Default = QString()) const;
    int LoadInteger(const QString &Section, const QString &Key, int Default) const;
    // Sets the given keys; other keys of the section stay.
    void SaveValues(const QString &Section, const TValues &Values);

    // The columns of a grid in display order; empty when nothing was stored. Rows of a damaged
    // entry are skipped.
    QList<TColumnLayout> LoadColumns(const QString &Section, const QString &Grid) const;
    // Replaces the stored column list of the grid.
    void SaveColumns(const QString &Section, const QString &Grid, const QList<TColumnLayout> &Columns);

    void EraseSection(const QString &Section);

private:
    QString FFileName;
};

// A control whose layout is kept in forms.ini: under its objectName() in its window's section.
class TStoredLayout {
public:
    virtual ~TStoredLayout() = default;
    virtual void SaveLayout(TFormsStorage &storage, const QString &section) const = 0;
    virtual void RestoreLayout(const TFormsStorage &storage, const QString &section) = 0;
};
