#pragma once
// The help window, which also serves as the about box. A fresh window is made
// for every opening and shown modally; the tabs only switch which of the
// texts and logo pictures are visible.

#include <QDialog>

class QLabel;
class QTabBar;

class TFormHelp : public QDialog {
    Q_OBJECT
public:
    // Tab indexes.
    enum Tab { TabZobrazeni = 0, TabVkladani = 1, TabLoga = 2, TabPovinne = 3, TabVolitelne = 4, TabNacteni = 5 };
    static constexpr int tabCount = 6;

    explicit TFormHelp(QWidget *parent = nullptr);

    // Opens a fresh help window owned by `owner` on tab `tab` (the main
    // window uses TabZobrazeni, the editor TabVkladani), modally, and
    // destroys it when it closes.
    static void showHelp(QWidget *owner, int tab);
    // Opens a fresh about box owned by `owner`, modally, and destroys it when
    // it closes.
    static void showAbout(QWidget *owner);

    // The state the two openings give the window before it is shown (tests
    // check it without running the modal loop).
    void prepareHelp(int tab);
    void prepareAbout();

    QTabBar *TabControl1;
    QLabel *StaticTextHelp;
    QLabel *StaticTextHelp1;
    QLabel *StaticTextHelp2;
    QLabel *StaticTextHelp3;
    QLabel *StaticTextHelp4;
    QLabel *StaticTextHelp5;
    QLabel *StaticTextHelp6;
    QLabel *Image1;
    QLabel *Image2;
    QLabel *Image3;
    QLabel *Image4;
    QLabel *Image5;

public slots:
    // Shows exactly the controls of the selected tab; any other index changes nothing.
    void TabControl1Change();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void showTab(int tab);
    void centreOnScreen();
};
