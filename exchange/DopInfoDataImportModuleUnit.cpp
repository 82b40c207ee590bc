/*
 * Loads suppliers' files with goods descriptions into the database and stores the pictures that
 * belong to them. LoadDopInfo reads the file name and format number from the supplier's row;
 * ImportDopInfo opens one transaction, points FProc at the stored procedure and runs the loader
 * for the format. The loaders split the file into records and pass them to SaveDopInfo, which
 * needs FProc; in the formats with pictures a nonzero goods id then lets StorePicture run. A bad
 * record is logged and the load goes on, while an exception that escapes a loader leaves the
 * transaction uncommitted.
 */
#include "exchange/DopInfoDataImportModuleUnit.h"

#include "core/DBUnit.h"
#include "core/FileNames.h"
#include "core/FileWriter.h"
#include "core/FieldReader.h"
#include "core/GlobalVarsUnit.h"
#include "core/LineSource.h"
#include "core/NumberReader.h"
#include "core/TextLines.h"
#include "core/ib/IBTransactionScope.h"
#include "exchange/DBFUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QBuffer>

namespace {

QString Folder(const QString &FileName)
{
    return QFileInfo(FileName).absolutePath() + QLatin1Char('/');
}

// Text after Label up to the end, without the last character; empty without the label.
QString AfterLabel(const QString &Text, const QString &Label)
{
    const qsizetype at = Text.indexOf(Label);
    if (at < 0)
        return {};
    QString s = Text.mid(at + Label.size());
    // The last character is dropped before trimming, whatever it is: " боль." gives "боль", but
    // with a blank behind the point the blank goes and the point stays.
    s.chop(1);
    return s.trimmed();
}

} // namespace

TDopInfoDataImportModule::TDopInfoDataImportModule(TLogEvent OnLog, TProgressEvent OnProgress)
    : FOnLog(std::move(OnLog)), FOnProgress(std::move(OnProgress))
{
}

void TDopInfoDataImportModule::Log(const QString &Message, bool Error) const
{
    if (FOnLog)
        FOnLog(Message, false, Error);
}

void TDopInfoDataImportModule::LogLineError(const QString &Kind, const QString &Message)
{
    if (FFlood.Admit(Kind))
        Log(Message, true);
}

void TDopInfoDataImportModule::LoadDopInfo(int SupplierID)
{
    const QString sql = SupplierID == 0
                            ? QStringLiteral("select ID, NAME, DOPINFOFILENAME, DOPINFOFORMAT from SUPPLIER")
                            : QStringLiteral("select ID, NAME, DOPINFOFILENAME, DOPINFOFORMAT from SUPPLIER "
                                             "where ID = :ins");
    QVariantMap params;
    if (SupplierID != 0)
        params.insert(QStringLiteral("ins"), SupplierID);
    auto q = DBModule->ReadQuery(sql, params);
    if (!q || q->Eof())
        return;
    const int format = q->FieldByName(QStringLiteral("DOPINFOFORMAT")).AsInteger();
    const int id = q->FieldByName(QStringLiteral("ID")).AsInteger();
    const QString name = q->FieldByName(QStringLiteral("NAME")).AsString().trimmed();
    const QString file = q->FieldByName(QStringLiteral("DOPINFOFILENAME")).AsString();
    // The fields are copied out first, so the query can be let go before ImportDopInfo starts its
    // own transaction.
    q.reset();
    ImportDopInfo(format, id, name, file);
}

// Runs one file in one transaction, so its records become visible together. An unknown format or a
// missing file still ends in a commit, of nothing, and without the closing counts.
void TDopInfoDataImportModule::ImportDopInfo(int Format, int SupplierID, const QString &SupplierName,
                                             const QString &FileName)
{
    Q_UNUSED(SupplierName);
    TIBTransaction transaction(&DBModule->IBDatabase, {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                                       QStringLiteral("nowait")});
    TIBStoredProc proc(&DBModule->IBDatabase, &transaction, QStringLiteral("DOPINFO_ADD_STRING"));
    TIBTransactionScope scope(transaction);
    // Points to a local object, so both ways out of the switch reset it to null before proc goes.
    FProc = &proc;
    FFlood.Clear();
    FStored = FUnmatched = 0;
    FPictureNames.clear();
    const QString file = FileName.trimmed();
    const bool read = Format >= 1 && Format <= 5 && QFileInfo(file).isFile();
    const auto summarise = [this] {
        for (const TLogFlood::TSummary &summary : FFlood.TakeSummaries())
            Log(summary.Text, true);
    };
    try {
        switch (Format) {
        case 1: LoadFormat1(SupplierID, file); break;
        case 2: LoadFormat2(SupplierID, file); break;
        case 3: LoadFormat3(SupplierID, file); break;
        case 4: LoadFormat4(SupplierID, file); break;
        case 5: LoadFormat5(SupplierID, file); break;
        default: break;
        }
    } catch (...) {
        FProc = nullptr;
        summarise();
        throw;
    }
    FProc = nullptr;
    summarise();
    scope.Commit();
    if (read)
        Log(QStringLiteral("Записано записей: %1, не найдено в прайс-листе: %2").arg(FStored).arg(FUnmatched));
}

