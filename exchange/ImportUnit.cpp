#include "exchange/ImportUnit.h"

#include "core/BusyGuard.h"
#include "core/CodePage.h"
#include "core/DBUnit.h"
#include "core/DateReader.h"
#include "core/FileNames.h"
#include "core/FileWriter.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/Money.h"
#include "core/NumberReader.h"
#include "core/Strings.h"
#include "core/TakenFiles.h"
#include "core/TerminationRequest.h"
#include "core/TextLines.h"
#include "core/Unpack.h"
#include "core/ib/IBQuery.h"
#include "core/ib/IBTransactionScope.h"
#include "exchange/ConfirmationDataModuleUnit.h"
#include "exchange/ImpNaklTextUnit.h"
#include "exchange/SupplierFolders.h"
#include "orders/PriceDataModuleUnit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <dirent.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

const QString ModuleName = QStringLiteral("ImportUnit");

void WriteErrorLog(const QString &Function, const QString &Message, bool ShowDialog = false)
{
    if (GlobalVars)
        GlobalVars->WriteErrorLog(ModuleName, Function, Message, ShowDialog);
}

TNaklExporter &Exporter()
{
    static TNaklExporter exporter;
    return exporter;
}

TDBModule &DB()
{
    if (!DBModule || !DBModule->IsConnected())
        throw std::runtime_error("Нет подключения к БД");
    return *DBModule;
}

// A supplier as a log line names it: "name (ID n)".
QString SupplierText(int SupplierID)
{
    QString name;
    if (auto q = DB().ReadQuery(QStringLiteral("select NAME from SUPPLIER where ID = :ID"),
                                {{QStringLiteral("ID"), SupplierID}}))
        if (!q->Eof())
            name = q->Fields(0).AsString().trimmed();
    return (name.isEmpty() ? QString() : name + QLatin1Char(' ')) + QStringLiteral("(ID ") +
           QString::number(SupplierID) + QLatin1Char(')');
}

// The regular files of a folder (hidden ones and links to regular files too), by name: nothing else
// is ever opened there.
QStringList FolderFiles(const QString &Folder, const QStringList &Patterns = {})
{
    QDir dir(Folder);
    dir.setNameFilters(Patterns);
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    QStringList files = dir.entryList();
    files.removeIf([&](const QString &Name) { return !NotRegularFileReason(Folder + Name).isEmpty(); });
    return files;
}

// The names of a folder's entries as the folder holds them (Qt lists no name that is not UTF-8).
QList<QByteArray> RawEntries(const QByteArray &Folder)
{
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(Folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(dir);
    }
    return names;
}

// A name as the folder holds it: UTF-8, else code page 1251 (written by Windows tools).
QString EntryNameText(const QByteArray &Name)
{
    const QString utf8 = QString::fromUtf8(Name);
    return utf8.toUtf8() == Name ? utf8 : CodePage::FromCp1251(Name);
}

bool IsArchive(const QString &FileName)
{
    return FileName.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

// How deep archives found in archives are taken in, and how many one archive may hold in all: a quine
// that holds itself ends here.
constexpr int MaxArchiveDepth = 8;
constexpr int MaxTreeArchives = 1000;

struct TSupplierRow {
    int ID = 0;
    QString Name, InMailBox;
    bool AutoExport = false;
};

} // namespace

QString StoredDocumentText(const QString &Document, const QDate &Date, const QString &Verb, int Lines, int Refused)
{
    QString text = Document;
    if (Date.isValid())
        text += QStringLiteral(" от ") + FormatSettings().DateToStr(Date);
    text += QLatin1Char(' ') + Verb;
    if (Lines >= 0)
        text += QStringLiteral(": ") + QString::number(Lines) + QStringLiteral(" строк");
    if (Refused > 0)
        text += QStringLiteral(", не принято строк файла: ") + QString::number(Refused);
    return text;
}

TImportDataModule::TImportDataModule(TExchangeContext &Context) : TExchangeService(Context)
{
    setObjectName(QStringLiteral("ImportDataModule"));
    FDetail = Ctx.ProgressEvent();
}

TImportDataModule::~TImportDataModule() = default;

void TImportDataModule::SetNaklExporter(TNaklExporter Exporter_)
{
    Exporter() = std::move(Exporter_);
}

void TImportDataModule::AddLog(const QString &Message, bool Header, bool Error)
{
    Ctx.Log(Message, Header, Error);
}

