// The what's-new window: the news page of the program version, or a notice when it cannot be shown.
#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class TLocalBrowser;

class TNewsForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewsForm(QWidget *Owner = nullptr);
    ~TNewsForm() override;

    TLocalBrowser *WebBrowser1 = nullptr; // null once removed: Label1 shows instead
    QLabel *Label1 = nullptr;             // "Файл новостей не найден." ...
    QWidget *Panel1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;       // "Больше не показывать это окно"
    QPushButton *SpeedButton1 = nullptr;  // "Закрыть"

    // DBFilesPath + "home/new" + Version + ".htm"; empty without a data folder.
    static QString NewsFileName();
    static bool NewsFileExists();

    void FormCreate();
    void SpeedButton1Click();
    // Closing: ShowNews := not CheckBox1.
    void done(int r) override;
};

// The open what's-new window, or null.
extern TNewsForm *NewsForm;
