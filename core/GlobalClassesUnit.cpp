#include "core/GlobalClassesUnit.h"
#include "core/DBUnit.h"
#include "core/GlobalVarsUnit.h"

void TSupplier::Reset()
{
    SEND_MAIL_MODE = LASTPRICECOUNT = SACTIVE = RECEIVE_MAIL_MODE = COLOR = 0;
    ID = ADDMANUFCODE = EXPORTNAKLAUTO = EXPORTNAKLMODE = DOPINFOFORMAT = 0;
    for (QString *text : {&EMAILPASS, &EMAILPOPSRV, &FROMADDRPATH, &EMAILSMTPSRV, &EXPORTNAKLPATH, &DOPINFOFILENAME,
                          &COMMENT, &EMAILADDR, &EMAILUSER, &ZAKAZEMAIL, &INMAILBOX, &NAME, &COPYMAIL, &ORDERFSEP})
        text->clear();
    LASTPRICEDATE = QDate();
    LASTPRICETIME = QTime();
    ORDEREXT = QStringLiteral("txt");
}

bool TSupplier::LoadFromDB(int ID)
{
    Reset();
    if (!DBModule)
        return false;
    try {
        // Opened here rather than by ReadQuery, so that a failure is logged once, under this routine.
        // ORDERFSEP comes a second time between brackets: the layer trims trailing blanks of text
        // columns, and this one is kept as stored.
        TIBQuery q(&DBModule->IBDatabase, &DBModule->IBTransactionRead);
        q.SetSQL(
            QStringLiteral("SELECT S.*, '[' || S.ORDERFSEP || ']' AS ORDERFSEP_RAW FROM SUPPLIER S WHERE S.ID = :ID"));
        q.ParamByName(QStringLiteral("ID")).SetValue(ID);
        q.Open();
        if (q.Eof())
            return false;
        auto integer = [&q](const char *name) { return q.FieldByName(QLatin1String(name)).AsInteger(); };
        auto text = [&q](const char *name) { return q.FieldByName(QLatin1String(name)).AsString().trimmed(); };
        SEND_MAIL_MODE = integer("SEND_MAIL_MODE");
        LASTPRICECOUNT = integer("LASTPRICECOUNT");
        SACTIVE = integer("SACTIVE");
        RECEIVE_MAIL_MODE = integer("RECEIVE_MAIL_MODE");
        COLOR = integer("COLOR");
        this->ID = integer("ID");
        ADDMANUFCODE = integer("ADDMANUFCODE");
        EXPORTNAKLAUTO = integer("EXPORTNAKLAUTO");
        EXPORTNAKLMODE = integer("EXPORTNAKLMODE");
        DOPINFOFORMAT = integer("DOPINFOFORMAT");
        EMAILPASS = text("EMAILPASS");
        EMAILPOPSRV = text("EMAILPOPSRV");
        FROMADDRPATH = text("FROMADDRPATH");
        EMAILSMTPSRV = text("EMAILSMTPSRV");
        EXPORTNAKLPATH = text("EXPORTNAKLPATH");
        DOPINFOFILENAME = text("DOPINFOFILENAME");
        COMMENT = text("COMMENT");
        EMAILADDR = text("EMAILADDR");
        EMAILUSER = text("EMAILUSER");
        ZAKAZEMAIL = text("ZAKAZEMAIL");
        INMAILBOX = text("INMAILBOX");
        NAME = text("NAME");
        COPYMAIL = text("COPYMAIL");
        // Day and time of day only, whatever the column type holds.
        const TIBField &date = q.FieldByName(QStringLiteral("LASTPRICEDATE"));
        LASTPRICEDATE = date.IsNull() ? QDate() : date.AsDate();
        const TIBField &time = q.FieldByName(QStringLiteral("LASTPRICETIME"));
        LASTPRICETIME = time.IsNull() ? QTime() : time.AsTime();
        ORDEREXT = text("ORDEREXT");
        ORDERFSEP = q.FieldByName(QStringLiteral("ORDERFSEP_RAW")).AsString();
        if (ORDERFSEP.size() >= 2)
            ORDERFSEP = ORDERFSEP.mid(1, ORDERFSEP.size() - 2);
        return true;
    } catch (const std::exception &e) {
        if (GlobalVars) {
            try {
                GlobalVars->WriteErrorLog(QStringLiteral("GlobalClassesUnit"), QStringLiteral("TSupplier.LoadFromDB"),
                                          DBErrorText(e), false);
            } catch (const std::exception &) {
            }
        }
        return false;
    }
}
