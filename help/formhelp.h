#pragma once
// The help window, which also serves as the about box.

#include <QDialog>

class TFormHelp : public QDialog {
    Q_OBJECT
public:
    explicit TFormHelp(QWidget *parent = nullptr);
};
