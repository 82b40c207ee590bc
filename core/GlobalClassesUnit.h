// One SUPPLIER row in memory.
#pragma once
#include <QDate>
#include <QString>
#include <QTime>

class TSupplier {
public:
    TSupplier() { Reset(); }

    // Loads the row of that ID; false when there is none or on a database error (logged).
    bool LoadFromDB(int ID);

    int SEND_MAIL_MODE;
    int LASTPRICECOUNT;
    int SACTIVE;
    int RECEIVE_MAIL_MODE;
    int COLOR;
    int ID;
    int ADDMANUFCODE;
    int EXPORTNAKLAUTO;
    int EXPORTNAKLMODE;
    int DOPINFOFORMAT;
    QString EMAILPASS;
    QString EMAILPOPSRV;
    QString FROMADDRPATH;
    QString EMAILSMTPSRV;
    QString EXPORTNAKLPATH;
    QString DOPINFOFILENAME;
    QString COMMENT;
    QString EMAILADDR;
    QString EMAILUSER;
    QString ZAKAZEMAIL;
    QString INMAILBOX;
    QString NAME;
    QString COPYMAIL;
    QDate LASTPRICEDATE; // null: no date
    QTime LASTPRICETIME; // null: no time
    QString ORDEREXT;    // "txt" until a row is loaded
    QString ORDERFSEP;   // untrimmed; its first character is the order file's decimal mark

private:
    void Reset();
};
