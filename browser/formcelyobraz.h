#pragma once
// The full-size scan window.

#include <QDialog>

class TFormCelyObraz : public QDialog {
    Q_OBJECT
public:
    explicit TFormCelyObraz(QWidget *parent = nullptr);
};
