#pragma once

#include <QString>

// User-Agent texts announced by the three kinds of check request. The plus
// signs in the crawler agents are characters of the text, not spaces.
inline QString BrowserAgent()
{
    return QStringLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)");
}

inline QString GooglebotAgent()
{
    return QStringLiteral("Mozilla/5.0+(compatible;+Googlebot/2.1;++http://www.google.com/bot.html)");
}

inline QString BaiduspiderAgent()
{
    return QStringLiteral("Baiduspider+(+http://www.baidu.com/search/spider.html)");
}
