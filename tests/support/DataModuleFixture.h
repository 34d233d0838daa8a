#pragma once
// A fresh data module over its own database for each test, with the decimal comma and nobody signed in.
// The database lives in the test's own folder: never the user's documents, and never shared with a test
// running beside it.
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/Format.h"
#include "data/uDM.h"

#include <gtest/gtest.h>
#include <memory>

class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fmt::setDecimalSeparator(QLatin1Char(','));
        ClearCurrentUser();
        dm = std::make_unique<TDataModule1>();
        dm->DataModuleCreate();
    }
    void TearDown() override { dm.reset(); }
    db::Connection& conn() { return dm->FDConnection1; }
    QVariant scalar(const QString& sql) { return conn().scalar(sql); }

    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    ScopedEnvVar programData{"ProgramData", tmp.file("ProgramData")};
    std::unique_ptr<TDataModule1> dm;
};
