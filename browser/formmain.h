#pragma once
// The main window: lists the collection, offers the views, filters,
// statistics and the actions on the selected record.

#include "catalogue/database.h"
#include "catalogue/settings.h"
#include "catalogue/types.h"

#include <QMainWindow>

// The transaction object bound to the main connection. The connection runs
// in autocommit mode, so every change is durable as soon as it has run and
// ending the transaction object undoes nothing.
class SqlTransaction {
public:
    void activate() { m_active = true; }
    void deactivate() { m_active = false; }
    bool isActive() const { return m_active; }
private:
    bool m_active = false;
};

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    // Opens the connection, activates the transaction object, opens the main
    // query and runs Init. Throws DatabaseError when the server refuses.
    explicit TFormMain(const ConnectionSettings &settings, QWidget *parent = nullptr);
    ~TFormMain() override;

    void Init();

    // What closing did, in order ("query closed", "transaction ended",
    // "disconnected"); read by tests.
    QStringList closeTrace;

    Database &MySQL57Connection1;
    SqlTransaction SQLTransaction1;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void FormClose();
    bool m_closed = false;
};