// Returns the goods id, or 0 both when the procedure finds no goods and when the call fails;
// callers then store no picture. A failed call is logged and counts neither as stored nor as
// unmatched.
int TDopInfoDataImportModule::SaveDopInfo(QString Code, int SupplierID, const QString &Application,
                                          const QString &Contraindications, const QString &Action,
                                          const QString &Structure, const QString &Synonyms, const QString &FGroup,
                                          const QString &Notes)
{
    // Code is a copy: the caller keeps the full code and looks for the picture with it.
    Code.truncate(50);
    try {
        const QVariant id = CallStoredProc(*FProc,
                                           {{QStringLiteral("IN_GOODSCODE"), Code},
                                            {QStringLiteral("IN_SUPPLIERID"), SupplierID},
                                            {QStringLiteral("IN_APPLICATION"), Application},
                                            {QStringLiteral("IN_CONTRAINDICATIONS"), Contraindications},
                                            {QStringLiteral("IN_ACTION"), Action},
                                            {QStringLiteral("IN_STRUCTURE"), Structure},
                                            {QStringLiteral("IN_SYNONYMS"), Synonyms},
                                            {QStringLiteral("IN_FGROUP"), FGroup},
                                            {QStringLiteral("IN_NOTES"), Notes}},
                                           QStringLiteral("OUT_GOODSID"));
        if (id.toInt() != 0)
            ++FStored;
        else
            ++FUnmatched;
        return id.toInt();
    } catch (const std::exception &e) {
        LogLineError(QStringLiteral("DOPINFO_ADD_STRING"),
                     QStringLiteral("Ошибка при записи в базу: ") + DBErrorText(e));
        return 0;
    }
}

bool TDopInfoDataImportModule::FileMissing(const QString &FileName)
{
    if (!FileName.isEmpty() && QFileInfo(FileName).isFile())
        return false;
    Log(QStringLiteral("Файл не найден (") + FileName + QLatin1Char(')'), true);
    return true;
}

// The message serves as the kind: lines failing for the same reason are grouped although their
// text differs.
void TDopInfoDataImportModule::ParseError(int Item, const QString &Line, const QString &Message)
{
    LogLineError(Message, QStringLiteral("Ошибка разбора строки (") + QString::number(Item) + QStringLiteral(": ") +
                              Line + QStringLiteral(") ") + Message);
}

QString TDopInfoDataImportModule::CodePicture(const QString &Folder, const QString &Code)
{
    // A goods code names a file in the folder and nothing outside it.
    if (Code.isEmpty() || Code.contains(QLatin1Char('/')) || Code.contains(QLatin1Char('\\')) ||
        Code.contains(QLatin1String("..")) || Code.contains(QChar(0))) {
        Log(QStringLiteral("Код товара не годится для имени файла картинки: ") + Code);
        return {};
    }
    return FindPicture(Folder, Code + QStringLiteral(".jpg"));
}

// Tries the exact name first and lists the folder only if that fails. The listing is keyed by
// lower-case names and made once per folder and import, so 123.JPG is found for 123.jpg without
// reading the folder again for the next goods. A missing folder gives an empty listing and is
// remembered as well.
QString TDopInfoDataImportModule::FindPicture(const QString &Folder, const QString &Name)
{
    if (QFileInfo(Folder + Name).isFile())
        return Folder + Name;
    auto names = FPictureNames.find(Folder);
    if (names == FPictureNames.end()) {
        QHash<QString, QString> lower;
        for (const QString &name : QDir(Folder).entryList(QDir::Files, QDir::Name))
            lower.insert(name.toLower(), name); // of names that differ in case only, the last in order
        names = FPictureNames.insert(Folder, lower);
    }
    const QString found = names->value(Name.toLower());
    return found.isEmpty() ? QString() : Folder + found;
}

