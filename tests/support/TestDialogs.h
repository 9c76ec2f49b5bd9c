#pragma once

#include <QString>
#include <QStringList>

// Records what the program's message boxes would have shown and answers the
// confirmation box with Answer (OK by default).
namespace TestDialogs {
inline QStringList Plain;
inline QStringList Errors;
inline QStringList Confirms;
inline bool Answer = true;
void Install();
void Clear();
}
