// The program's application object: an exception that no handler caught ends in an error box
// instead of ending the program.
#pragma once
#include <QApplication>
#include <exception>

class TApplication : public QApplication {
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // The default handler: shows the exception's message in an error box.
    static void HandleException(const std::exception &e);
};
