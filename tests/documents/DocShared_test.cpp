#include "TestSupport.h"
#include "data/Sqlite.h"
#include "documents/DocShared.h"

#include <gtest/gtest.h>

TEST(SortExpressions, CyrillicFirstLetterIgnoresCase) {
    TempFolder tmp;
    db::Connection c;
    c.open(tmp.file("s.db"));
    c.exec("create table T(Name TEXT)");
    for (const char* n : {"ёжик", "Яблоко", "арахис", "Ёлка", "Banana", "Ваниль", "apple"}) {
        db::Statement st(c, "insert into T values(:n)");
        st.bindText(":n", QString::fromUtf8(n)).exec();
    }
    auto order = [&](const QString& expr) {
        QStringList l;
        db::Statement st(c, "select Name from T order by " + expr);
        while (st.next())
            l << st.getText(0);
        return l;
    };
    // Only the first letter is folded; the rest compares as stored, so "ё" (U+0451) sorts after "я".
    EXPECT_EQ(order(FirstLetterLowerSql("Name")),
              QStringList({"Banana", "apple", "арахис", "Ваниль", "Яблоко", "ёжик", "Ёлка"}));
    EXPECT_EQ(order(FirstLetterFoldSql("Name")),
              QStringList({"apple", "Banana", "арахис", "Ваниль", "Яблоко", "ёжик", "Ёлка"}));
    EXPECT_TRUE(FirstLetterLowerSql("Name").contains(" when 'Ё' then 'ё'"));
}
