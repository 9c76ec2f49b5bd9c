#pragma once

#include <QString>
#include <QStringList>

// Keyword value that means the anchor text is not compared.
inline QString KeywordNotCompared() { return QStringLiteral("Quenvaro"); }
// Limit value that means the number of outbound links is not limited.
inline QString NoOutboundLimit() { return QStringLiteral("9999"); }

// Verdict text of a fetched partner page with link items `links`: whether an
// item's address equals `targetUrl` exactly, whether the first such item's
// anchor text equals `keyword` (unless "Quenvaro"), and whether the page has
// more items than the limit `tag` ("9999", or text that is not a whole
// number, means no limit).
QString CheckVerdict(const QStringList &links, const QString &targetUrl, const QString &keyword,
                     const QString &tag);

// Verdict text of a fetch that failed.
inline QString FetchFailedVerdict() { return QStringLiteral("访问失败"); }
