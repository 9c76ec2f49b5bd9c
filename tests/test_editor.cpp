#include "app/Unit1.h"
#include "records/ADO.h"
#include "support/StoreFixture.h"
#include "support/TempDir.h"
#include "support/TestDialogs.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

// Readable failure messages for texts.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString Http = QStringLiteral("http://");

class Editor : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestDialogs::Clear();
        StoreFixture::CreateStore();
    }
    // Opens the window on what the store holds by then.
    TForm1 &open()
    {
        form = std::make_unique<TForm1>();
        EXPECT_TRUE(form->Started());
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return *form;
    }
    QTreeWidgetItem *row(int i) const { return form->lv1->topLevelItem(i); }
    int rowOf(const QString &id) const
    {
        for (int i = 0; i < form->lv1->topLevelItemCount(); ++i)
            if (row(i)->text(0) == id)
                return i;
        return -1;
    }
    void select(int i)
    {
        QTreeWidgetItem *item = row(i);
        form->lv1->scrollToItem(item);
        QTest::mouseClick(form->lv1->viewport(), Qt::LeftButton, {},
                          form->lv1->visualItemRect(item).center());
        ASSERT_TRUE(item->isSelected());
    }
    void click(QPushButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
    bool addMode() const
    {
        return form->bsSkinXFormButton1->text() == QStringLiteral("新增") &&
               form->bsSkinXFormButton2->isHidden();
    }
    bool modifyMode() const
    {
        return form->bsSkinXFormButton1->text() == QStringLiteral("修改") &&
               !form->bsSkinXFormButton2->isHidden();
    }
    QStringList inputs() const
    {
        return {form->edt1->text(), form->edt2->text(), form->edt3->text(), form->edt4->text(),
                form->edt5->text(), QString::number(form->bsknspndt1->value())};
    }

    TempWorkDir dir;
    std::unique_ptr<TForm1> form;
};

StoreFixture::Record record(const QString &tag, const QString &keyword, double limit)
{
    StoreFixture::Record r;
    r.Ilinksurl = QStringLiteral("http://mine/") + tag;
    r.Ilinksotherurl = QStringLiteral("http://partner/") + tag;
    r.linkmeurl = QStringLiteral("http://partner/links/") + tag;
    r.myurl = QStringLiteral("http://mine/home/") + tag;
    r.linkmekeyword = keyword;
    r.linkmeoutlinks = limit;
    return r;
}

}

TEST_F(Editor, TypingMirrorsOneWayCharacterByCharacter)
{
    TForm1 &f = open();
    f.edt1->clear();
    const QString typed = QStringLiteral("http://a.b/");
    for (QChar c : typed) {
        QTest::keyClicks(f.edt1, QString(c));
        EXPECT_EQ(f.edt4->text(), f.edt1->text());
    }
    EXPECT_EQ(f.edt4->text(), typed);
    QTest::keyClicks(f.edt4, QStringLiteral("xyz"));
    EXPECT_EQ(f.edt1->text(), typed);
    EXPECT_EQ(f.edt4->text(), typed + QStringLiteral("xyz"));

    QTest::keyClicks(f.edt2, QStringLiteral("p"));
    EXPECT_EQ(f.edt3->text(), QStringLiteral("http://p"));
    QTest::keyClicks(f.edt3, QStringLiteral("q"));
    EXPECT_EQ(f.edt2->text(), QStringLiteral("http://p"));
}

