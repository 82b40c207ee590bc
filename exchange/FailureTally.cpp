/*
 * Counts failures by kind during a run and turns the counts into the text that closes it. A
 * TFailureTallyScope sets a shared pointer to the run's tally, and the free functions at the end
 * reach the tally through that pointer, so a failing step needs no reference to it. Lines pairs
 * each count with the label at the same index, and Outcome puts those lines under the caller's
 * text.
 */
#include "exchange/FailureTally.h"

namespace {

// Returns a reference to the pointer, so the scope's constructor and destructor can assign through
// the call. It is null until a scope is entered.
TFailureTally *&CurrentTally()
{
    static TFailureTally *tally = nullptr;
    return tally;
}

// What a line says of each kind, in the order of the kinds.
const char *const Labels[] = {
    "Сбоев связи с сервером",
    "Отказов сервера во входе (имя пользователя или пароль)",
    "Не проверено почтовых ящиков (не заполнены настройки)",
    "Не сохранено писем",
    "Не удалено писем с сервера",
    "Не распаковано архивов",
    "Не загружено файлов",
    "Загружено файлов с нераспознанными числами в строках",
    "Не выгружено накладных (автоматический экспорт)",
    "Не загружено прайс-листов из программ поставщиков",
    "Не обновлено каталогов с сервера FTP",
    "Не отправлено отчётов на сервер FTP",
    "Не распознано значений в принятых документах (даты, ставки НДС, цены)",
    "Не принято строк документов",
    "Строк накладных с суммой, не равной произведению количества на цену",
    "Не отправлено частей заказов",
    "Не отправлено копий заказов",
    "Не экспортировано частей заказов",
    "Отправлено, но не отмечено как отправленное, частей заказов",
    "Прочих ошибок",
};
// Catches a missing or extra label but not a swapped one, and relies on Other staying the last
// kind.
static_assert(std::size(Labels) == std::size_t(TFailure::Other) + 1, "a label for every kind");

} // namespace

// Tries alone leave the tally empty: 3 tried and 0 failed is a success.
bool TFailureTally::IsEmpty() const
{
    for (int n : FCounts)
        if (n != 0)
            return false;
    return FErrorLines == 0;
}

void TFailureTally::Clear()
{
    FCounts.fill(0);
    FTries.fill(0);
    FErrorLines = 0;
    FTold.clear();
}

QStringList TFailureTally::Lines() const
{
    QStringList lines;
    for (std::size_t k = 0; k < KindCount; ++k) {
        if (FCounts[k] == 0)
            continue;
        QString line = QString::fromUtf8(Labels[k]) + QStringLiteral(": ") + QString::number(FCounts[k]);
        // With 1 failure in 3 tries of OrderNotSent the line ends ": 1 из 3."; with no tries
        // recorded, just ": 1."
        if (FTries[k] > 0)
            line += QStringLiteral(" из ") + QString::number(FTries[k]);
        lines << line + QLatin1Char('.');
    }
    // A failure no kind names still keeps the box from saying that all went well.
    if (lines.isEmpty() && FErrorLines > 0)
        lines << QStringLiteral("Ошибок в журнале обмена: ") + QString::number(FErrorLines) + QLatin1Char('.');
    return lines;
}

QString TFailureTally::Outcome(const QString &Done) const
{
    if (IsEmpty())
        return Done;
    return Done + QStringLiteral(" с ошибками.\n") + Lines().join(QLatin1Char('\n')) +
           QStringLiteral("\nПричины указаны в журнале обмена.");
}

TFailureTally *TFailureTally::Current() { return CurrentTally(); }

// FPrevious takes the old pointer before the body overwrites it, so a nested scope hands the outer
// tally back when it ends.
TFailureTallyScope::TFailureTallyScope(TFailureTally &Tally) : FPrevious(CurrentTally()) { CurrentTally() = &Tally; }

TFailureTallyScope::~TFailureTallyScope() { CurrentTally() = FPrevious; }

bool TFailureTally::FirstTime(const QString &Key)
{
    if (FTold.contains(Key))
        return false;
    FTold << Key;
    return true;
}

bool FirstTimeInRun(const QString &Key)
{
    TFailureTally *tally = TFailureTally::Current();
    return !tally || tally->FirstTime(Key);
}

void CountFailure(TFailure Kind)
{
    if (TFailureTally *tally = TFailureTally::Current())
        tally->Add(Kind);
}

// The failure is counted even when Log is empty.
void LogFailure(const TLogEvent &Log, TFailure Kind, const QString &Message, bool Header)
{
    CountFailure(Kind);
    if (Log)
        Log(Message, Header, true);
}
