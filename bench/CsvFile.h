#pragma once

#include "records/CsvExport.h"

#include <QByteArray>

// A CSV file of `n` records, the shape a webmaster's list has.
inline QByteArray CsvFile(int n)
{
    QByteArray file = CsvHeader();
    for (int i = 0; i < n; ++i) {
        const QByteArray k = QByteArray::number(i);
        file += "http://www.mysite.com/links" + k + ".html,http://www.partner" + k +
                ".cn/,http://www.partner" + k + ".cn/friends.html,http://www.mysite.com/,我的网站" + k + "," +
                QByteArray::number(10 + i % 90) + ",\r\n";
    }
    return file;
}
