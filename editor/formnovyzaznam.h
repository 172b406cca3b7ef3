#pragma once
// The record editor: creates or changes one record.

#include <QDialog>

class TFormNovyZaznam : public QDialog {
    Q_OBJECT
public:
    explicit TFormNovyZaznam(QWidget *parent = nullptr);
};
