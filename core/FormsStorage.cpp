#include "core/FormsStorage.h"

#include "core/IniFile.h"

#include <QRegularExpression>

namespace {

// "<grid>.Columns" holds the count, "<grid>.Column<n>" one column: field,width,visible,sort,sort index.
QString CountKey(const QString &grid) { return grid + QStringLiteral(".Columns"); }
QString ColumnKey(const QString &grid, int n) { return grid + QStringLiteral(".Column") + QString::number(n); }

bool IsColumnKey(const QString &key)
{
    static const QRegularExpression pattern(QStringLiteral("^[^.]+\\.Column(s|\\d+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(key).hasMatch();
}

void DeleteColumns(TIniFile &ini, const QString &section, const QString &grid)
{
    const QString prefix = grid + QLatin1Char('.');
    for (const QString &key : ini.ReadSection(section))
        if (key.startsWith(prefix, Qt::CaseInsensitive) && IsColumnKey(key))
            ini.DeleteKey(section, key);
}

} // namespace

TFormsStorage::TValues TFormsStorage::LoadValues(const QString &Section) const
{
    const TIniFile ini(FFileName);
    TValues values;
    for (const QString &key : ini.ReadSection(Section))
        if (!IsColumnKey(key))
            values.append({key, ini.ReadString(Section, key, QString())});
    return values;
}

QString TFormsStorage::LoadValue(const QString &Section, const QString &Key, const QString &Default) const
{
    return TIniFile(FFileName).ReadString(Section, Key, Default);
}

int TFormsStorage::LoadInteger(const QString &Section, const QString &Key, int Default) const
{
    return TIniFile(FFileName).ReadInteger(Section, Key, Default);
}

void TFormsStorage::SaveValues(const QString &Section, const TValues &Values)
{
    TIniFile ini(FFileName);
    for (const auto &value : Values)
        ini.WriteString(Section, value.first, value.second);
    ini.UpdateFile();
}

QList<TFormsStorage::TColumnLayout> TFormsStorage::LoadColumns(const QString &Section, const QString &Grid) const
{
    const TIniFile ini(FFileName);
    QList<TColumnLayout> columns;
    const int count = ini.ReadInteger(Section, CountKey(Grid), 0);
    for (int n = 0; n < count; ++n) {
        const QStringList parts = ini.ReadString(Section, ColumnKey(Grid, n), QString()).split(QLatin1Char(','));
        if (parts.size() != 5 || parts[0].trimmed().isEmpty())
            continue;
        TColumnLayout column;
        column.FieldName = parts[0].trimmed();
        int visible = 1, sort = 0;
        if (!IniValues::ParseInteger(parts[1], column.Width) || !IniValues::ParseInteger(parts[2], visible) ||
            !IniValues::ParseInteger(parts[3], sort) || !IniValues::ParseInteger(parts[4], column.SortIndex) ||
            sort < 0 || sort > 2)
            continue;
        column.Visible = visible != 0;
        column.SortMarker = static_cast<TSortMarker>(sort);
        columns.append(column);
    }
    return columns;
}

void TFormsStorage::SaveColumns(const QString &Section, const QString &Grid, const QList<TColumnLayout> &Columns)
{
    TIniFile ini(FFileName);
    DeleteColumns(ini, Section, Grid);
    ini.WriteInteger(Section, CountKey(Grid), static_cast<int>(Columns.size()));
    for (int n = 0; n < Columns.size(); ++n) {
        const TColumnLayout &c = Columns[n];
        const QStringList parts{c.FieldName.trimmed(), QString::number(c.Width), QString::number(c.Visible ? 1 : 0),
                                QString::number(static_cast<int>(c.SortMarker)), QString::number(c.SortIndex)};
        ini.WriteString(Section, ColumnKey(Grid, n), parts.join(QLatin1Char(',')));
    }
    ini.UpdateFile();
}

void TFormsStorage::EraseSection(const QString &Section)
{
    TIniFile ini(FFileName);
    ini.EraseSection(Section);
    ini.UpdateFile();
}
