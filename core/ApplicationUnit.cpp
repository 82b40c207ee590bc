/*
 * Sets up the application object, supplies Qt's own texts in Russian and turns an exception that
 * leaves an event handler into an error box. The constructor installs the dialogs and then the
 * translator; once events run, notify passes whatever it catches to HandleException. The date
 * locale is a separate step through the environment, and the function that chooses it works on its
 * arguments alone.
 */
#include "core/ApplicationUnit.h"

#include "core/Dialogs.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <stdexcept>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    Dialogs::InstallQtDialogs();
    InstallQtTranslations();
}

namespace {

// Qt's Russian translations with the words they leave out (the file dialog's types of entries).
class TQtTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char *Context, const char *SourceText, const char *Disambiguation, int N) const override
    {
        // The loaded translations answer first, so the table below counts only where they have no
        // text.
        const QString text = QTranslator::translate(Context, SourceText, Disambiguation, N);
        if (!text.isEmpty() || !Context || !SourceText)
            return text;
        static const struct {
            const char *Context, *Source, *Text;
        } gaps[] = {
            {"QAbstractFileIconProvider", "Drive", "Диск"},   {"QAbstractFileIconProvider", "Folder", "Папка"},
            {"QAbstractFileIconProvider", "Shortcut", "Ярлык"}, {"QAbstractFileIconProvider", "Alias", "Ярлык"},
            {"QAbstractFileIconProvider", "File", "Файл"},     {"QAbstractFileIconProvider", "%1 File", "Файл %1"},
        };
        for (const auto &gap : gaps)
            if (qstrcmp(Context, gap.Context) == 0 && qstrcmp(SourceText, gap.Source) == 0)
                return QString::fromUtf8(gap.Text);
        return text;
    }
    bool isEmpty() const override { return false; }
};

} // namespace

QTranslator *TApplication::InstallQtTranslations()
{
    auto *translator = new TQtTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // Destroying a translator also takes it out of the application, so a failed install leaves
        // nothing behind.
        delete translator;
        return nullptr;
    }
    return translator;
}

QByteArray TApplication::RussianDatesLocale(const QByteArray &All, const QByteArray &Time, const QByteArray &Lang)
{
    if (!All.isEmpty())
        return {};
    // LC_TIME outranks LANG: with LC_TIME empty and LANG "en_US.UTF-8" the result is
    // "ru_RU.UTF-8", while LC_TIME "ru_RU.UTF-8" gives an empty result whatever LANG says.
    const QByteArray dates = Time.isEmpty() ? Lang : Time;
    return dates.startsWith("ru") ? QByteArray() : QByteArrayLiteral("ru_RU.UTF-8");
}

void TApplication::UseRussianDates()
{
    const QByteArray locale = RussianDatesLocale(qgetenv("LC_ALL"), qgetenv("LC_TIME"), qgetenv("LANG"));
    if (!locale.isEmpty())
        qputenv("LC_TIME", locale);
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        HandleException(e);
    } catch (...) {
        HandleException(std::runtime_error("Неизвестная ошибка"));
    }
    // Reached only after an exception: the event counts as not handled, and the event loop goes
    // on.
    return false;
}

void TApplication::HandleException(const std::exception &e)
{
    Dialogs::ShowError(QString::fromUtf8(e.what()));
}