// Takes the picture in one of two ways: Reencode decodes it and saves it anew through SaveJpeg,
// otherwise the file is copied as it is once a trial decoding succeeds. A refused picture is only
// logged; the description already saved stays.
void TDopInfoDataImportModule::StorePicture(int GoodsID, const QString &Source, bool Reencode)
{
    if (GoodsID == 0 || Source.isEmpty() || !QFileInfo(Source).isFile())
        return;
    const QString dest = GlobalVars->GetDopInfoPicturePath(GoodsID);
    QDir().mkpath(QFileInfo(dest).absolutePath());
    bool stored = false;
    if (Reencode) {
        QString error;
        stored = SaveJpeg(dest, Source, &error);
        if (!error.isEmpty())
            Log(error, true);
    } else if (!QImage(Source).isNull()) {
        try {
            stored = CopyFileWithDate(Source, dest);
        } catch (const std::exception &e) {
            Log(QString::fromUtf8(e.what()), true);
            stored = false;
        }
    }
    if (!stored)
        Log(QStringLiteral("Картинка не принята: ") + QFileInfo(Source).fileName());
}

// Encodes into memory first, so Dest is not touched unless the whole image could be read and
// encoded. Error is filled only when saving the file fails; an unreadable source gives false with
// Error left as it was.
bool TDopInfoDataImportModule::SaveJpeg(const QString &Dest, const QString &Source, QString *Error)
{
    QImageReader reader(Source, "jpeg");
    QImage image = reader.read();
    if (image.isNull())
        return false;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(50);
    if (!writer.write(image))
        return false;
    try {
        SaveFile(Dest, buffer.data());
        return true;
    } catch (const EFileWriteError &e) {
        if (Error)
            *Error = QString::fromUtf8(e.what());
        return false;
    }
}

// Feeds Handle with the first Fields values of a line. The try block covers both the parsing and
// Handle, so an exception from either costs one line and the next is read.
void TDopInfoDataImportModule::ReadDelimited(const QString &FileName, int Fields,
                                             const std::function<void(const QStringList &Values)> &Handle)
{
    TLineSource source(FileName);
    TLineFormat format;
    format.Split = TSplitRule::Quoted;
    for (int i = 0; i < Fields; ++i)
        format.Fields.push_back(TFieldDef(i, QString::number(i), TFieldKind::Text, true));
    const TFieldReader reader(format);
    TThrottledProgress progress(FOnProgress);
    progress.Start(source.Count());
    QString line;
    while (source.Next(line)) {
        const int item = source.LineNo() - 1;
        try {
            if (reader.CountFields(line) < reader.MinCount())
                throw std::runtime_error("Недостаточно полей в строке");
            const TFieldLine v = reader.Read(line, item);
            QStringList values;
            for (int i = 0; i < Fields; ++i)
                values << v.Text(i);
            Handle(values);
        } catch (const std::exception &e) {
            ParseError(item, line, QString::fromUtf8(e.what()));
        }
        progress.Step(item);
    }
    progress.Finish();
    for (const QString &note : source.LostCharacterNotes())
        Log(note, true);
}

// A label's part runs to the end of the text, so the label that comes first takes in the other one
// and its text. Pictures lie in the images folder beside the file, named by goods code, and are
// copied unchanged.
void TDopInfoDataImportModule::LoadFormat1(int SupplierID, const QString &FileName)
{
    if (FileMissing(FileName))
        return;
    const QString folder = Folder(FileName) + QStringLiteral("images/");
    ReadDelimited(FileName, 2, [&](const QStringList &v) {
        const QString &code = v[0];
        const QString &text = v[1];
        const QString contra = AfterLabel(text, QStringLiteral("Противопоказание:"));
        QString application = AfterLabel(text, QStringLiteral("Применение:"));
        // Text without either label is taken whole as the application, and keeps its last
        // character.
        if (!text.contains(QStringLiteral("Применение:")) && !text.contains(QStringLiteral("Противопоказание:")))
            application = text;
        if (code.isEmpty() || (application.isEmpty() && contra.isEmpty()))
            return;
        const int id = SaveDopInfo(code, SupplierID, application, contra, {}, {}, {}, {}, {});
        if (id != 0)
            StorePicture(id, CodePicture(folder, code), false);
    });
}

// Columns after the code are action, structure, application and synonyms, so they are not passed
// in file order; contraindications, group and notes stay empty. A line without a code or without
// any text is skipped silently.
void TDopInfoDataImportModule::LoadFormat2(int SupplierID, const QString &FileName)
{
    if (FileMissing(FileName))
        return;
    ReadDelimited(FileName, 5, [&](const QStringList &v) {
        if (v[0].isEmpty() || (v[1].isEmpty() && v[2].isEmpty() && v[3].isEmpty() && v[4].isEmpty()))
            return;
        SaveDopInfo(v[0], SupplierID, v[3], {}, v[1], v[2], v[4], {}, {});
    });
}

