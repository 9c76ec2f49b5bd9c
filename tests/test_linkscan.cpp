// The linkscan program, run as a process on saved pages and a local server.

#include "support/Files.h"
#include "support/LinkscanProcess.h"
#include "support/LocalServer.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using ScanResult = LinkscanRun;

ScanResult Linkscan(const QStringList &args, int timeoutMs = 60000)
{
    QProcess p;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A bounded address space: a scan that tries to hold an endless input
    // fails here within a second instead of filling the machine's memory.
    // (Sanitizer builds reserve far more address space than this.)
    p.setChildProcessModifier([] {
        const rlimit limit{rlim_t(2) << 30, rlim_t(2) << 30};
        setrlimit(RLIMIT_AS, &limit);
    });
#endif
    p.start(LinkscanPath(), args);
    return FinishLinkscan(p, timeoutMs);
}

QString Data(const char *name) { return QStringLiteral(QUENVARO_TEST_DATA "/") + QLatin1String(name); }

const QStringList Items = {
    QStringLiteral("http://www.partner.cn/[@m@]合作伙伴"),
    QStringLiteral("https://blog.example.org/p/1[@m@]博客"),
    QStringLiteral("http://www.partner.cn/[@m@]合作伙伴"),
};

} // namespace

TEST(Linkscan, SavedPagesInBothEncodings)
{
    for (const char *file : {"linkscan_utf8.html", "linkscan_gbk.html"}) {
        const ScanResult r = Linkscan({"--file", Data(file), "--page-url", "http://www.mysite.com/links.html"});
        EXPECT_EQ(r.code, 0) << file;
        EXPECT_EQ(r.lines, Items) << file;
    }
}

TEST(Linkscan, VerdictAndBackLinkLines)
{
    const QStringList base = {"--file", Data("linkscan_utf8.html"), "--page-url", "http://www.mysite.com/"};
    struct Case { QStringList extra; QString last; };
    const Case cases[] = {
        {{"--target", "http://www.partner.cn/", "--keyword", "合作伙伴"}, "正常"},
        {{"--target", "http://www.partner.cn/", "--keyword", "合作伙伴", "--limit", "2"}, "导出超标(3)"},
        {{"--target", "http://www.partner.cn/", "--keyword", "伙伴"}, "关键词不对"},
        {{"--target", "http://www.partner.cn/", "--limit", "x"}, "正常"},
        {{"--target", "http://nowhere.net/"}, "无反链"},
        {{"--backlink", "http://partner.cn/"}, "有|合作伙伴|http://www.partner.cn/|3"},
        {{"--backlink", "http://www.nowhere.net/"}, "无|-|-|3"},
    };
    for (const Case &c : cases) {
        const ScanResult r = Linkscan(base + c.extra);
        EXPECT_EQ(r.code, 0) << c.extra.join(' ').toStdString();
        ASSERT_EQ(r.lines.size(), Items.size() + 1) << c.extra.join(' ').toStdString();
        EXPECT_EQ(r.lines.mid(0, Items.size()), Items);
        EXPECT_EQ(r.lines.last(), c.last) << c.extra.join(' ').toStdString();
    }
}

