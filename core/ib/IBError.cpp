/*
 * Carries a Firebird failure as an exception and turns its GDS codes into Russian text for the
 * user. UserText composes the message as a lead sentence with the engine's own text in
 * parentheses, and ProcedureWords later searches that same layout for a procedure's own words, so
 * the two must change together. Refusal sorts an error into a kind by its codes, and RefusalText
 * puts the kind into words. In both sorting chains the first match wins, so the order of the tests
 * is part of the behaviour.
 */
#include "core/ib/IBError.h"
#include "core/FileWriter.h"

#include <QStringList>
#include <algorithm>
#include <ibase.h>

// The base class gets the message as UTF-8, which is what what() returns, while FMessage keeps the
// QString for Message().
EIBError::EIBError(const QString &message, int sqlCode, long gdsCode, std::vector<long> gdsCodes)
    : std::runtime_error(message.toStdString()), FMessage(message), FSQLCode(sqlCode), FGDSCode(gdsCode),
      FGDSCodes(std::move(gdsCodes))
{
    // A caller that gives a single code still gets a filled list, because HasGDSCode looks there
    // and not in FGDSCode. A list that was passed in stays as it is, even if gdsCode is not in it.
    if (FGDSCodes.empty() && gdsCode != 0)
        FGDSCodes.push_back(gdsCode);
}

bool EIBError::HasGDSCode(long code) const
{
    for (long c : FGDSCodes)
        if (c == code)
            return true;
    return false;
}

bool EIBError::IsLockConflict() const
{
    // The whole list is searched, as the conflict may stand behind a more general first code.
    return HasGDSCode(isc_lock_conflict) || HasGDSCode(isc_update_conflict) || HasGDSCode(isc_deadlock);
}

QString EIBError::LockConflictText()
{
    return QStringLiteral("Запись изменена другим пользователем, изменение не записано; повторите его позже");
}

EIBError EIBError::RowChanged()
{
    // With one code and no list, the constructor puts isc_update_conflict into the list, and that
    // makes IsLockConflict true for this error too. FRowChanged is then the one mark that sets it
    // apart.
    EIBError error(LockConflictText(), -913, isc_update_conflict);
    error.FRowChanged = true;
    return error;
}

namespace {

bool Has(const std::vector<long> &Codes, std::initializer_list<long> Any)
{
    return std::any_of(Codes.cbegin(), Codes.cend(),
                       [&](long c) { return std::find(Any.begin(), Any.end(), c) != Any.end(); });
}

// A user exception of a procedure says what happened in its own words: "exception 1", "-NAME", "-words".
QString ExceptionWords(const QString &EngineText)
{
    // For "exception 1\n-NAME\n-words" the piece at index 2 is "-words" and the result is "words".
    // value(2) gives an empty string when there are fewer lines, so a shorter text, or a third
    // line without the dash, yields no words.
    const QStringList lines = EngineText.split(QLatin1Char('\n'));
    const QString words = lines.value(2).trimmed();
    return words.startsWith(QLatin1Char('-')) ? words.mid(1).trimmed() : QString();
}

} // namespace

QString EIBError::ProcedureWords() const
{
    // The message is "words (engine text)", the engine text starting "exception N".
    const int at = FMessage.indexOf(QStringLiteral(" (exception "));
    // The codes are checked as well as the text, since another error's text could contain the same
    // phrase. Adding 2 steps over the space and the parenthesis, so the part passed on starts at
    // "exception" and its lines count as ExceptionWords expects.
    return at >= 0 && (HasGDSCode(isc_except) || HasGDSCode(isc_except2)) ? ExceptionWords(FMessage.mid(at + 2))
                                                                          : QString();
}

EIBError::TRefusal EIBError::Refusal() const
{
    // Must come before the lock test: a changed row carries isc_update_conflict and would
    // otherwise be reported as Held.
    if (FRowChanged)
        return TRefusal::Changed;
    if (IsLockConflict())
        return TRefusal::Held;
    if (HasGDSCode(isc_unique_key_violation) || HasGDSCode(isc_no_dup))
        return TRefusal::Duplicate;
    // The engine raises isc_foreign_key in both directions. The additional "references present"
    // code means that other rows still point at this one; without it the row referred to is
    // missing.
    if (HasGDSCode(isc_foreign_key))
        return HasGDSCode(isc_foreign_key_references_present) ? TRefusal::InUse : TRefusal::Gone;
    if (!ProcedureWords().isEmpty())
        return TRefusal::Stated;
    return TRefusal::None;
}

