#pragma once

#include <QDir>
#include <QTemporaryDir>

// A fresh temporary folder that is the working directory while the object
// lives; the previous working directory comes back afterwards.
class TempWorkDir {
public:
    TempWorkDir() : old_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    ~TempWorkDir() { QDir::setCurrent(old_); }
    QString Path() const { return dir_.path(); }
    QString File(const QString &name) const { return dir_.filePath(name); }

private:
    QString old_;
    QTemporaryDir dir_;
};
