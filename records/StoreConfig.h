#pragma once

#include <QString>

namespace StoreConfig {
// The record file and its password, as one connection string.
inline const QString ConnectionString = QStringLiteral(
    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=setting.dat;"
    "Jet OLEDB:Database Password=示例库口令甲乙丙丁戊;");
}
