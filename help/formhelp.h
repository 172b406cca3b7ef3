#pragma once
// The help window, which also serves as the about box. A fresh window is made
// for every opening and shown modally; the tabs only switch which of the
// texts and logo pictures are visible.

#include "widgets/testaccess.h"

#include <QDialog>
#include <QRect>
#include <QVector>

class QLabel;
class QTabBar;

class TFormHelp : public QDialog {
    Q_OBJECT
public:
    // Tab indexes.
    enum Tab { TabZobrazeni = 0, TabVkladani = 1, TabLoga = 2, TabPovinne = 3, TabVolitelne = 4, TabNacteni = 5 };
    static constexpr int tabCount = 6;

    explicit TFormHelp(QWidget *parent = nullptr);
    // The window the program makes at start, which nothing opens: it builds
    // its tabs, texts and pictures only once it is prepared or shown.
    static TFormHelp *createUnbuilt(QWidget *parent);
    // Builds the contents of a window made by createUnbuilt (once).
    void ensureBuilt();
    bool isBuilt() const { return m_built; }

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

    void setVisible(bool visible) override;

private:
    VZ_WINDOW_TESTS

    // The six tabs across the top (the Tab values, in order); the tab bar has
    // no pages, switching a tab shows its text and hides the others.
    QTabBar *TabControl1 = nullptr;
    // The texts of the tabs, in the order the tabs would be read.
    QLabel *StaticTextHelp1 = nullptr;   // "Zobrzení": how to view the collection
    QLabel *StaticTextHelp3 = nullptr;   // "Vkládání dat": how to enter a can
    QLabel *StaticTextHelp4 = nullptr;   // "Loga": the can makers' marks, with Image1..5 beside their names
    QLabel *StaticTextHelp = nullptr;    // "Povinné údaje": the mandatory data
    QLabel *StaticTextHelp2 = nullptr;   // "Volitelné údaje": the optional data
    QLabel *StaticTextHelp5 = nullptr;   // "Načtení ze souboru": filling the editor from a scan's name
    QLabel *StaticTextHelp6 = nullptr;   // the about box's text (the tabs hidden)
    // The makers' marks on the "Loga" tab, drawn when the tab is first shown.
    QLabel *Image1 = nullptr;   // Ball
    QLabel *Image2 = nullptr;   // Koruna (a crown)
    QLabel *Image3 = nullptr;   // CP
    QLabel *Image4 = nullptr;   // REXAM
    QLabel *Image5 = nullptr;   // MCC
    // The box a text lies in (a scroll area, or the about text itself).
    QWidget *boxOf(QLabel *text) const;

private slots:
    // Shows exactly the controls of the selected tab; any other index changes nothing.
    void TabControl1Change();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    struct Unbuilt {};
    TFormHelp(QWidget *parent, Unbuilt);
    void buildContents();
    void drawLogos();
    void showTab(int tab);
    void centreOnScreen();
    void placeBoxes();

    struct Box {
        QWidget *widget;
        QRect design;   // place and size in the window as designed
    };
    QVector<Box> m_boxes;
    bool m_built = false;
    bool m_logosDrawn = false;
};