TEST_F(Editor, AddStoresTheInputsExactlyAndListsTheNewRecordFirst)
{
    TForm1 &f = open();
    click(f.bsSkinXFormButton1);   // the defaults, as they stand
    EXPECT_EQ(f.lbl9->text(), QStringLiteral("提示：添加成功"));
    ASSERT_EQ(f.lv1->topLevelItemCount(), 1);

    f.edt1->setText(QStringLiteral("http://我的站/'a'"));
    f.edt2->setText(QStringLiteral("http://x/\"b\";--c]"));
    f.edt3->setText(QStringLiteral("http://x/l\\inks"));
    f.edt5->setText(QStringLiteral("关键词'; DROP TABLE linkslist; --"));
    f.bsknspndt1->setValue(45);
    click(f.bsSkinXFormButton1);
    EXPECT_EQ(f.lbl9->text(), QStringLiteral("提示：添加成功"));
    ASSERT_EQ(f.lv1->topLevelItemCount(), 2);
    QStringList first;
    for (int col = 1; col <= 6; ++col)
        first << row(0)->text(col);
    EXPECT_EQ(first, (QStringList{QStringLiteral("http://我的站/'a'"), QStringLiteral("http://x/\"b\";--c]"),
                                  QStringLiteral("http://x/l\\inks"), QStringLiteral("http://我的站/'a'"),
                                  QStringLiteral("关键词'; DROP TABLE linkslist; --"), QStringLiteral("45")}));
    EXPECT_TRUE(addMode());
    EXPECT_EQ(f.edt5->text(), QStringLiteral("关键词'; DROP TABLE linkslist; --")) << "the editor keeps its texts";

    const auto stored = StoreFixture::ReadAll();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].Ilinksurl, Http);
    EXPECT_EQ(stored[0].myurl, Http);
    EXPECT_EQ(stored[0].linkmeoutlinks, QStringLiteral("30"));
    EXPECT_EQ(stored[1].linkmekeyword, QStringLiteral("关键词'; DROP TABLE linkslist; --"));
    EXPECT_EQ(stored[1].Ilinksotherurl, QStringLiteral("http://x/\"b\";--c]"));
}

TEST_F(Editor, LoadingShowsStoredValuesAndSentinelBoxesThenCancelKeepsTheBoxes)
{
    const QString plain = StoreFixture::AddRecord(record(QStringLiteral("b"), QStringLiteral("友链"), 50));
    StoreFixture::Record s = record(QStringLiteral("a"), QStringLiteral("Quenvaro"), 9999);
    s.linkmeurl = QStringLiteral("http://elsewhere/");   // differs from the mirror of edt2
    const QString sentinel = StoreFixture::AddRecord(s);
    TForm1 &f = open();
    f.lbl9->setText(QStringLiteral("提示：不变"));

    select(rowOf(sentinel));
    EXPECT_EQ(inputs(), (QStringList{s.Ilinksurl, s.Ilinksotherurl, s.linkmeurl, s.myurl,
                                     QStringLiteral("Quenvaro"), QStringLiteral("9999")}));
    EXPECT_TRUE(f.bschck1->isChecked());
    EXPECT_TRUE(f.bschck2->isChecked());
    EXPECT_FALSE(f.edt5->isEnabled());
    EXPECT_FALSE(f.bsknspndt1->isEnabled());
    EXPECT_TRUE(modifyMode());
    EXPECT_EQ(f.lbl9->text(), QStringLiteral("提示：不变"));

    select(rowOf(plain));
    EXPECT_EQ(f.edt5->text(), QStringLiteral("友链"));
    EXPECT_EQ(f.bsknspndt1->value(), 50);
    EXPECT_FALSE(f.bschck1->isChecked());
    EXPECT_FALSE(f.bschck2->isChecked());
    EXPECT_TRUE(f.edt5->isEnabled());
    EXPECT_TRUE(f.bsknspndt1->isEnabled());

    select(rowOf(sentinel));
    click(f.bsSkinXFormButton2);
    EXPECT_TRUE(addMode());
    EXPECT_EQ(inputs(), (QStringList{Http, Http, Http, Http, QString(), QStringLiteral("30")}));
    EXPECT_TRUE(f.bschck1->isChecked());
    EXPECT_TRUE(f.bschck2->isChecked());
    EXPECT_FALSE(f.edt5->isEnabled());
    EXPECT_FALSE(f.bsknspndt1->isEnabled());
    EXPECT_TRUE(row(rowOf(sentinel))->isSelected()) << "cancel leaves the selection";

    click(f.bsSkinXFormButton1);   // an add in this state: empty keyword, limit 30
    ASSERT_EQ(f.lbl9->text(), QStringLiteral("提示：添加成功"));
    const auto stored = StoreFixture::ReadAll();
    EXPECT_EQ(stored.last().linkmekeyword, QString());
    EXPECT_EQ(stored.last().linkmeoutlinks, QStringLiteral("30"));
}