void TImportDataModule::LoadData(int SupplierID)
{
    TBusyGuard guard(this);
    FBusy = true;
    FLeftForLater.clear();
    FUnpacked.clear();
    FUnknown.Clear();
    try {
        std::vector<TSupplierRow> suppliers;
        {
            auto q = DB().ReadQuery(QStringLiteral("select ID, INMAILBOX, NAME, EXPORTNAKLAUTO from SUPPLIER "
                                                   "where SACTIVE = 1 and (:INS = 0 or ID = :INS) order by NAME"),
                                    {{QStringLiteral("INS"), SupplierID}});
            if (!q)
                throw std::runtime_error("Не удалось прочитать список поставщиков");
            for (; !q->Eof(); q->Next())
                suppliers.push_back({q->FieldByName(QStringLiteral("ID")).AsInteger(),
                                     Trim(q->FieldByName(QStringLiteral("NAME")).AsString()),
                                     q->FieldByName(QStringLiteral("INMAILBOX")).AsString(),
                                     q->FieldByName(QStringLiteral("EXPORTNAKLAUTO")).AsInteger() != 0});
        }
        Ctx.StepStart(int(suppliers.size()));
        for (const TSupplierRow &s : suppliers) {
            // A termination request or the user's stop: what is left stays in the folders for the next run.
            if (TerminationRequest::WorkStopped())
                break;
            AddLog(QStringLiteral("!!!Импорт документов от (") + s.Name + QLatin1Char(')'));
            QString error;
            const QString folder = SupplierFolders(s.InMailBox, &error).In;
            if (folder.isEmpty()) {
                Ctx.Fail(TFailure::Other, error, true);
            } else if (QFileInfo(folder).isDir()) {
                AddLog(QStringLiteral("Проверка содержания каталога (") + folder + QLatin1Char(')'));
                ReadNamesInCodePage(folder);
                UnZipAll(folder);
                CleadDir(folder);
                LeaveOtherEntries(folder);
                // An archive left here could not be unpacked (logged).
                for (const QString &name : FolderFiles(folder))
                    if (!IsArchive(name) && !TerminationRequest::WorkStopped()) {
                        if (OnFileListed)
                            OnFileListed(name);
                        ScanFile(s.ID, name, folder, s.AutoExport);
                    }
            } else {
                AddLog(QStringLiteral("Не обнаружен каталог (") + folder + QLatin1Char(')'), true);
            }
            Ctx.StepIt();
            PumpEvents();
        }
        // A flood of files of one failure: the first are told, the rest summed up here.
        for (const TLogFlood::TSummary &summary : FUnknown.TakeSummaries())
            AddLog(summary.Kind + QStringLiteral(": … ещё %1 файлов с той же ошибкой").arg(summary.Count), false, true);
    } catch (const std::exception &e) {
        WriteErrorLog(QStringLiteral("LoadData"), DBErrorText(e), Ctx.Interactive);
        Ctx.Fail(TFailure::Other, QStringLiteral("Импорт документов прерван (") + DBErrorText(e) + QLatin1Char(')'), true);
    }
    FFirstLines.clear(); // of files already taken in or gone
    FLeftForLater.clear();
    FUnpacked.clear();
    FBusy = false;
}

bool TImportDataModule::LeftForLater(const QString &FileName)
{
    if (FLeftForLater.contains(FileName))
        return true;
    if (FUnpacked.contains(FileName) || !FileStillWritten(FileName))
        return false;
    FLeftForLater.insert(FileName);
    Ctx.Fail(TFailure::FileLeft, StillWrittenText(FileName));
    return true;
}

QString TImportDataModule::FirstLine(const QString &FileName)
{
    const auto known = FFirstLines.constFind(FileName);
    if (known != FFirstLines.cend())
        return *known;
    return *FFirstLines.insert(FileName, ReadFirstLine(FileName));
}

TUnzipLimits TImportDataModule::ArchiveLimits()
{
    const int mb = GlobalVars && GlobalVars->MaxArchiveEntryMB > 0 ? GlobalVars->MaxArchiveEntryMB
                                                                   : TSetupSettings().MaxArchiveEntryMB;
    const qint64 entry = qint64(mb) * 1024 * 1024;
    return {entry, 2 * entry, 0, MinFreeDiskMB * 1024 * 1024, MaxArchiveEntries};
}

QString TImportDataModule::EntryFileName(const QString &EntryName)
{
    const QString name = SafeBaseName(EntryName);
    return name.isEmpty() ? QStringLiteral("file") : name;
}

void TImportDataModule::UnZipAll(const QString &Folder)
{
    TakeInStages(Folder);
    for (const QString &name : FolderFiles(Folder, {QStringLiteral("*.zip")})) {
        if (TerminationRequest::WorkStopped())
            break;
        if (!LeftForLater(Folder + name))
            UnZipTree(Folder, name);
    }
}

