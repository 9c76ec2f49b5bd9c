#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

// Record files for tests, made with the program's own key and query layer.
// Paths are relative to the current working directory (use with TempWorkDir).
namespace StoreFixture {

// Fields of a record to put into the store. linkmeoutlinks is written as it
// is given (a double is what the editor writes; a text makes a damaged value).
// An invalid addTime means "now".
struct Record {
    QString Ilinksurl = QStringLiteral("http://");
    QString Ilinksotherurl = QStringLiteral("http://");
    QString linkmeurl = QStringLiteral("http://");
    QString myurl = QStringLiteral("http://");
    QString linkmekeyword;
    QVariant linkmeoutlinks = 30.0;
    QDateTime addTime;
};

// A record as the store gives it back, every column as the list shows it.
struct Stored {
    QString id, Ilinksurl, Ilinksotherurl, linkmeurl, myurl, linkmekeyword, linkmeoutlinks, addTime;
};

// An empty record file with its link table (default: the program's setting.dat).
void CreateStore(const QString &path = QStringLiteral("setting.dat"));
// Appends one record; returns its id as the list's caption shows it.
QString AddRecord(const Record &record, const QString &path = QStringLiteral("setting.dat"));
// Every stored record, in order of id.
QList<Stored> ReadAll(const QString &path = QStringLiteral("setting.dat"));
// The program's connection string with its Data Source replaced by path.
QString ConnectionStringFor(const QString &path);

}
