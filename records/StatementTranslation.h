#pragma once

#include <QString>
#include <QVariantList>

// A statement of the program rewritten for SQLite, with the values that are
// bound to its '?' placeholders.
struct TranslatedStatement {
    enum Kind { Select, Delete };
    Kind kind = Select;
    QString table;          // as named in the statement
    QString sql;            // SQLite text; selects return rowid first, then *
    QVariantList params;
};

// Accepts the statement forms the program uses, written in the Jet dialect:
//   select [top N] * from [table] [where col=INTEGER] [order by col [asc|desc]]
//   delete from [table] where col=INTEGER
// Keywords without regard to case, names with or without brackets. Anything
// else, and any value after '=' that is not a whole number, is refused with
// EStoreError: a value is bound, never pasted into the SQL.
TranslatedStatement TranslateStatement(const QString &statement);
