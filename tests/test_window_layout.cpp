#include "app/Unit1.h"

#include <QLineEdit>
#include <gtest/gtest.h>

TEST(WindowLayout, HiddenPatternBoxHoldsTheLinkPattern)
{
    TForm1 form;
    ASSERT_NE(form.edt7, nullptr);
    EXPECT_EQ(form.edt7->text().size(), 79);
    EXPECT_EQ(form.edt7->text().count(QLatin1Char('"')), 2);
    EXPECT_TRUE(form.edt7->isHidden());
}
