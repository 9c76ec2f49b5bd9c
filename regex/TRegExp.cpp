#include "TRegExp.h"

TRegExpError::TRegExpError(int code, const QString &message)
    : std::runtime_error(message.toStdString()), code_(code), message_(message) {}

struct TRegExp::Engine {};
TRegExp::TRegExp(QObject *owner) : QObject(owner) {}
TRegExp::~TRegExp() = default;
void TRegExp::setPattern(const QString &p) { pattern_ = p; }
void TRegExp::setIgnoreCase(bool on) { ignoreCase_ = on; }
void TRegExp::setGlobal(bool on) { global_ = on; }
TMatchCollection TRegExp::Execute(const QString &) { return {}; }
QString TRegExp::Replace(const QString &s, const QString &) { return s; }
bool TRegExp::MatchAt(const QString &, qsizetype, qsizetype, bool, TMatch *) { return false; }
bool TRegExp::Connected() const { return false; }
void TRegExp::Connect() {}
void TRegExp::Disconnect() {}
