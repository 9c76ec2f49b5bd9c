#pragma once

#include <QString>
#include <functional>

class QWidget;

// The program's message boxes. Tests replace a box by a hook that records the
// text and gives the answer, so that no modal loop waits for a person.
namespace Dialogs {
// Plain box: one OK button, no icon, caption = application title.
void Plain(QWidget *parent, const QString &text);
// General error box that shows an error's own text.
void Error(QWidget *parent, const QString &text);
// Confirmation box with a question icon and OK / Cancel; true for OK.
bool Confirm(QWidget *parent, const QString &text);

inline std::function<void(const QString &)> PlainHook;
inline std::function<void(const QString &)> ErrorHook;
inline std::function<bool(const QString &)> ConfirmHook;
}