QString EIBError::RefusalText(TRefusal Kind)
{
    switch (Kind) {
    case TRefusal::Held:
        return QStringLiteral("Эти данные сейчас изменяют в другом окне или на другом рабочем месте, действие не "
                              "выполнено. Повторите его позже.");
    case TRefusal::Changed:
        return QStringLiteral("Данные изменены или удалены на другом рабочем месте, действие не выполнено. "
                              "Показано то, что записано сейчас; повторите действие, если оно нужно.");
    case TRefusal::Duplicate:
        return QStringLiteral("Такая запись уже есть (её могли только что добавить на другом рабочем месте), "
                              "действие не выполнено. Проверьте введённое и повторите.");
    case TRefusal::Gone:
        return QStringLiteral("Данные, к которым относится запись, удалены на другом рабочем месте, действие не "
                              "выполнено. Откройте окно заново и проверьте.");
    case TRefusal::InUse:
        return QStringLiteral("Запись используется в документах или других данных, поэтому её нельзя удалить.");
    // Both give an empty string here: the words of a Stated refusal belong to one particular
    // error, so the overload without arguments adds them.
    case TRefusal::Stated:
    case TRefusal::None:
        break;
    }
    return QString();
}

QString EIBError::RefusalText() const
{
    const TRefusal kind = Refusal();
    if (kind == TRefusal::Stated)
        return ProcedureWords() + QStringLiteral(". Действие не выполнено.");
    return RefusalText(kind);
}

QString EIBError::UserText(const std::vector<long> &Codes, int OsError, const QString &EngineText)
{
    QString lead;
    // Conflicts come first, so a status vector that also holds a more general code still gets the
    // lead that LockConflictText promises.
    if (Has(Codes, {isc_lock_conflict, isc_update_conflict, isc_deadlock})) {
        lead = LockConflictText();
    } else if (Has(Codes, {isc_except, isc_except2}) && !ExceptionWords(EngineText).isEmpty()) {
        // An exception whose words can't be cut out of the engine text doesn't enter this branch;
        // it falls through to the later tests and, if none fits, to the general lead.
        lead = ExceptionWords(EngineText);
    } else if (Has(Codes, {isc_io_error})) {
        // isc_io_error says just that file access failed; the accompanying code tells which
        // operation it was. The system's error text is added in this branch alone, and OsError 0
        // adds nothing.
        if (Has(Codes, {isc_io_write_err}))
            lead = QStringLiteral("Не удалось записать файл базы данных");
        else if (Has(Codes, {isc_io_read_err}))
            lead = QStringLiteral("Не удалось прочитать файл базы данных");
        else if (Has(Codes, {isc_io_open_err, isc_io_create_err, isc_io_access_err}))
            lead = QStringLiteral("Не удалось открыть файл базы данных");
        else
            lead = QStringLiteral("Ошибка чтения или записи файла базы данных");
        if (OsError != 0)
            lead += QStringLiteral(": ") + SystemErrorText(OsError);
    } else if (Has(Codes, {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection})) {
        lead = QStringLiteral("Нет связи с сервером базы данных");
    } else if (Has(Codes, {isc_shutdown, isc_att_shutdown, isc_shutinprog})) {
        lead = QStringLiteral("База данных закрыта для работы");
    } else if (Has(Codes, {isc_unavailable})) {
        lead = QStringLiteral("Сервер базы данных недоступен");
    } else if (Has(Codes, {isc_login})) {
        lead = QStringLiteral("Сервер базы данных отклонил имя пользователя или пароль");
    } else if (Has(Codes, {isc_unique_key_violation, isc_no_dup})) {
        lead = QStringLiteral("Такая запись уже есть");
    } else if (Has(Codes, {isc_foreign_key})) {
        lead = QStringLiteral("Нарушена связь с другими данными");
    } else if (Has(Codes, {isc_not_valid, isc_not_valid_for})) {
        lead = QStringLiteral("Недопустимое значение поля");
    } else if (Has(Codes, {isc_arith_except, isc_numeric_out_of_range})) {
        lead = QStringLiteral("Ошибка вычисления: число вне допустимых пределов");
    } else {
        lead = QStringLiteral("Ошибка базы данных");
    }
    // ProcedureWords depends on this " (" before the engine text. With an empty engine text there
    // are no parentheses, and it finds no words.
    return EngineText.isEmpty() ? lead : lead + QStringLiteral(" (") + EngineText + QLatin1Char(')');
}
