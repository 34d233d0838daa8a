#include "TestSupport.h"
#include "common/AppError.h"

#include <gtest/gtest.h>
#include <stdexcept>

TEST(AppError, MessagesAndClassNamesForTheLog) {
    const AppError app("Выберите продукт.");
    const DbError dbe("UNIQUE constraint failed: Ingredients.Name");
    const std::runtime_error plain("boom");
    EXPECT_EQ(exceptionMessage(app), QString("Выберите продукт."));
    EXPECT_EQ(exceptionClassName(app), QString("AppError"));
    EXPECT_EQ(exceptionClassName(dbe), QString("DbError"));
    EXPECT_EQ(exceptionMessage(plain), QString("boom"));
    EXPECT_EQ(exceptionClassName(plain), QString("std::runtime_error"));
}