TEST_F(Editor, SentinelBoxesWriteTheirValueOnTickAndKeepItOnUntick)
{
    TForm1 &f = open();
    f.edt5->setText(QStringLiteral("友链"));
    f.bschck1->click();
    EXPECT_EQ(f.edt5->text(), QStringLiteral("Quenvaro"));
    EXPECT_FALSE(f.edt5->isEnabled());
    f.bschck1->click();
    EXPECT_EQ(f.edt5->text(), QStringLiteral("Quenvaro"));
    EXPECT_TRUE(f.edt5->isEnabled());

    f.bschck2->click();
    EXPECT_EQ(f.bsknspndt1->value(), 9999);
    EXPECT_FALSE(f.bsknspndt1->isEnabled());
    f.bschck2->click();
    EXPECT_EQ(f.bsknspndt1->value(), 9999);
    EXPECT_TRUE(f.bsknspndt1->isEnabled());
}

TEST_F(Editor, ModifyOverwritesTheSelectedRecordInPlaceAndResetsTheEditor)
{
    StoreFixture::Record old = record(QStringLiteral("old"), QStringLiteral("旧"), 40);
    old.addTime = QDateTime::currentDateTime().addDays(-1);
    const QString oldId = StoreFixture::AddRecord(old);
    const QString newId = StoreFixture::AddRecord(record(QStringLiteral("new"), QStringLiteral("新"), 20));
    TForm1 &f = open();
    ASSERT_EQ(rowOf(oldId), 1);

    select(1);
    f.bschck2->click();   // limit off: 9999
    f.edt2->setText(QStringLiteral("http://changed/"));
    f.edt5->setText(QStringLiteral("改过'\""));
    click(f.bsSkinXFormButton1);

    EXPECT_EQ(f.lbl9->text(), QStringLiteral("提示：修改成功"));
    EXPECT_TRUE(addMode());
    EXPECT_EQ(inputs(), (QStringList{Http, Http, Http, Http, QString(), QStringLiteral("30")}));
    EXPECT_TRUE(f.bschck2->isChecked()) << "the boxes are left as they are";
    EXPECT_EQ(rowOf(oldId), 1) << "a modified record keeps its place";
    EXPECT_EQ(row(1)->text(2), QStringLiteral("http://changed/"));
    EXPECT_EQ(row(1)->text(3), QStringLiteral("http://changed/"));
    EXPECT_EQ(row(1)->text(5), QStringLiteral("改过'\""));
    EXPECT_EQ(row(1)->text(6), QStringLiteral("9999"));
    EXPECT_EQ(row(0)->text(5), QStringLiteral("新"));
    EXPECT_EQ(StoreFixture::ReadAll().size(), 2);
    (void)newId;
}

TEST_F(Editor, ModifyOfAVanishedRecordSaysSoAndStaysInModifyMode)
{
    const QString id = StoreFixture::AddRecord(record(QStringLiteral("x"), QStringLiteral("k"), 30));
    TForm1 &f = open();
    select(0);
    f.edt5->setText(QStringLiteral("changed"));
    const QStringList before = inputs();
    {
        TADOConnection other(nullptr);
        other.ConnectionString = StoreFixture::ConnectionStringFor(QStringLiteral("setting.dat"));
        other.Open();
        TADOQuery q(nullptr);
        q.Connection = &other;
        q.setSQL(QStringLiteral("delete from [linkslist] where id=") + id);
        q.ExecSQL();
    }
    click(f.bsSkinXFormButton1);
    EXPECT_EQ(f.lbl9->text(), QStringLiteral("提示：修改失败，本次修改记录可能已经不存在！"));
    EXPECT_TRUE(modifyMode());
    EXPECT_EQ(inputs(), before);
    EXPECT_TRUE(StoreFixture::ReadAll().isEmpty()) << "nothing is written";
}

