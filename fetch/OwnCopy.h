#pragma once

#include <QString>

// A copy of `s` that shares no data with it: handed to a worker thread, it
// never touches a reference count that the owner's thread also changes.
inline QString OwnCopy(const QString &s)
{
    return QString(s.constData(), s.size());
}