TEST(Linkscan, BadArgumentsAndHelp)
{
    const QStringList bad[] = {
        {},
        {"http://a.com/", "http://b.com/"},
        {"--file", Data("linkscan_utf8.html")},                                  // no page address
        {"--file", Data("linkscan_utf8.html"), "--page-url", "http://a.com/", "http://a.com/"},
        {"--keyword", "k", "http://a.com/"},                                      // keyword without target
        {"--target", "http://t.com/", "--backlink", "http://t.com/", "http://a.com/"},
        {"--agent"},
        {"--frobnicate", "http://a.com/"},
    };
    for (const QStringList &args : bad) {
        const ScanResult r = Linkscan(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.lines.isEmpty());
        EXPECT_TRUE(r.err.startsWith("usage: linkscan")) << r.err.toStdString();
    }
    const ScanResult help = Linkscan({"--help"});
    EXPECT_EQ(help.code, 0);
    const QString text = help.lines.join('\n');
    for (const char *word : {"--agent", "googlebot", "--file", "--page-url", "--target", "--keyword", "--limit",
                             "--backlink", "访问失败"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word;
}

TEST(Linkscan, FetchesWithTheChosenAgent)
{
    LocalServer server;
    QString seenAgent;
    server.server.Get("/page", [&](const httplib::Request &req, httplib::Response &res) {
        seenAgent = QString::fromStdString(req.get_header_value("User-Agent"));
        res.set_content("<a href=\"http://www.partner.cn/\">P</a>", "text/html");
    });
    server.Start();
    const ScanResult r = Linkscan({"--agent", "googlebot", server.Url("/page"), "--backlink", "http://partner.cn/"});
    server.Stop();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.lines, (QStringList{"http://www.partner.cn/[@m@]P", "有|P|http://www.partner.cn/|1"}));
    EXPECT_EQ(seenAgent, "Mozilla/5.0+(compatible;+Googlebot/2.1;++http://www.google.com/bot.html)");
}

TEST(Linkscan, FailedFetchOrUnreadableFile)
{
    // Port 1 on the loopback address: nothing listens there, the connection is refused.
    const QString url = QStringLiteral("http://127.0.0.1:1/gone");
    ScanResult r = Linkscan({url});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.lines, QStringList{"访问失败"});

    r = Linkscan({"--file", Data("no-such-file.html"), "--page-url", "http://a.com/"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.lines, QStringList{"访问失败"});
}

TEST(Linkscan, BackLinkLineKeepsPercentSignsOfAddressAndAnchor)
{
    TempWorkDir dir;
    struct Case { const char *href; const char *anchor; };
    const Case cases[] = {
        {"https://www.facebook.com/dialog/share?app_id=1&href=https%3A%2F%2Fwww.engadget.com%2Fx", "Share"},
        {"http://www.partner.cn/%1%2%3%4", "%5%6%7%8%9"},
        {"http://www.partner.cn/a%%b%2F%E2%80%99", "100%% %2F it%E2%80%99s"},
        {"http://www.partner.cn/?q=%9", "%1"},
        {"http://www.partner.cn/%L1%n%0", "%{1} %L2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.href);
        const QByteArray page = QByteArray("<html><body><a href=\"") + c.href + "\">" + c.anchor +
                                "</a> <a href=\"http://other.org/\">x</a></body></html>";
        writeFile(dir.File("page.html"), page);
        const QString domain = QString::fromUtf8(c.href).section(u'/', 0, 2) + u'/';
        const ScanResult r = Linkscan({"--file", dir.File("page.html"), "--page-url", "http://www.mysite.com/",
                                       "--backlink", domain});
        EXPECT_EQ(r.code, 0);
        const QString address = QString::fromUtf8(c.href);
        const QString anchor = QString::fromUtf8(c.anchor);
        const QStringList expected = {address + "[@m@]" + anchor, "http://other.org/[@m@]x",
                                      "有|" + anchor + "|" + address + "|2"};
        EXPECT_EQ(r.lines.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    }
}

TEST(Linkscan, FileThatIsNotARegularFileIsRefusedAtOnce)
{
    TempWorkDir dir;
    const QString fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path : {QStringLiteral("/dev/zero"), fifo, dir.Path()}) {
        SCOPED_TRACE(path.toStdString());
        QElapsedTimer timer;
        timer.start();
        const ScanResult r = Linkscan({"--file", path, "--page-url", "http://www.mysite.com/"}, 10000);
        EXPECT_EQ(r.code, 2) << "ran " << timer.elapsed() << " ms";
        EXPECT_TRUE(r.lines.isEmpty());
        EXPECT_TRUE(r.err.contains("not a regular file")) << r.err.toStdString();
    }
}

TEST(Linkscan, LargeFileIsReadUpToTheBodyCapAsAFetchedBody)
{
    TempWorkDir dir;
    const QString path = dir.File("big.html");
    const qint64 cap = qint64(32) << 20;
    const QByteArray lastKept = "<a href=\"http://kept.org/\">K</a>";
    {
        // 40 MiB, sparse: only the three links take disk space.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><body><a href=\"http://www.partner.cn/\">P</a>\n");
        ASSERT_TRUE(f.seek(cap - lastKept.size()));
        f.write(lastKept);   // its last byte is the last one kept
        ASSERT_TRUE(f.seek(cap + (1 << 20)));
        f.write("<a href=\"http://dropped.org/\">D</a>");
        ASSERT_TRUE(f.resize(qint64(40) << 20));
    }
    const ScanResult r = Linkscan({"--file", path, "--page-url", "http://www.mysite.com/", "--backlink",
                                   "http://partner.cn/"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines.join(u'\n').toStdString(),
              "http://www.partner.cn/[@m@]P\nhttp://kept.org/[@m@]K\n有|P|http://www.partner.cn/|2");
}