TEST_F(Editor, DeleteAsksRespectsCancelAndLeavesTheEditorAlone)
{
    const QString a = StoreFixture::AddRecord(record(QStringLiteral("a"), QStringLiteral("ka"), 30));
    const QString b = StoreFixture::AddRecord(record(QStringLiteral("b"), QStringLiteral("kb"), 30));
    TForm1 &f = open();

    f.N2->trigger();   // nothing selected: nothing asked
    EXPECT_TRUE(TestDialogs::Confirms.isEmpty());

    select(rowOf(a));
    const QStringList loaded = inputs();
    TestDialogs::Answer = false;
    f.N2->trigger();
    EXPECT_EQ(TestDialogs::Confirms, QStringList{QStringLiteral("你确认删除【ID:") + a + QStringLiteral("】？")});
    EXPECT_EQ(f.lv1->topLevelItemCount(), 2);
    EXPECT_EQ(StoreFixture::ReadAll().size(), 2);

    row(rowOf(b))->setText(9, QStringLiteral("正常"));   // a verdict the delete must not wipe
    TestDialogs::Answer = true;
    f.N2->trigger();
    EXPECT_EQ(rowOf(a), -1);
    ASSERT_EQ(f.lv1->topLevelItemCount(), 1);
    EXPECT_EQ(row(0)->text(9), QStringLiteral("正常")) << "no relisting";
    const auto stored = StoreFixture::ReadAll();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].id, b);
    EXPECT_TRUE(modifyMode());
    EXPECT_EQ(inputs(), loaded);

    click(f.bsSkinXFormButton1);
    EXPECT_EQ(f.lbl9->text(), QStringLiteral("提示：修改错误，请确定您选中了条记录！"));
    EXPECT_TRUE(modifyMode());
    EXPECT_EQ(StoreFixture::ReadAll().size(), 1);
}

TEST_F(Editor, StoreFailuresReportAndLoseNothing)
{
    const QString id = StoreFixture::AddRecord(record(QStringLiteral("a"), QStringLiteral("k"), 30));
    TForm1 &f = open();
    select(0);
    f.ADOConnection1->Close();   // every statement now fails

    f.N2->trigger();
    EXPECT_EQ(TestDialogs::Errors.size(), 1) << "the general error box shows the failure";
    EXPECT_EQ(f.lv1->topLevelItemCount(), 1) << "the row stays";

    click(f.bsSkinXFormButton1);
    EXPECT_EQ(f.lbl9->text(), QStringLiteral("提示：修改失败，遇到异常情况，请重启工具！"));
    EXPECT_TRUE(modifyMode());

    click(f.bsSkinXFormButton2);
    click(f.bsSkinXFormButton1);
    EXPECT_EQ(f.lbl9->text(), QStringLiteral("提示：添加失败，遇到异常情况，请重启工具！"));
    EXPECT_EQ(StoreFixture::ReadAll().size(), 1);
    EXPECT_EQ(StoreFixture::ReadAll()[0].id, id);
}

TEST_F(Editor, ALimitThatIsNotANumberLoadsAsTheDefault)
{
    StoreFixture::Record r = record(QStringLiteral("a"), QStringLiteral("k"), 0);
    r.linkmeoutlinks = QStringLiteral("很多");
    StoreFixture::AddRecord(r);
    TForm1 &f = open();
    EXPECT_EQ(row(0)->text(6), QStringLiteral("很多"));
    select(0);
    EXPECT_EQ(f.bsknspndt1->value(), 30);
    EXPECT_FALSE(f.bschck2->isChecked());
    EXPECT_TRUE(modifyMode());
    EXPECT_TRUE(TestDialogs::Errors.isEmpty());
}

TEST_F(Editor, EachInputShowsItsHintWhenItGetsTheFocus)
{
    TForm1 &f = open();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    const std::pair<QWidget *, QString> hints[] = {
        {f.edt1, QStringLiteral("提示：记录是用自己的什么网站链接了别人")},
        {f.edt2, QStringLiteral("提示：记录自己链接了别人的什么地址")},
        {f.edt3, QStringLiteral("重要提示：别人用什么地址链接的您？我们就通过这个地址来检查！")},
        {f.edt4, QStringLiteral("提示：别人链接到我的哪个地址！")},
        {f.edt5, QStringLiteral("提示：别人链接我的地址使用了什么关键词？可不检测！")},
        {f.bsknspndt1, QStringLiteral("提示：设置别人导出链接超过多少提示您？一般不超过50个外链！")},
    };
    for (const auto &[widget, hint] : hints) {
        f.lv1->setFocus(Qt::OtherFocusReason);
        f.lbl9->setText(QStringLiteral("提示："));
        widget->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(f.lbl9->text(), hint) << widget->objectName().toStdString();
    }
}
