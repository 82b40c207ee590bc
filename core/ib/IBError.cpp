#include "core/ib/IBError.h"

#include <ibase.h>

EIBError::EIBError(const QString &message, int sqlCode, long gdsCode, std::vector<long> gdsCodes)
    : std::runtime_error(message.toStdString()), FMessage(message), FSQLCode(sqlCode), FGDSCode(gdsCode),
      FGDSCodes(std::move(gdsCodes))
{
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
    return HasGDSCode(isc_lock_conflict) || HasGDSCode(isc_update_conflict) || HasGDSCode(isc_deadlock);
}

QString EIBError::LockConflictText()
{
    return QStringLiteral("Запись изменена другим пользователем, изменение не записано; повторите его позже");
}

EIBError EIBError::RowChanged()
{
    EIBError error(LockConflictText(), -913, isc_update_conflict);
    error.FRowChanged = true;
    return error;
}