// The seven columns after the code stand in the order of SaveDopInfo's text parameters. Pictures
// are looked for in the file's own folder.
void TDopInfoDataImportModule::LoadFormat5(int SupplierID, const QString &FileName)
{
    if (FileMissing(FileName))
        return;
    const QString folder = Folder(FileName);
    ReadDelimited(FileName, 8, [&](const QStringList &v) {
        bool any = false;
        for (int i = 1; i < 8; ++i)
            any = any || !v[i].isEmpty();
        if (!any)
            return;
        const int id = SaveDopInfo(v[0], SupplierID, v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        if (id != 0)
            StorePicture(id, CodePicture(folder, v[0]), false);
    });
}

// Reads the goods code from field 1 and the labelled text from field 10. A failure to open the
// table ends the whole import, while one in a record is logged with its number. Records are only
// read, so the default shared lock is enough.
void TDopInfoDataImportModule::LoadFormat3(int SupplierID, const QString &FileName)
{
    if (FileMissing(FileName))
        return;
    TDBF dbf;
    dbf.SetTableName(FileName);
    dbf.Open();
    const QString group = QStringLiteral("ФАРМГРУППА:"), use = QStringLiteral("ПРИМЕНЕНИЕ:"),
                  synonyms = QStringLiteral("СИНОНИМЫ:");
    TThrottledProgress progress(FOnProgress);
    progress.Start(dbf.RecordCount());
    for (int r = 1; r <= dbf.RecordCount(); ++r) {
        QString text;
        try {
            dbf.GoToRecord(r);
            text = FromOem(dbf.GetFieldRaw(10));
            const QString code = dbf.GetFieldData(1);
            // Each part runs from its label to the next label found after it, or to the end.
            const qsizetype g = text.indexOf(group), a = text.indexOf(use), s = text.indexOf(synonyms);
            // The part's own label and absent ones (-1) lie before from and cannot end it. In
            // "ФАРМГРУППА: A ПРИМЕНЕНИЕ: B" the first label gives from 11 and the second stands at
            // 14, so the part is characters 11 to 13, trimmed to "A"; the second part runs to the
            // end and gives "B".
            const auto part = [&](qsizetype At, const QString &Label) -> QString {
                if (At < 0)
                    return {};
                const qsizetype from = At + Label.size();
                qsizetype to = text.size();
                for (qsizetype other : {g, a, s})
                    if (other >= from && other < to)
                        to = other;
                return text.mid(from, to - from).trimmed();
            };
            const QString fgroup = part(g, group), application = part(a, use);
            QString syn = part(s, synonyms);
            if (s >= 0 && (a < s || a < 0) && (g < s || g < 0)) // runs to the end: its last character goes
                syn = AfterLabel(text.mid(s), synonyms);
            if (code.isEmpty() || (fgroup.isEmpty() && application.isEmpty() && syn.isEmpty()))
                continue;
            SaveDopInfo(code, SupplierID, application, {}, {}, {}, syn, fgroup, {});
        } catch (const std::exception &e) {
            ParseError(r, text, QString::fromUtf8(e.what()));
        }
        progress.Step(r);
    }
    progress.Finish();
    if (dbf.Active())
        dbf.Close();
}

void TDopInfoDataImportModule::LoadFormat4(int SupplierID, const QString &FileName)
{
    if (FileMissing(FileName))
        return;
    const QString folder = Folder(FileName) + QStringLiteral("kart/");
    TLineSource source(FileName);
    QStringList lines;
    QString line;
    while (source.Next(line))
        lines << line;
    for (const QString &note : source.LostCharacterNotes())
        Log(note, true);
    TThrottledProgress progress(FOnProgress);
    progress.Start(int(lines.size()));
    for (qsizetype first = 1; first < lines.size(); first += 7) {
        try {
            // The seventh line of the last group may be missing: 7 lines in all are enough for one
            // record (1 + 5 = 6), 6 lines are not.
            if (first + 5 >= lines.size())
                throw std::runtime_error("Неполная запись в конце файла");
            const QString code = lines[first].trimmed();
            QString text = lines[first + 5].trimmed();
            // The name comes from the code read as a number, so it holds no path characters and
            // FindPicture is called without the checks of CodePicture.
            const QString picture =
                FindPicture(folder, QString::number(StringToInteger(code)) + QStringLiteral(".jpg"));
            const bool hasPicture = !picture.isEmpty();
            // A picture needs a goods id, which comes from SaveDopInfo, so goods with a picture
            // and no text are saved with a star.
            if (text.isEmpty() && hasPicture)
                text = QStringLiteral("*");
            if (code.isEmpty() || text.isEmpty())
                continue;
            const int id = SaveDopInfo(code, SupplierID, {}, {}, {}, {}, {}, {}, text);
            if (id != 0 && hasPicture)
                StorePicture(id, picture, true);
        } catch (const std::exception &e) {
            ParseError(int(first), QString(), QString::fromUtf8(e.what()));
        }
        progress.Step(int(first));
    }
    progress.Finish();
}
