#pragma once

#include <QString>

// Fixed texts and addresses of the program, kept in one place.
namespace AppInfo {
inline const QString Title = QStringLiteral("Quenvaro友情链接检测管理工具");
inline const QString WindowCaption = QStringLiteral("Quenvaro友情链接检测管理工具V1.0");
// The maker's site; until the product has a site of its own.
inline const QString SiteHost = QStringLiteral("www.example.com");
inline const QString BannerUrl = QStringLiteral("http://www.example.com/softad/Rudazi.html?links");
inline const QString HomePageUrl = QStringLiteral("http://www.example.com/");
// Where the banner strip navigates at start-up; tests empty it to stay offline.
inline QString BannerNavigation = BannerUrl;
}
