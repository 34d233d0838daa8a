#pragma once
// Every window the program has so far, built on a small database with an administrator signed in.
// The accessibility test walks them, the screenshot tool draws them; a new window joins the list here.
#include "TestSupport.h"
#include "data/Sqlite.h"
#include "data/uDM.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class TDataModule1;

class UiWindowCatalogue {
public:
    struct Entry {
        QString name;
        std::function<std::unique_ptr<QWidget>()> make;
    };

    UiWindowCatalogue();
    ~UiWindowCatalogue();
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    TempFolder m_tmp;
    db::Connection m_users;   // an administrator and a seller
    db::Connection m_noUsers; // no account yet: the login window's first-start mode
    // A small shop for the document windows: the data module reads its folder through PUBLIC.
    std::unique_ptr<ScopedEnvVar> m_public;
    std::unique_ptr<TDataModule1> m_dm;
    qint64 m_purchaseId = 0;
    std::vector<Entry> m_entries;
    // A small shop for the document windows, made on first need.
    TDataModule1& shop();
    bool m_shopFilled = false;
    // A posted sale and a return of part of it, for the correction windows; made on first need.
    void postSaleAndReturn();
    qint64 m_saleId = 0;
    qint64 m_returnId = 0;
    // One document of every other kind and an older sale, for the document views; made on first need.
    void postViewDocuments();
    bool m_viewDocumentsPosted = false;
    // A few hundred rows in every catalog, for the catalog windows; made on first need.
    void fillCatalogs();
    bool m_catalogsFilled = false;
};
