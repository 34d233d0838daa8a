/*
 * Checks the texts made from exceptions: the sentence for the user, the class name, and the log
 * text, which adds SQLite's own words in brackets when they differ from the sentence.
 */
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

TEST(AppError, TheLogKeepsSQLitesWordsBesideTheSentenceShown) {
    // The message and SQLite's text are the same here, so the log must not repeat them.
    const DbError raw("FOREIGN KEY constraint failed", 787, "FOREIGN KEY constraint failed");
    const DbError told("Сотруднику уже выдавалась зарплата: удалить его нельзя.", 787,
                       "FOREIGN KEY constraint failed");
    // Made without any SQLite text, so the log gets the sentence alone with no empty brackets.
    const DbError own("База данных не открыта.");
    EXPECT_EQ(exceptionLogText(raw), QString("FOREIGN KEY constraint failed"));
    EXPECT_EQ(exceptionLogText(told), QString("Сотруднику уже выдавалась зарплата: удалить его нельзя. "
                                              "(SQLite: FOREIGN KEY constraint failed)"));
    EXPECT_EQ(exceptionMessage(told), QString("Сотруднику уже выдавалась зарплата: удалить его нельзя."));
    EXPECT_EQ(exceptionLogText(own), QString("База данных не открыта."));
    EXPECT_EQ(exceptionLogText(std::runtime_error("boom")), QString("boom"));
}
