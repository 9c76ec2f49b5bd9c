#include "ADO.h"

struct TADOConnection::Db {};
TADOConnection::TADOConnection(QObject *owner) : QObject(owner) {}
TADOConnection::~TADOConnection() = default;
void TADOConnection::Open() { throw EStoreError(QStringLiteral("not built yet")); }
void TADOConnection::Close() {}
bool TADOConnection::Connected() const { return false; }

struct TADOQuery::Impl {};
TADOQuery::TADOQuery(QObject *owner) : QObject(owner) {}
TADOQuery::~TADOQuery() = default;
void TADOQuery::setSQL(const QString &s) { sql_ = s; }
void TADOQuery::Open() {}
void TADOQuery::ExecSQL() {}
void TADOQuery::Close() {}
bool TADOQuery::Active() const { return false; }
bool TADOQuery::IsEmpty() const { return true; }
bool TADOQuery::Eof() const { return true; }
int TADOQuery::RecordCount() const { return 0; }
void TADOQuery::First() {}
void TADOQuery::Next() {}
QString TADOQuery::FieldAsString(const QString &) const { return {}; }
void TADOQuery::Append() {}
void TADOQuery::Edit() {}
void TADOQuery::SetField(const QString &, const QVariant &) {}
void TADOQuery::Post() {}
