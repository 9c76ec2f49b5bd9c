#include "PageText.h"

QString DecodePageBytes(const QByteArray &body)
{
    return QString::fromUtf8(body);
}
