#pragma once

#include <QString>
#include <QUrl>

// The "访问：" entries of both popup menus carry the address they open in
// their own caption. These helpers are the widget-free part of them.
namespace OpenInBrowser {

inline const QString VisitPrefix = QStringLiteral("访问：");

// Menu caption for an address: the prefix, then the address unchanged.
// An '&' is doubled so that the menu shows it instead of taking it for a
// shortcut marker; CaptionAddress undoes that.
QString CaptionFor(const QString &address);

// The text a click hands on: the caption without any "访问：", wherever it
// stands, and with doubled '&' made single again.
QString CaptionAddress(const QString &caption);

// What the default browser may be asked to open for a text: an http or https
// address with a host, or an empty QUrl for everything else (local files and
// programs, other schemes, placeholders such as "-" or "查询中..."). A text
// without a scheme is read as the user would type it into a browser, and then
// needs a dotted host name ("www.a.com/x"), so that a single word never
// becomes a web address.
QUrl BrowserAddress(const QString &text);

}
