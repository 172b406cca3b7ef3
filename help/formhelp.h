#pragma once
// The help window, which also serves as the about box. A fresh window is made
// for every opening and shown modally; the tabs only switch which of the
// texts and logo pictures are visible.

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

    QTabBar *TabControl1 = nullptr;
    QLabel *StaticTextHelp = nullptr;
    QLabel *StaticTextHelp1 = nullptr;
    QLabel *StaticTextHelp2 = nullptr;
    QLabel *StaticTextHelp3 = nullptr;
    QLabel *StaticTextHelp4 = nullptr;
    QLabel *StaticTextHelp5 = nullptr;
    QLabel *StaticTextHelp6 = nullptr;
    // The logo pictures are drawn when the "Loga" tab is first shown.
    QLabel *Image1 = nullptr;
    QLabel *Image2 = nullptr;
    QLabel *Image3 = nullptr;
    QLabel *Image4 = nullptr;
    QLabel *Image5 = nullptr;
    // The box a text lies in (a scroll area, or the about text itself).
    QWidget *boxOf(QLabel *text) const;

public slots:
    // Shows exactly the controls of the selected tab; any other index changes nothing.
    void TabControl1Change();

    void setVisible(bool visible) override;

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
