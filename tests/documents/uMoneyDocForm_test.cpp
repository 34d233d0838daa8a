/*
 * Drives the customer payment and salary windows through their controls, much as a user would, and
 * checks the screen, the messages and the database. Each test hands its windows to the fixture,
 * which owns the current one and looks controls up by object name. Renaming a control in a form
 * therefore breaks these tests at run time, not at compile time. Messages are read from a scripted
 * responder, so their number and text can be checked.
 */
#include "DocumentDbFixture.h"
#include "TestSupport.h"
#include "documents/PaymentPosting.h"
#include "documents/SalaryPosting.h"
#include "documents/uCustomerPaymentForm.h"
#include "documents/uSalaryForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class MoneyDocFormTest : public DocumentDbTest {
protected:
    void SetUp() override {
        DocumentDbTest::SetUp();
        Clock::setFixed(QDateTime(QDate(2025, 3, 14), QTime(10, 0, 0)));
        anna = insert("insert into Customers(Name, Balance) values ('Анна', -200)");
        insert("insert into Customers(Name, Balance) values ('борис', 0)");
        ivan = insert("insert into Employees(FullName) values ('Иванов Иван')");
        conn().exec("update AdminBalance set Balance = 10000 where ID = 1");
    }
    // The window is destroyed before the base tear-down, so it cannot outlive anything the base
    // releases.
    void TearDown() override {
        form.reset();
        DocumentDbTest::TearDown();
    }
    // Takes ownership and destroys the window shown before, so pointers obtained from control()
    // are invalid after the next call. A failed ASSERT here leaves only this helper, not the
    // calling test.
    void show(TFmMoneyDoc* w) {
        form.reset(w);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    // A missing control is recorded as a failure and null is returned. ASSERT is not possible
    // here, because it needs a function returning void.
    template <class T> T* control(const char* name) {
        T* c = form->findChild<T*>(name);
        EXPECT_TRUE(c) << name;
        return c;
    }
    QColor labelColour(const char* name) {
        QLabel* l = control<QLabel>(name);
        // Style settings may reach the palette only when the widget is polished, so this is forced
        // before the colour is read.
        l->ensurePolished();
        return l->palette().color(QPalette::WindowText);
    }

    ScriptedResponder responder;
    std::unique_ptr<TFmMoneyDoc> form;
    qint64 anna = 0, ivan = 0;
};

