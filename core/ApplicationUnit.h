// The program's application object: the real dialogs, Qt's texts in Russian, and an exception that no
// handler caught ends in an error box instead of ending the program.
#pragma once
#include <QApplication>
#include <QByteArray>

class QTranslator;
#include <exception>

class TApplication : public QApplication {
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // The default handler: shows the exception's message in an error box.
    static void HandleException(const std::exception &e);

    // Qt's own texts (standard buttons, file dialog, validation messages) in Russian from the installed
    // Qt translations, with the few words they leave out (a folder's type in the file dialog); nullptr, and
    // Qt's English texts, when they are not installed. Owned by the application.
    static QTranslator *InstallQtTranslations();

    // The value for LC_TIME that makes Qt's own dialogs (the file dialog's dates) write dates in Russian,
    // given LC_ALL, LC_TIME and LANG; empty when they do already or LC_ALL sets every category.
    static QByteArray RussianDatesLocale(const QByteArray &All, const QByteArray &Time, const QByteArray &Lang);
    // Sets LC_TIME so; before the application object, which reads the system locale once.
    static void UseRussianDates();
};
