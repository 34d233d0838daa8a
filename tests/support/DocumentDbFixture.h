#pragma once
// A data module over a fresh database in its own folder, with an administrator signed in and the
// decimal comma: what the document posting tests start from.
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/Clock.h"
#include "common/Format.h"
#include "data/Sqlite.h"
#include "data/uDM.h"

#include <gtest/gtest.h>
#include <memory>

class DocumentDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fmt::setDecimalSeparator(QLatin1Char(','));
        ClearCurrentUser();
        SetCurrentUser(TAuthUser{1, "admin", "Хозяйка", "admin", "Администратор", false}, {"*"});
        dm = std::make_unique<TDataModule1>();
        dm->DataModuleCreate();
    }
    void TearDown() override {
        dm.reset();
        ClearCurrentUser();
        Clock::setFixed(QDateTime());
    }
    db::Connection& conn() { return dm->FDConnection1; }
    QVariant scalar(const QString& sql) { return conn().scalar(sql); }
    qint64 insert(const QString& sql) {
        conn().exec(sql);
        return conn().lastInsertRowId();
    }

    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    std::unique_ptr<TDataModule1> dm;
};