// The button needs both a chosen party and an amount that is not blank. Each is tried without the
// other, and clearing the amount afterwards must disable the button again.
TEST_F(MoneyDocFormTest, LabelColourAndSaveButtonFollowTheInput) {
    const struct {
        const char* what;
        // A factory instead of a finished window, so each form is built only when its turn comes.
        std::function<TFmMoneyDoc*()> make;
        const char* caption;
        QSize size;
        const char* label;
        const char* box;
        const char* button;
    } cases[] = {
        {"payment",
         [] { return new TFmCustomerPayment; },
         "Внести платеж",
         {420, 250},
         "lblCustomer",
         "cbCustomer",
         "btnSave"},
        {"salary",
         [] { return new TFmSalary; },
         "Выплата зарплаты",
         {420, 280},
         "lblEmployee",
         "cbEmployee",
         "btnOk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show(c.make());
        EXPECT_EQ(form->windowTitle(), c.caption);
        EXPECT_EQ(form->size(), c.size);
        auto* box = control<QComboBox>(c.box);
        auto* amount = control<QLineEdit>("edAmount");
        auto* button = control<QPushButton>(c.button);
        EXPECT_EQ(box->currentIndex(), -1);
        EXPECT_EQ(control<QLabel>(c.label)->buddy(), box);
        // The label has this colour while nobody is chosen and changes as soon as an entry is
        // selected, whatever the amount holds.
        EXPECT_EQ(labelColour(c.label), QColor(196, 94, 58));
        EXPECT_FALSE(button->isEnabled());
        amount->setText("  ");
        EXPECT_FALSE(button->isEnabled());
        amount->setText("100");
        EXPECT_FALSE(button->isEnabled()); // no party yet
        box->setCurrentIndex(0);
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(labelColour(c.label), QColor(72, 44, 33));
        amount->clear();
        EXPECT_FALSE(button->isEnabled());
    }
}

TEST_F(MoneyDocFormTest, PaymentRefusesTinyAmountThenSaves) {
    show(new TFmCustomerPayment);
    auto* box = control<QComboBox>("cbCustomer");
    EXPECT_EQ(box->itemText(0), "Анна");
    EXPECT_EQ(box->itemText(1), "борис"); // letter case ignored in the order
    box->setCurrentIndex(0);
    // Above zero but less than half a hundredth, so a plain "greater than 0" check would let it
    // pass. It does enable the button, and the refusal comes only on the click.
    control<QLineEdit>("edAmount")->setText("0,004");
    QTest::mouseClick(control<QPushButton>("btnSave"), Qt::LeftButton);
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().text, "Введите корректную сумму.");
    EXPECT_EQ(responder.last().kind, MsgKind::Information);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(scalar("select count(*) from PaymentDocs").toInt(), 0);

    control<QLineEdit>("edAmount")->setText("150.5");
    QTest::mouseClick(control<QPushButton>("btnSave"), Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // Still the one message from the refused attempt.
    EXPECT_EQ(responder.count(), 1); // no confirmation message
    // The seeded balance of -200 plus the payment of 150.5.
    EXPECT_DOUBLE_EQ(scalar(QString("select Balance from Customers where ID = %1").arg(anna)).toDouble(),
                     -49.5);
}

TEST_F(MoneyDocFormTest, CorrectionsLoadTheStoredDocument) {
    // Saved under an outdated name but with the current ID. The box must later show "Анна", which
    // proves that the customer is matched by ID and not by the stored name.
    const TPaymentSaved p = SavePayment(*dm, {0, anna, "Анна (старое имя)", QDate(2025, 3, 10), "150"});
    auto* pay = new TFmCustomerPayment;
    pay->LoadDocument(p.DocID);
    show(pay);
    EXPECT_EQ(form->windowTitle(), "Редактирование оплаты: " + p.DocNo);
    EXPECT_EQ(control<QComboBox>("cbCustomer")->currentText(), "Анна");
    EXPECT_EQ(control<QLineEdit>("edAmount")->text(), "150");
    // The document's own date, not the 14th set on the clock.
    EXPECT_EQ(control<QDateEdit>("dtPay")->date(), QDate(2025, 3, 10));

    const TSalarySaved s = SaveSalary(*dm, {0, ivan, "Иванов И.", QDate(2025, 3, 11), "1000,555"});
    // An employee the list no longer has: an entry with the snapshot name and the stored ID stands in.
    conn().exec("pragma foreign_keys = off");
    conn().exec(QString("update SalaryDocs set EmployeeID = 77 where ID = %1").arg(s.DocID));
    conn().exec("pragma foreign_keys = on");
    auto* sal = new TFmSalary;
    sal->LoadDocument(s.DocID);
    show(sal);
    EXPECT_EQ(form->windowTitle(), "Редактирование зарплаты: " + s.DocNo);
    EXPECT_EQ(control<QComboBox>("cbEmployee")->currentText(), "Иванов И.");
    EXPECT_EQ(control<QComboBox>("cbEmployee")->currentData().toLongLong(), 77);
    EXPECT_EQ(control<QComboBox>("cbEmployee")->count(), 2);
    EXPECT_EQ(control<QLineEdit>("edAmount")->text(), "1000,555");

    try {
        // An unknown ID must end in an exception to the caller.
        TFmSalary::ExecuteEdit(999);
        ADD_FAILURE() << "opened";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Документ зарплаты не найден.");
    }
}

} // namespace
