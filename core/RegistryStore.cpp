/*
 * Keeps registry-like keys as sections of one INI file. OpenKey picks the file, makes sure the
 * section exists and remembers both; ReadString then reads from that pair until CloseKey or the
 * next OpenKey. Failures come back as false or an empty string, not as exceptions.
 */
#include "core/RegistryStore.h"

#include "core/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <exception>

namespace {

// Held inside a function so that it is constructed on first use, whatever the order of static
// initialisation.
QString &FileOverride()
{
    static QString name;
    return name;
}

} // namespace

QString TRegistryStore::FileName()
{
    // Looked up on every call; the environment wins over SetFileName.
    const QString env = qEnvironmentVariable("TOLVARO_REGISTRY_FILE");
    if (!env.isEmpty())
        return env;
    if (!FileOverride().isEmpty())
        return FileOverride();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Tolvaro/registry.ini");
}

void TRegistryStore::SetFileName(const QString &FileName)
{
    FileOverride() = FileName;
}

QString TRegistryStore::SectionName(const QString &Key)
{
    QString s = Key.trimmed();
    s.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (s.startsWith(QLatin1Char('\\')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char('\\')))
        s.chop(1);
    return s;
}

bool TRegistryStore::OpenKey(const QString &Key, bool CanCreate)
{
    // Closing first means a failed open leaves no key open, not the previous one.
    CloseKey();
    const QString section = SectionName(Key);
    // Brackets delimit section headers in an INI file, so a name holding one is refused.
    if (section.isEmpty() || section.contains(QLatin1Char('[')) || section.contains(QLatin1Char(']')))
        return false;
    const QString file = FileName();
    try {
        TIniFile ini(file);
        if (!ini.SectionExists(section)) {
            if (!CanCreate)
                return false;
            ini.CreateSection(section);
            // The folder must exist before the file is written.
            if (!QDir().mkpath(QFileInfo(file).path()))
                return false;
            ini.UpdateFile();
        }
    } catch (const std::exception &) {
        return false;
    }
    FSection = section;
    FFile = file;
    return true;
}

QString TRegistryStore::ReadString(const QString &Name) const
{
    if (FSection.isEmpty())
        return QString();
    try {
        return TIniFile(FFile).ReadString(FSection, Name, QString());
    } catch (const std::exception &) {
        return QString();
    }
}

void TRegistryStore::CloseKey()
{
    FSection.clear();
    FFile.clear();
}
