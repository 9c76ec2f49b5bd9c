#include "app/AppInfo.h"
#include "app/OpenInBrowser.h"
#include "app/Unit1.h"
#include "support/TempDir.h"
#include "support/TestDialogs.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

using namespace OpenInBrowser;

void PrintTo(const QUrl &url, std::ostream *os)
{
    *os << url.toString().toStdString();
}

// ---- the decision, without widgets --------------------------------------

TEST(BrowserAddress, OnlyWebAddressesAreOpened)
{
    struct Case {
        const char *text;
        const char *opens;   // "" = nothing is opened
    } const cases[] = {
        {"http://www.a.com/page.html", "http://www.a.com/page.html"},
        {"https://b.org/x?y=1&z=2", "https://b.org/x?y=1&z=2"},
        {"HTTP://A.COM/", "http://a.com/"},
        {"  http://a.com/  ", "http://a.com/"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
        {"www.a.com/links.html", "http://www.a.com/links.html"},
        // A dotted word is read as a host name: the browser asks for it, nothing runs.
        {"calc.exe", "http://calc.exe"},
        // Placeholders the lists hold while waiting or after a failure.
        {"-", ""},
        {"查询中...", ""},
        {"访问失败", ""},
        {"", ""},
        {"   ", ""},
        {"http://", ""},
        {"http:a.com", ""},
        {"xterm", ""},
        // Local programs and files, other schemes.
        {"/usr/bin/xterm", ""},
        {"C:\\Windows\\calc.exe", ""},
        {"\\\\server\\share\\run.exe", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"mailto:a@b.com", ""},
        {"ftp://a.com/x", ""},
        {"ftp.a.com", ""},
        {"data:text/html,<script>x</script>", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QUrl url = BrowserAddress(QString::fromUtf8(c.text));
        if (*c.opens == '\0') {
            EXPECT_TRUE(url.isEmpty()) << url.toString().toStdString();
        } else {
            EXPECT_EQ(url.toString(), QString::fromUtf8(c.opens));
        }
    }
    // The text a transfer from the audit stores: address, "?", anchor text.
    const QUrl withAnchor = BrowserAddress(QStringLiteral("http://a.com/x?锚文字"));
    EXPECT_EQ(withAnchor.host(), QLatin1String("a.com"));
    EXPECT_EQ(withAnchor.path(), QLatin1String("/x"));
    EXPECT_EQ(withAnchor.query(), QStringLiteral("锚文字"));
}

TEST(BrowserAddress, CaptionsKeepTheAddressExactly)
{
    const QString addresses[] = {QStringLiteral("http://a.com/?a=1&b=2"),
                                 QStringLiteral("http://a.com/?a=1&&b=2"),
                                 QStringLiteral("-"), QString(),
                                 QStringLiteral(" http://a.com/x?锚 文字 ")};
    for (const QString &a : addresses) {
        SCOPED_TRACE(a.toStdString());
        EXPECT_TRUE(CaptionFor(a).startsWith(QStringLiteral("访问：")));
        EXPECT_EQ(CaptionAddress(CaptionFor(a)), a);
    }
    // Every "访问：" goes, wherever it stands.
    EXPECT_EQ(CaptionAddress(QStringLiteral("访问：访问：http://a.com/")), QLatin1String("http://a.com/"));
    EXPECT_EQ(CaptionAddress(QStringLiteral("访问：http://a.com/访问：x")), QLatin1String("http://a.com/x"));
    EXPECT_EQ(CaptionAddress(QStringLiteral("访问")), QStringLiteral("访问"));
}

// ---- the menus of the window --------------------------------------------

class UrlSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

namespace {

const char *const Schemes[] = {"http", "https", "file", "javascript", "ftp"};

// A window (no record file, so start-up stops before the store) whose
// "open" requests land in a sink instead of a browser.
class OpenEntries : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestDialogs::Clear();
        for (const char *scheme : Schemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &sink, "open");
        form = std::make_unique<TForm1>();
    }
    void TearDown() override
    {
        form.reset();
        for (const char *scheme : Schemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QTreeWidgetItem *AddRow(QTreeWidget *list, const QStringList &columns)
    {
        return new QTreeWidgetItem(list, columns);
    }
    // What a click on `entry` asks the desktop to open.
    QList<QUrl> Click(QAction *entry)
    {
        sink.opened.clear();
        entry->trigger();
        return sink.opened;
    }
    void Popup(QTreeWidget *list)
    {
        bool handled = false;
        if (list == form->lv1)
            form->lv1ContextPopup(QPoint(), handled);
        else
            form->lv2ContextPopup(QPoint(), handled);
        EXPECT_FALSE(handled);
    }

    TempWorkDir dir;
    UrlSink sink;
    std::unique_ptr<TForm1> form;
};

const QString Visit = QStringLiteral("访问：");

}

TEST_F(OpenEntries, RecordRowOpensItsFourAddresses)
{
    AddRow(form->lv1, {QStringLiteral("3"), QStringLiteral("http://me.com/links.html"),
                       QStringLiteral("http://partner.com/?a=1&b=2"),
                       QStringLiteral("https://partner.com/friends"), QStringLiteral("www.me.com/"),
                       QStringLiteral("Quenvaro"), QStringLiteral("30"), QStringLiteral("-"),
                       QStringLiteral("-"), QStringLiteral("-")})
        ->setSelected(true);
    Popup(form->lv1);

    struct Entry {
        QAction *action;
        QString shown;
        QString opens;
    } const entries[] = {
        {form->N1, QStringLiteral("http://me.com/links.html"), QStringLiteral("http://me.com/links.html")},
        {form->N5, QStringLiteral("http://partner.com/?a=1&b=2"), QStringLiteral("http://partner.com/?a=1&b=2")},
        {form->N6, QStringLiteral("https://partner.com/friends"), QStringLiteral("https://partner.com/friends")},
        {form->N7, QStringLiteral("www.me.com/"), QStringLiteral("http://www.me.com/")},
    };
    for (const Entry &e : entries) {
        SCOPED_TRACE(e.action->objectName().toStdString());
        // What the menu shows: the prefix and the sub-item unchanged.
        EXPECT_EQ(e.action->iconText(), Visit + e.shown);
        EXPECT_EQ(Click(e.action), QList<QUrl>{QUrl(e.opens)});
    }
    // The other entries keep their captions.
    EXPECT_EQ(form->N4->text(), QStringLiteral("检测链接"));
    EXPECT_EQ(form->N2->text(), QStringLiteral("删除"));
}

TEST_F(OpenEntries, TransferredRecordAndPlaceholdersAndLocalPrograms)
{
    AddRow(form->lv1, {QStringLiteral("1"), QStringLiteral("/usr/bin/xterm"),
                       QStringLiteral("http://a.com/x?锚文字"), QStringLiteral("-"),
                       QStringLiteral("file:///etc/passwd")})
        ->setSelected(true);
    Popup(form->lv1);
    EXPECT_EQ(form->N5->text(), QStringLiteral("访问：http://a.com/x?锚文字"));
    EXPECT_EQ(Click(form->N5), QList<QUrl>{QUrl(QStringLiteral("http://a.com/x?锚文字"))});
    EXPECT_EQ(form->N1->text(), QStringLiteral("访问：/usr/bin/xterm"));
    EXPECT_TRUE(Click(form->N1).isEmpty());
    EXPECT_EQ(form->N6->text(), QStringLiteral("访问：-"));
    EXPECT_TRUE(Click(form->N6).isEmpty());
    EXPECT_TRUE(Click(form->N7).isEmpty());
}

TEST_F(OpenEntries, AuditRowOpensLinkAndBackLink)
{
    AddRow(form->lv2, {QStringLiteral("0"), QStringLiteral("朋友"), QStringLiteral("http://friend.com/"),
                       QStringLiteral("有"), QStringLiteral("我的站"), QStringLiteral("http://friend.com/links.html"),
                       QStringLiteral("12")});
    auto *noBackLink = AddRow(form->lv2, {QStringLiteral("1"), QStringLiteral("另一"),
                                          QStringLiteral("http://other.com/"), QStringLiteral("无"),
                                          QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("3")});
    auto *waiting = AddRow(form->lv2, {QStringLiteral("2"), QStringLiteral("等"), QStringLiteral("http://wait.com/"),
                                       QStringLiteral("查询中..."), QStringLiteral("查询中..."),
                                       QStringLiteral("查询中..."), QStringLiteral("查询中...")});

    form->lv2->setCurrentItem(form->lv2->topLevelItem(0));
    Popup(form->lv2);
    EXPECT_EQ(form->MenuItem4->text(), QStringLiteral("访问：http://friend.com/"));
    EXPECT_EQ(form->MenuItem5->text(), QStringLiteral("访问：http://friend.com/links.html"));
    EXPECT_EQ(Click(form->MenuItem4), QList<QUrl>{QUrl(QStringLiteral("http://friend.com/"))});
    EXPECT_EQ(Click(form->MenuItem5), QList<QUrl>{QUrl(QStringLiteral("http://friend.com/links.html"))});

    form->lv2->setCurrentItem(noBackLink);
    Popup(form->lv2);
    EXPECT_EQ(form->MenuItem5->text(), QStringLiteral("访问：-"));
    EXPECT_TRUE(Click(form->MenuItem5).isEmpty());
    EXPECT_EQ(Click(form->MenuItem4), QList<QUrl>{QUrl(QStringLiteral("http://other.com/"))});

    form->lv2->setCurrentItem(waiting);
    Popup(form->lv2);
    EXPECT_EQ(form->MenuItem5->text(), QStringLiteral("访问：查询中..."));
    EXPECT_TRUE(Click(form->MenuItem5).isEmpty());
}

TEST_F(OpenEntries, WithoutSelectionEveryEntryOpensTheHomePage)
{
    AddRow(form->lv1, {QStringLiteral("1"), QStringLiteral("http://not-this.com/")});
    AddRow(form->lv2, {QStringLiteral("0"), QStringLiteral("x"), QStringLiteral("http://not-this.com/")});

    // As a right click does it: the captions are filled, then the menu opens.
    emit form->lv1->customContextMenuRequested(QPoint(2, 2));
    EXPECT_TRUE(form->bsknpmn1->isVisible());
    form->bsknpmn1->hide();
    emit form->lv2->customContextMenuRequested(QPoint(2, 2));
    EXPECT_TRUE(form->bsknpmn2->isVisible());
    form->bsknpmn2->hide();

    for (QAction *entry : {form->N1, form->N5, form->N6, form->N7, form->MenuItem4, form->MenuItem5}) {
        SCOPED_TRACE(entry->objectName().toStdString());
        EXPECT_EQ(entry->text(), Visit + AppInfo::HomePageUrl);
        EXPECT_EQ(Click(entry), QList<QUrl>{QUrl(AppInfo::HomePageUrl)});
    }
}

TEST_F(OpenEntries, EachClickReadsOnlyItsOwnCaption)
{
    form->N1->setText(QStringLiteral("访问：访问：http://twice.com/x"));
    form->N5->setText(QStringLiteral("访问：http://five.com/访问："));
    form->MenuItem4->setText(QStringLiteral("访问："));
    EXPECT_EQ(Click(form->N1), QList<QUrl>{QUrl(QStringLiteral("http://twice.com/x"))});
    EXPECT_EQ(Click(form->N5), QList<QUrl>{QUrl(QStringLiteral("http://five.com/"))});
    EXPECT_TRUE(Click(form->MenuItem4).isEmpty());
    // Nothing is ever reported to the user.
    EXPECT_TRUE(TestDialogs::Errors.isEmpty());
}

#include "test_open_in_browser.moc"
