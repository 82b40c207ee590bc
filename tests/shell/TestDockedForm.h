// A docked work window for the tests: counts its notifications' effects, can refuse to close or
// fail its Init, and records the folder operations of the command-line modes.
#pragma once
#include "core/DockedForm.h"

#include <QStringList>

class TTestDockedForm : public TDockedForm, public TFolderExchange {
public:
    TTestDockedForm(QWidget *Owner, QWidget *Parent, bool InitResult = true)
        : TDockedForm(Owner, Parent), FInitResult(InitResult)
    {
        ++Created;
    }
    ~TTestDockedForm() override { ++Destroyed; }

    bool Init() override
    {
        ++InitCalls;
        return FInitResult;
    }
    bool FormCloseQuery() override { return CanClose; }

    TOutcome ImportOrdersFromDir(const QString &Dir) override { return Called(QStringLiteral("IO ") + Dir); }
    TOutcome ExportPriceToDir(const QString &Dir) override { return Called(QStringLiteral("EP ") + Dir); }
    TOutcome ExportOrdersToDir(const QString &Dir) override { return Called(QStringLiteral("EO ") + Dir); }

    bool CanClose = true;
    int InitCalls = 0;
    static inline int Created = 0;
    static inline int Destroyed = 0;
    static inline QStringList Calls;

private:
    TOutcome Called(const QString &Call)
    {
        Calls << Call;
        return Done;
    }
    bool FInitResult;
};
