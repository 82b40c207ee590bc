// The program's application object: the real dialogs, Qt's texts in Russian, and an exception that no
// handler caught ends in an error box instead of ending the program.
#pragma once
#include <QApplication>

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
};
