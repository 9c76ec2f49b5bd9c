#pragma once

#include <QMap>
#include <QString>

// The parts of a connection string that the store uses.
struct StoreLocation {
    QString file;       // absolute path of the record file
    QString password;   // key of the encrypted file; empty for none
};

// Splits "key=value;key=value;" into its pairs. Keys are trimmed and folded
// to lower case, so they match without regard to case; a value runs from the
// first '=' to the next ';' and is kept as it stands. Pairs without '=' are
// ignored, as is an empty tail after the last ';'.
QMap<QString, QString> ParseConnectionString(const QString &connectionString);

// Data Source resolved against the current working directory and the
// "Jet OLEDB:Database Password". Throws EStoreError without a Data Source.
StoreLocation ResolveStoreLocation(const QString &connectionString);
