#pragma once

#include <QByteArray>
#include <QString>

// Text of a fetched body: UTF-8 when the bytes are valid UTF-8, otherwise
// GBK (code page 936). An empty body gives empty text.
QString DecodePageBytes(const QByteArray &body);