void TImportDataModule::UnZipTree(const QString &Folder, const QString &Name)
{
    const QString archive = Folder + Name;
    const TFileMark mark = FileMarkOf(archive); // an archive still growing is not taken in
    // The whole tree is unpacked aside first: the folder gets every file of it or none. Its files go
    // to files/ of the stage; once every one is whole on the disk the archive moves into the stage
    // (into rejected/ there when some entry did not read), which from then on alone holds what the
    // archive held (TakeInStages ends a killed run's).
    QTemporaryDir stage(Folder + StagePrefix(Folder) + QStringLiteral("XXXXXX"));
    const QString work = stage.path() + QStringLiteral("/work/");
    const QString files = stage.path() + QStringLiteral("/files/");
    QString error = FileErrorText(stage.errorString());
    TUnzipFault fault = TUnzipFault::Target;
    bool done = stage.isValid() && QDir().mkdir(work) && QDir().mkdir(files);

    // The archives of the tree: the received one, then those found in it, breadth first. Everything
    // any of them unpacks to counts against the one budget of the tree (Spent).
    struct TPart {
        QString Path;  // the archive's file
        QString Label; // for the log: the received archive, then "/" and each name inside
        int Depth = 0;
        QStringList Names; // of its files once taken in, and of the archives found in it
    };
    QList<TPart> parts{TPart{archive, archive, 0, {}}};
    QHash<QString, int> owner; // a file of files/ by name: its part
    QStringList unread;        // the entries that did not read, with why
    TUnzipLimits limits = ArchiveLimits();
    for (qsizetype p = 0; done && p < parts.size(); ++p) {
        if (TerminationRequest::WorkStopped()) {
            error = QStringLiteral("Распаковка прервана");
            fault = TUnzipFault::Target;
            done = false;
            break;
        }
        if (parts[p].Depth > MaxArchiveDepth) {
            error = QStringLiteral("Архивы вложены друг в друга глубже %1 уровней").arg(MaxArchiveDepth);
            fault = TUnzipFault::Limit;
            done = false;
            break;
        }
        const QString out = work + QString::number(p) + QLatin1Char('/');
        QStringList entries;
        QList<TSkippedEntry> skipped;
        fault = TUnzipFault::Target;
        if (!QDir().mkdir(out) ||
            !UnZipEntries(parts[p].Path, out, entries, skipped, error, fault, limits, FDetail)) {
            if (p > 0 && fault == TUnzipFault::Archive) {
                // An archive inside that does not unpack is one entry that did not read.
                unread << parts[p].Label + QStringLiteral(": ") + error;
                continue;
            }
            if (p > 0 && fault != TUnzipFault::Limit)
                error = parts[p].Label.mid(archive.size() + 1) + QStringLiteral(": ") + error;
            done = false;
            break;
        }
        for (const TSkippedEntry &entry : skipped)
            unread << parts[p].Label + QLatin1Char('/') + entry.Name + QStringLiteral(": ") + entry.Reason;
        // Each file under its own name without the folder part; a name too long is shortened, and
        // files of one name get free names. An archive inside waits for its turn.
        for (qsizetype k = 0; done && k < entries.size(); ++k) {
            const QString name = EntryFileName(entries[k]);
            const QString path = out + QString::number(k);
            limits.Spent += QFileInfo(path).size();
            if (IsArchive(name)) {
                if (parts.size() >= MaxTreeArchives) {
                    error = QStringLiteral("В архиве вместе с вложенными больше %1 архивов").arg(MaxTreeArchives);
                    fault = TUnzipFault::Limit;
                    done = false;
                    break;
                }
                parts << TPart{path, parts[p].Label + QLatin1Char('/') + name, parts[p].Depth + 1, {}};
                parts[p].Names << name;
                continue;
            }
            if (owner.size() >= MaxArchiveEntries) {
                error = QStringLiteral("В архиве вместе с вложенными больше %1 файлов").arg(MaxArchiveEntries);
                fault = TUnzipFault::Limit;
                done = false;
                break;
            }
            const QString moved = MoveToUniqueName(path, files, name, error);
            done = !moved.isEmpty();
            if (done)
                owner.insert(QFileInfo(moved).fileName(), int(p));
            else
                fault = TUnzipFault::Target;
        }
        // What an archive inside held is out of it now.
        if (p > 0)
            QFile::remove(parts[p].Path);
    }

    const bool whole = unread.isEmpty();
    const QString kept = stage.path() + (whole ? QStringLiteral("/") : QStringLiteral("/rejected/")) + Name;
    QFile moving(archive);
    if (done && !(FileMarkOf(archive) == mark)) {
        error = StillWrittenText(archive);
        fault = TUnzipFault::Target;
        done = false;
    }
    if (done && ((!whole && !QDir().mkdir(stage.path() + QStringLiteral("/rejected"))) || !moving.rename(kept))) {
        error = QStringLiteral("Не удалось переместить архив: ") + FileErrorText(moving.errorString());
        fault = TUnzipFault::Target;
        done = false;
    }
    // A file never replaces another: one whose name is taken gets a free name.
    QStringList moved;
    for (const QString &file : done ? FolderFiles(files) : QStringList()) {
        const QString target = MoveToUniqueName(files + file, Folder, file, error);
        if (target.isEmpty()) {
            fault = TUnzipFault::Target;
            done = false;
            break;
        }
        moved << target;
        FUnpacked.insert(target);
        parts[owner.value(file)].Names << QFileInfo(target).fileName();
    }
    if (done) {
        // An archive of thousands of unreadable files leaves room for the run's other lines.
        const qsizetype shown = std::min<qsizetype>(unread.size(), TLogFlood::Limit);
        for (qsizetype k = 0; k < shown; ++k)
            AddLog(QStringLiteral("Файл архива не прочитан (") + unread[k] + QLatin1Char(')'), false, true);
        if (unread.size() > shown)
            AddLog(QStringLiteral("Файл архива не прочитан: … ещё %1").arg(unread.size() - shown), false, true);
        for (TPart &part : parts) {
            if (part.Names.isEmpty())
                continue;
            std::sort(part.Names.begin(), part.Names.end(),
                      [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
            AddLog(QStringLiteral("Архив распакован (") + part.Label + QStringLiteral("): ") +
                   part.Names.join(QStringLiteral(", ")));
        }
        if (!whole) {
            // Nothing of it is lost: the archive itself is set aside whole (or stays where it came).
            CountFailure(TFailure::ArchiveLeft);
            if (RejectFile(kept, Folder, Name, QStringLiteral("не прочитано файлов: %1").arg(unread.size()),
                           QStringLiteral("Архив распакован не полностью"))
                    .isEmpty())
                QFile::rename(kept, archive);
        }
        return;
    }
    // Nothing of the tree is taken in, and what was unpacked of it goes with the stage.
    for (const QString &file : moved)
        QFile::remove(file);
    if (QFileInfo::exists(kept) && !QFileInfo::exists(archive))
        QFile::rename(kept, archive);
    WriteErrorLog(QStringLiteral("UnZipAll (") + archive + QLatin1Char(')'), error);
    CountFailure(TFailure::ArchiveLeft);
    if (fault == TUnzipFault::Archive || fault == TUnzipFault::Limit)
        Reject(Folder, Name, error, QStringLiteral("Архив не может быть распакован"));
    else
        AddLog(QStringLiteral("Архив не распакован и оставлен в каталоге (") + archive + QStringLiteral("): ") + error,
               false, true);
}

void TImportDataModule::ReadNamesInCodePage(const QString &Folder)
{
    const QByteArray folder = QFile::encodeName(Folder);
    QList<QByteArray> names = RawEntries(folder);
    names.removeIf([](const QByteArray &Name) { return QString::fromUtf8(Name).toUtf8() == Name; });
    for (const QByteArray &raw : names) {
        // A file, or a link (to whatever it points to, as one of a UTF-8 name).
        struct stat st {};
        if (::lstat((folder + raw).constData(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            continue;
        const QString name = CodePage::FromCp1251(raw);
        QString error;
        const QString target = MoveToUniqueName(folder + raw, Folder, name, error);
        if (target.isEmpty()) {
            AddLog(QStringLiteral("Файл с именем в кодировке Windows-1251 не переименован и оставлен в каталоге (") +
                       Folder + name + QStringLiteral("): ") + error,
                   false, true);
            continue;
        }
        const QString taken = QFileInfo(target).fileName();
        AddLog(QStringLiteral("Имя файла прочитано в кодировке Windows-1251: ") + name +
               (taken == name ? QString() : QStringLiteral(" (принят как ") + taken + QLatin1Char(')')));
    }
}

namespace {

const QString StageStart = QStringLiteral(".unzip-");

} // namespace

QString TImportDataModule::StagePrefix(const QString &Folder)
{
    return StageStart + RunMark(Folder) + QLatin1Char('-');
}

void TImportDataModule::TakeInStages(const QString &Folder)
{
    QDir dir(Folder);
    // New files that a killed run left unfinished: nothing refers to them.
    RemoveLeftOverWrites(Folder);
    for (const QString &name :
         dir.entryList({StageStart + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // Only a stage of a run that has ended: a folder merely named like one is left alone.
        const QString mark = name.mid(StageStart.size()).section(QLatin1Char('-'), 0, 0);
        if (!IsEndedRun(mark))
            continue;
        const QString stage = Folder + name + QLatin1Char('/');
        // The archive in the stage: every entry was written before it moved in, and it is gone from
        // the folder, so the entries are what is left of it. Without it, the archive is still in the
        // folder and is unpacked again. One in rejected/ there had entries that did not read.
        const QStringList setAside = FolderFiles(stage + QStringLiteral("rejected/"));
        const QStringList archives = FolderFiles(stage) + setAside;
        QStringList taken;
        bool whole = true;
        if (!archives.isEmpty()) {
            const QString files = stage + QStringLiteral("files/");
            for (const QString &entry : FolderFiles(files)) {
                QString error;
                const QString target = MoveToUniqueName(files + entry, Folder, entry, error);
                if (target.isEmpty()) {
                    Ctx.Fail(TFailure::FileLeft, QStringLiteral("Файл прерванной распаковки не принят (") + files + entry +
                                                     QStringLiteral("): ") + error);
                    whole = false;
                    continue;
                }
                taken << QFileInfo(target).fileName();
            }
            if (!taken.isEmpty())
                AddLog(QStringLiteral("Приняты файлы прерванной распаковки архива ") + archives.join(QStringLiteral(", ")) +
                       QStringLiteral(": ") + taken.join(QStringLiteral(", ")));
        }
        // Nothing of an archive whose entries did not all read is lost: it is set aside whole, or
        // the stage stays.
        for (const QString &name : whole ? setAside : QStringList()) {
            CountFailure(TFailure::ArchiveLeft);
            whole = !RejectFile(stage + QStringLiteral("rejected/") + name, Folder, name,
                                QStringLiteral("распакован не полностью прерванной распаковкой"),
                                QStringLiteral("Архив распакован не полностью"))
                         .isEmpty() &&
                    whole;
        }
        // A stage whose files could not all be taken stays for the next run.
        if (whole && !QDir(stage).removeRecursively())
            Ctx.Fail(TFailure::Other,
                     QStringLiteral("Не удалось удалить каталог прерванной распаковки (") + stage + QLatin1Char(')'));
    }
}

void TImportDataModule::CleadDir(const QString &Folder)
{
    // The first lines read here are those ScanFile takes next: of this folder as it is now.
    FFirstLines.clear();
    if (!QFileInfo(Folder).isDir())
        return;
    try {
        qint64 bestDate = 0;
        int bestTime = 0;
        QString best;
        for (const QString &name : FolderFiles(Folder)) {
            const QString file = Folder + name;
            if (LeftForLater(file))
                continue;
            const QString first = FirstLine(file).toLower();
            if (!first.contains(QLatin1String("sprprice")))
                continue;
            // "SprPrice.Comment=01.03.2010 12:00:00"
            const QString stamp = Trim(first.mid(first.indexOf(QLatin1Char('=')) + 1));
            const qsizetype blank = stamp.indexOf(QLatin1Char(' '));
            QString error;
            const QDate d = StrToDateSafe(blank < 0 ? stamp : stamp.left(blank), error);
            const QTime t = StrToTimeSafe(blank < 0 ? QString() : Trim(stamp.mid(blank + 1)), error);
            const qint64 date = d.isValid() ? d.toJulianDay() : 0;
            const int time = t.isValid() ? t.msecsSinceStartOfDay() : 0;
            if (date > bestDate || (date == bestDate && time > bestTime)) {
                bestDate = date;
                bestTime = time;
                if (!best.isEmpty())
                    QFile::remove(best);
                best = file;
            } else {
                QFile::remove(file);
            }
        }
    } catch (const std::exception &e) {
        WriteErrorLog(QStringLiteral("CleadDir (") + Folder + QLatin1Char(')'), DBErrorText(e));
    }
}

void TImportDataModule::PassTakenElsewhere(const QString &FullName)
{
    // Left as it is: the other workstation removes it once its invoice is stored (or keeps it should that fail).
    AddLog(QStringLiteral("Файл загружается другим рабочим местом и пропущен (") + FullName + QLatin1Char(')'));
}

void TImportDataModule::ScanFile(int SupplierID, const QString &FileName, const QString &Folder, bool AutoExport)
{
    const QString fullName = Folder + FileName;
    FStoredElsewhere = false;
    // Listed a moment ago, taken in by another workstation since.
    const auto gone = [&] { return !QFileInfo::exists(fullName); };
    if (gone()) {
        FFirstLines.remove(fullName);
        PassTakenElsewhere(fullName);
        return;
    }
    if (LeftForLater(fullName))
        return;
    // The file as it is before it is read: one that changes meanwhile is neither stored nor removed.
    const TFileMark mark = FileMarkOf(fullName);
    const auto changed = [&] { return !(FileMarkOf(fullName) == mark); };
    try {
        bool known = false;
        bool stored = false;
        QString reject; // why the file can never be stored
        // Read once: CleadDir has already read the first lines of the folder's files.
        const QString first = FFirstLines.contains(fullName) ? FFirstLines.take(fullName) : ReadFirstLine(fullName);
        // The lines of the look into the file are held until it is known: of a flood of files not
        // recognised only the first are told.
        struct THeld {
            QString Message;
            bool Header, Error;
        };
        QList<THeld> held;
        const auto tell = [&] {
            for (const THeld &line : std::as_const(held))
                AddLog(line.Message, line.Header, line.Error);
            held.clear();
        };
        {
            TPriceDataModule price;
            price.OnLog = [&held](const QString &Message, bool Header, bool Error) {
                held.append({Message, Header, Error});
            };
            price.OnProgress = FDetail;
            if (price.CheckPriceFile(fullName, first)) {
                tell();
                price.OnLog = Ctx.LogEvent();
                known = true;
                stored = price.ImportSprPrice(fullName, SupplierID);
                reject = price.RejectReason;
                // Its refused lines count as an invoice's do.
                if (stored)
                    if (TFailureTally *tally = TFailureTally::Current())
                        tally->Add(TFailure::LineLeft, price.Refused);
            }
        }
        int partly = 0; // lines of a stored confirmation not taken
        if (!known && QFileInfo(fullName).isFile() && TConfirmationDataModule::IsConfirmationLine(first)) {
            tell();
            known = true;
            TConfirmationDataModule confirmation;
            confirmation.OnLog = Ctx.LogEvent();
            confirmation.OnProgress = FDetail;
            stored = confirmation.LoadConfirmation(fullName, SupplierID, &first);
            reject = confirmation.RejectReason;
            if (stored)
                partly = confirmation.Refused;
        }
        // The price module's check has said that the file is looked into.
        if (!known) {
            if (first.toLower().contains(QLatin1String("[header]"))) {
                tell();
                known = true;
                AddLog(QStringLiteral("Файл является накладной (") + FileName + QLatin1Char(')'));
                TImpNaklText reader;
                reader.OnLog = Ctx.LogEvent();
                reader.OnProgress = FDetail;
                reader.LoadFromFile(fullName);
                reader.Nakl.FileDigest = FileDigest(fullName);
                if (changed()) {
                    Ctx.Fail(TFailure::FileLeft, StillWrittenText(fullName));
                    return;
                }
                SetNaklSupplier(SupplierID, reader.Nakl);
                const int id = SaveNakl(reader.Nakl);
                stored = id > 0;
                reject = FRejectReason;
                if (stored) {
                    AddLog(StoredDocumentText(QStringLiteral("Накладная №") + Trim(reader.Nakl.Header.InNom),
                                      reader.Nakl.Header.InDate, QStringLiteral("записана"),
                                      int(reader.Nakl.Lines.size()), reader.Refused));
                    if (TFailureTally *tally = TFailureTally::Current()) {
                        tally->Add(TFailure::LineLeft, reader.Refused);
                        tally->Add(TFailure::LineSumOff, reader.SumsOff);
                    }
                    if (reader.Faults > 0)
                        CountFailure(TFailure::FileFaults);
                    // A client code no point of the supplier has: the invoice has no receiving point.
                    const TNaklHeader &header = reader.Nakl.Header;
                    if (header.PointID == 0 && !Trim(header.PointCode).isEmpty()) {
                        AddLog(QStringLiteral("Код получателя '%1' не найден среди кодов точек доставки поставщика "
                                              "%2: накладная записана без получателя")
                                   .arg(Trim(header.PointCode), SupplierText(SupplierID)),
                               false, true);
                        CountFailure(TFailure::ValueNotRead);
                    }
                }
                if (stored && AutoExport && Exporter()) {
                    try {
                        Exporter()(id, Ctx.LogEvent());
                    } catch (const std::exception &e) {
                        Ctx.Fail(TFailure::InvoiceExport, QStringLiteral("Авто экспорт накладной ") + DBErrorText(e));
                    }
                }
            }
        }
        if (!stored && (FStoredElsewhere || gone())) {
            PassTakenElsewhere(fullName);
        } else if (changed()) {
            // Read while its writer was still at it: what it holds now is taken in by a later run.
            tell();
            Ctx.Fail(TFailure::FileLeft, StillWrittenText(fullName));
        } else if (!known) {
            CountFailure(TFailure::FileLeft);
            const bool told = FUnknown.Admit(QStringLiteral("Файл не опознан"));
            if (told) {
                tell();
                AddLog(QStringLiteral("Файл не опознан."));
            }
            RejectFile(fullName, Folder, FileName, QStringLiteral("файл не опознан"),
                       QStringLiteral("Файл не может быть загружен"), told);
        } else if (!stored && !reject.isEmpty()) {
            CountFailure(TFailure::FileLeft);
            Reject(Folder, FileName, reject);
        } else if (!stored) {
            Ctx.Fail(TFailure::FileLeft, QStringLiteral("Файл не загружен и оставлен в каталоге (") + fullName + QLatin1Char(')'));
        } else if (partly > 0) {
            // The lines not taken keep their source, and the lines taken are not taken again.
            if (TFailureTally *tally = TFailureTally::Current())
                tally->Add(TFailure::LineLeft, partly);
            Reject(Folder, FileName, QStringLiteral("не принято строк файла: ") + QString::number(partly),
                   QStringLiteral("Файл подтверждения загружен не полностью"));
        } else if (!QFile::remove(fullName) && !gone()) {
            Ctx.Fail(TFailure::FileLeft, QStringLiteral("Не удалось удалить Файл (") + fullName + QLatin1Char(')'));
        }
    } catch (const std::exception &e) {
        if (gone()) {
            PassTakenElsewhere(fullName);
            return;
        }
        WriteErrorLog(QStringLiteral("ScanFile"), DBErrorText(e));
        Ctx.Fail(TFailure::FileLeft, QStringLiteral("Файл не загружен и оставлен в каталоге (") + fullName +
                                         QStringLiteral("): ") + DBErrorText(e));
    }
}

void TImportDataModule::Reject(const QString &Folder, const QString &FileName, const QString &Reason,
                               const QString &What)
{
    RejectFile(Folder + FileName, Folder, FileName, Reason, What);
}

QString TImportDataModule::RejectFile(const QString &File, const QString &Folder, const QString &FileName,
                                      const QString &Reason, const QString &What, bool Tell)
{
    const QString rejected = RejectedFolder(Folder);
    QString error;
    const QString target =
        MakeFolders({rejected}, error) ? MoveToUniqueName(File, rejected, FileName, error) : QString();
    if (target.isEmpty())
        AddLog(What + QStringLiteral(" (") + Reason + QStringLiteral(") и оставлен в каталоге: ") + error, false, true);
    else if (Tell)
        AddLog(What + QStringLiteral(" (") + Reason + QStringLiteral(") и перемещён в ") + target, false, true);
    return target;
}

void TImportDataModule::SetNaklSupplier(int SupplierID, TCustomNakl &Nakl)
{
    Nakl.Header.SupplierID = SupplierID;
    if (!Nakl.Header.PointCode.isEmpty())
        Nakl.Header.PointID = SP_POINTSCODE_GET_POINT(Nakl.Header.PointCode, SupplierID);
}

QString TImportDataModule::StoredInvoice(TIBTransaction &Transaction, const TNaklHeader &Header)
{
    const QString number = Header.InNom.left(50);
    if (Trim(number).isEmpty())
        return QString(); // nothing tells two invoices without a number apart
    TIBQuery q(&DB().IBDatabase, &Transaction);
    q.SetSQL(QStringLiteral("select first 1 DOCNOM from NAKL_HEADER where SUPPLIERID = :S and INNOM = :N "
                            "and INDATE is not distinct from :D order by ID"));
    q.ParamByName(QStringLiteral("S")).SetAsInteger(Header.SupplierID);
    q.ParamByName(QStringLiteral("N")).SetAsString(number);
    q.ParamByName(QStringLiteral("D")).SetAsDate(Header.InDate);
    q.Open();
    if (q.Eof())
        return QString();
    return QStringLiteral("накладная №") + Trim(number) +
           (Header.InDate.isValid() ? QStringLiteral(" от ") + FormatSettings().DateToStr(Header.InDate) : QString()) +
           QStringLiteral(" уже записана в БД (документ №") +
           q.FieldByName(QStringLiteral("DOCNOM")).AsString() + QLatin1Char(')');
}

QString TImportDataModule::StoredFile(TIBTransaction &Transaction, const QByteArray &Digest)
{
    if (Digest.isEmpty())
        return QString();
    TIBQuery q(&DB().IBDatabase, &Transaction);
    q.SetSQL(QStringLiteral("select first 1 H.DOCNOM, H.INNOM, H.INDATE from NAKL_FILES F "
                            "join NAKL_HEADER H on H.ID = F.NAKLID where F.DIGEST = :D"));
    q.ParamByName(QStringLiteral("D")).SetAsString(QString::fromLatin1(Digest));
    q.Open();
    if (q.Eof())
        return QString();
    const QString number = Trim(q.FieldByName(QStringLiteral("INNOM")).AsString());
    const QDate date = q.FieldByName(QStringLiteral("INDATE")).AsDate();
    return QStringLiteral("такой же файл уже записан в БД: накладная ") +
           (number.isEmpty() ? QStringLiteral("без номера") : QStringLiteral("№") + number) +
           (date.isValid() ? QStringLiteral(" от ") + FormatSettings().DateToStr(date) : QString()) +
           QStringLiteral(", документ №") + q.FieldByName(QStringLiteral("DOCNOM")).AsString();
}

QByteArray TImportDataModule::FileDigest(const QString &FileName)
{
    QFile file;
    QString error;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!OpenRegularFile(file, FileName, &error))
        throw std::runtime_error(error.toStdString());
    if (!hash.addData(&file))
        throw std::runtime_error(QStringLiteral("Не удалось прочитать файл %1 (%2)")
                                     .arg(FileName, FileErrorText(file.errorString()))
                                     .toStdString());
    return hash.result().toHex();
}

void TImportDataModule::LeaveOtherEntries(const QString &Folder)
{
    const QByteArray folder = QFile::encodeName(Folder);
    QList<QByteArray> names = RawEntries(folder);
    std::sort(names.begin(), names.end());
    for (const QByteArray &name : names) {
        const QString path = Folder + EntryNameText(name);
        const QString reason = NotRegularFileReason(folder + name);
        if (!reason.isEmpty())
            Ctx.Fail(TFailure::FileLeft,
                     QStringLiteral("Не прочитано и оставлено в каталоге (") + path + QStringLiteral("): ") + reason);
    }
}

QString TImportDataModule::PastBoundTotal(const TCustomNakl &Nakl)
{
    // Each line is within the column's range; their sum may not be.
    double total = 0;
    for (const auto &line : Nakl.Lines)
        total += std::isfinite(line->SumSNDS) && std::abs(line->SumSNDS) < 9e15 ? KopecksToMoney(Kopecks(line->SumSNDS))
                                                                               : HUGE_VAL;
    if (!std::isfinite(total))
        return QStringLiteral("сумма накладной не вычисляется");
    return total > MoneyRule.Max ? PastBoundText(QStringLiteral("сумма накладной"), total, MoneyRule) : QString();
}

int TImportDataModule::SaveNakl(TCustomNakl &Nakl)
{
    FRejectReason.clear();
    if (Nakl.Lines.empty()) {
        AddLog(QStringLiteral("В накладной нет ни одной строки, записывать в базу нечего"), true);
        FRejectReason = QStringLiteral("в накладной нет ни одной строки");
        return 0;
    }
    if (const QString why = PastBoundTotal(Nakl); !why.isEmpty()) {
        AddLog(QStringLiteral("Накладная №") + Trim(Nakl.Header.InNom) + QStringLiteral(" не записана: ") + why, false,
               true);
        FRejectReason = why;
        return 0;
    }
    const int count = int(Nakl.Lines.size());
    TThrottledProgress progress(FDetail);
    progress.Start(count);
    try {
        TIBTransaction transaction(&DB().IBDatabase, {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                                      QStringLiteral("nowait")});
        TIBTransactionScope scope(transaction);
        FRejectReason = StoredInvoice(transaction, Nakl.Header);
        if (FRejectReason.isEmpty())
            FRejectReason = StoredFile(transaction, Nakl.FileDigest);
        if (!FRejectReason.isEmpty())
            return 0;
        const int id = SP_NAKL_ADD_HEADER(transaction, Nakl.Header);
        if (id == 0) {
            AddLog(QStringLiteral("Накладная не записана в БД"), true);
            return 0;
        }
        // One refused line leaves the whole invoice out: it is never stored in part.
        for (int i = 0; i < count; ++i) {
            if (!SP_NAKL_ADD_STRING(transaction, id, Nakl.Header.SupplierID, *Nakl.Lines[size_t(i)])) {
                AddLog(QStringLiteral("Накладная не записана в БД"), true);
                return 0;
            }
            progress.Step(i + 1);
        }
        if (!Nakl.FileDigest.isEmpty()) {
            TIBQuery q(&DB().IBDatabase, &transaction);
            q.SetSQL(QStringLiteral("insert into NAKL_FILES (DIGEST, NAKLID) values (:D, :ID)"));
            q.ParamByName(QStringLiteral("D")).SetAsString(QString::fromLatin1(Nakl.FileDigest));
            q.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
            q.ExecSQL();
        }
        scope.Commit();
        progress.Finish();
        Nakl.Header.ID = id;
        return id;
    } catch (const std::exception &e) {
        WriteErrorLog(QStringLiteral("SaveNakl"), DBErrorText(e));
        // The same file stored by another workstation at the same moment: its digest is taken.
        if (DBErrorText(e).contains(QLatin1String("PK_NAKL_FILES"))) {
            FStoredElsewhere = true;
            return 0;
        }
        AddLog(QStringLiteral("Накладная не записана в БД (") + DBErrorText(e) + QLatin1Char(')'), false, true);
        return 0;
    }
}

int TImportDataModule::SP_NAKL_ADD_HEADER(TIBTransaction &Transaction, const TNaklHeader &Header)
{
    try {
        TIBStoredProc proc(&DB().IBDatabase, &Transaction, QStringLiteral("NAKL_ADD_HEADER"));
        // Cut to the widths of the columns: a long comment does not make the invoice unreadable.
        return CallStoredProc(proc,
                              {{QStringLiteral("IN_ID"), 0},
                               {QStringLiteral("IN_DOCNOM"), DB().SP_NAKL_GET_DOCNOM()},
                               {QStringLiteral("IN_DOCDATE"), QVariant()},
                               {QStringLiteral("IN_POINTID"), Header.PointID},
                               {QStringLiteral("IN_SUPPLIERID"), Header.SupplierID},
                               {QStringLiteral("IN_INNOM"), Header.InNom.left(50)},
                               {QStringLiteral("IN_INDATE"),
                                Header.InDate.isValid() ? QVariant(Header.InDate) : QVariant()},
                               {QStringLiteral("IN_INCOMMENT"), Header.InComment.left(250)},
                               {QStringLiteral("IN_COMMENT"), QString()}},
                              QStringLiteral("OUT_ID"))
            .toInt();
    } catch (const std::exception &e) {
        WriteErrorLog(QStringLiteral("SP_NAKL_ADD_HEADER"), DBErrorText(e));
        AddLog(QStringLiteral("Ошибка при добавлении заголовка накладной в БД (") + DBErrorText(e) + QLatin1Char(')'),
               false, true);
        return 0;
    }
}

bool TImportDataModule::SP_NAKL_ADD_STRING(TIBTransaction &Transaction, int NaklID, int SupplierID,
                                           const TNaklString &Line)
{
    auto date = [](const QDate &d) { return d.isValid() ? QVariant(d) : QVariant(); };
    try {
        TIBStoredProc proc(&DB().IBDatabase, &Transaction, QStringLiteral("NAKL_ADD_STRING"));
        CallStoredProc(proc, {{QStringLiteral("IN_SUPPLIERID"), SupplierID},
                              {QStringLiteral("IN_NAKLID"), NaklID},
                              {QStringLiteral("IN_CODE"), Line.Code.Str()},
                              {QStringLiteral("IN_NAME"), Line.Name.Str()},
                              {QStringLiteral("IN_MANUF"), Line.Manuf.Str()},
                              {QStringLiteral("IN_COUNTRY"), Line.Country.Str()},
                              {QStringLiteral("IN_QUANTITY"), Line.Quantity},
                              {QStringLiteral("IN_PRICEPSSNDS"), Line.PricePSSNDS},
                              {QStringLiteral("IN_PRICEPRSNDS"), Line.PricePRSNDS},
                              {QStringLiteral("IN_PRICEPSNONDS"), Line.PricePSNONDS},
                              {QStringLiteral("IN_PRICEPRNONDS"), Line.PricePRNONDS},
                              {QStringLiteral("IN_PRICEPS1NONDS"), Line.PricePS1NONDS},
                              {QStringLiteral("IN_GTD"), Line.GTD.Str()},
                              {QStringLiteral("IN_SERY"), Line.Sery.Str()},
                              {QStringLiteral("IN_RNOM"), Line.RNom.Str()},
                              {QStringLiteral("IN_ORGAN"), Line.Organ.Str()},
                              {QStringLiteral("IN_SRTDATE"), date(Line.SrtDate)},
                              {QStringLiteral("IN_SERYPR"), Line.SeryPR.Str()},
                              {QStringLiteral("IN_WLIFE"), date(Line.WLife)},
                              {QStringLiteral("IN_SHCOD"), Line.ShCod.Str()},
                              {QStringLiteral("IN_REGDATE"), date(Line.RegDate)},
                              {QStringLiteral("IN_RPRICE"), Line.RPrice},
                              {QStringLiteral("IN_SUMSNDS"), Line.SumSNDS},
                              {QStringLiteral("IN_JVLS"), Line.JVLS},
                              {QStringLiteral("IN_PNDS"), Line.PNDS ? QVariant(*Line.PNDS) : QVariant()},
                              {QStringLiteral("IN_SERTURL"), Line.SertURL.Str()}});
        return true;
    } catch (const std::exception &e) {
        WriteErrorLog(QStringLiteral("SP_NAKL_ADD_STRING"), DBErrorText(e));
        AddLog(QStringLiteral("Ошибка при записи строки накладной в БД (") + DBErrorText(e) + QLatin1Char(')'), false,
               true);
        return false;
    }
}

int TImportDataModule::SP_POINTSCODE_GET_POINT(const QString &Code, int SupplierID)
{
    try {
        TIBStoredProc proc(&DB().IBDatabase, &DB().IBTransactionRead, QStringLiteral("POINTSCODE_GET_POINT"));
        return CallStoredProc(proc,
                              {{QStringLiteral("IN_SUPPLIERID"), SupplierID},
                               {QStringLiteral("IN_CODE"), Code.left(50)}},
                              QStringLiteral("OUT_POINTID"))
            .toInt();
    } catch (const std::exception &e) {
        WriteErrorLog(QStringLiteral("SP_POINTSCODE_GET_POINT"), DBErrorText(e));
        AddLog(QStringLiteral("Ошибка при получение кода точки досавки из БД (") + DBErrorText(e) + QLatin1Char(')'),
               false, true);
        return 0;
    }
}
