#include "catalog/uEmployeesForm.h"

#include "data/uDM.h"
#include "documents/uSalaryForm.h"

#include <QPushButton>
#include <QTableView>

TFmEmployees::TFmEmployees(QWidget* parent)
    : TCatalogListForm(*DataModule1(), DataModule1()->qryEmployees, parent) {
    setObjectName(QStringLiteral("TFmEmployees"));
    setWindowTitle(QStringLiteral("Сотрудники"));
    resize(800, 450);
    setMinimumSize(860, 420);
    FClearFilterOnShow = true;
    BuildList({{QStringLiteral("ID"), QStringLiteral("ID"), 40},
               {QStringLiteral("FullName"), QStringLiteral("ФИО"), 220},
               {QStringLiteral("Comment"), QStringLiteral("Комментарий"), 200},
               {QStringLiteral("PaidMonth"), QStringLiteral("Выплачено в месяце"), 175},
               {QStringLiteral("PaidTotal"), QStringLiteral("Выплачено всего"), 150}},
              QStringLiteral("FullName"), false, &EmployeesSortSql);
    btnPaySalary = AddToolbarButton(QStringLiteral("btnPaySalary"), QStringLiteral("Выдать зарплату"));
    connect(btnPaySalary, &QPushButton::clicked, this, &TFmEmployees::btnPaySalaryClick);
    FinishLayout();
    ListChanged();
}

TFmEmployees::~TFmEmployees() = default;

void TFmEmployees::ListChanged() {
    btnPaySalary->setEnabled(FDataset.isOpen() && FDataset.recNo() >= 0);
}

void TFmEmployees::btnPaySalaryClick() {
    if (!FDataset.isOpen() || FDataset.recNo() < 0)
        return;
    if (!Guarded([&] {
            if (FDataset.isEditing())
                FDataset.post();
        }))
        return;
    const QVariant id = CurrentID();
    TFmSalary salary(this);
    if (salary.exec() == QDialog::Accepted) {
        Guarded([&] {
            // The month is taken again: the window may have stayed open over midnight of the 1st.
            BindEmployeesMonth(FDataset);
            FDataset.refresh();
            if (!id.isNull())
                FDataset.locate(QStringLiteral("ID"), id);
        });
    }
    ListChanged();
}
