// The help window: the openings from the main window and the editor, the
// tabs and what they show, the texts, and the about box.
#include "help/formhelp.h"
#include "pictures/scancodec.h"
#include "records/lookuplists.h"
#include "tests/uifixture.h"

#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QScopeGuard>
#include <QTimer>

namespace {
// Opens help windows in the ways the program does and compares what they show with written
// expectations. Most tests build a TFormHelp, choose its content with prepareHelp or prepareAbout,
// and show it only if clicks, layout or accessibility need a real window. shown() reduces a window
// to the names of its visible controls, so a tab test also catches a control that should have been
// hidden. The modal openings block their caller, so whenModalOpens has to be called first to leave
// a check behind. One test reads the file-name pattern out of the help text itself and runs it
// through the program's naming and decoding.
const QStringList kControls = {
    QStringLiteral("StaticTextHelp"),  QStringLiteral("StaticTextHelp1"), QStringLiteral("StaticTextHelp2"),
    QStringLiteral("StaticTextHelp3"), QStringLiteral("StaticTextHelp4"), QStringLiteral("StaticTextHelp5"),
    QStringLiteral("StaticTextHelp6"), QStringLiteral("Image1"),          QStringLiteral("Image2"),
    QStringLiteral("Image3"),          QStringLiteral("Image4"),          QStringLiteral("Image5")};

// The names of those of the twelve controls that the window would show.
QStringList shown(TFormHelp &w)
{
    // The result follows the order of kControls, not that of the window, so the lists it is
    // compared with must be written in the same order.
    QStringList out;
    for (const QString &name : kControls) {
        QWidget *c = w.findChild<QWidget *>(name);
        // A missing control stops the whole run. Were it merely left out, a renamed control would
        // look the same as a hidden one.
        if (!c)
            qFatal("control %s missing", qPrintable(name));
        // isVisibleTo tells whether the control would be visible once the window is, so this also
        // works for windows that were not shown; isVisible would be false for all their controls.
        if (c->isVisibleTo(&w))
            out << name;
    }
    return out;
}

// In the order of kControls, because QStringList comparison is sensitive to order.
const QStringList kLogaTab = {QStringLiteral("StaticTextHelp4"), QStringLiteral("Image1"), QStringLiteral("Image2"),
                              QStringLiteral("Image3"),          QStringLiteral("Image4"), QStringLiteral("Image5")};

// Runs `check` on the modal help window as soon as it is open, then closes it.
void whenModalOpens(const std::function<void(TFormHelp &)> &check, bool *ran)
{
    // The timer fires once an event loop runs, which here is the loop of the modal window, so this
    // call must come before the one that opens it. The lambda holds a copy of check, since the
    // argument may be a temporary that is gone by then; ran is only a pointer and must outlive the
    // window.
    QTimer::singleShot(0, [check, ran] {
        // If no help window is the active modal one, ran stays false and the caller's QVERIFY(ran)
        // reports it.
        auto *w = qobject_cast<TFormHelp *>(QApplication::activeModalWidget());
        if (!w)
            return;
        *ran = true;
        // closed even when a check fails and leaves `check` early
        const auto close = qScopeGuard([w] { w->reject(); });
        // A failing QCOMPARE inside check returns from check only. The failure is still recorded,
        // and the guard above closes the window so that the blocked opening can return.
        check(*w);
    });
}
}

class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void openingsShowTheirTab_data()
    {
        // QFETCH needs exactly the type declared here, which is why the enum values in the rows
        // are cast to int.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::newRow("main window") << int(TFormHelp::TabZobrazeni) << QString::fromUtf8("Zobrzení")
                                     << QStringLiteral("StaticTextHelp1");
        QTest::newRow("editor") << int(TFormHelp::TabVkladani) << QString::fromUtf8("Vkládání dat")
                                << QStringLiteral("StaticTextHelp3");
    }
    void openingsShowTheirTab()
    {
        QFETCH(int, tab);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        TFormHelp w;
        // The window is prepared but not shown, so the checks below use isVisibleTo and the state
        // set by prepareHelp alone.
        w.prepareHelp(tab);
        QCOMPARE(w.windowTitle(), QString::fromUtf8("Nápověda"));
        QVERIFY(w.TabControl1->isVisibleTo(&w));
        QCOMPARE(w.TabControl1->currentIndex(), tab);
        QCOMPARE(w.TabControl1->tabText(tab), caption);
        // The list has one entry, so the other eleven controls must be hidden.
        QCOMPARE(shown(w), QStringList{text});
        QCOMPARE(w.size(), QSize(800, 400));
    }

    void tabsSwitchTheirControls_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("visible");
        // The numbers in the control names do not follow the tabs: tab 0 shows StaticTextHelp1,
        // tab 3 StaticTextHelp, tab 4 StaticTextHelp2 and tab 5 StaticTextHelp5.
        QTest::newRow("Zobrzení") << 0 << QString::fromUtf8("Zobrzení") << QStringList{QStringLiteral("StaticTextHelp1")};
        QTest::newRow("Vkládání dat") << 1 << QString::fromUtf8("Vkládání dat") << QStringList{QStringLiteral("StaticTextHelp3")};
        QTest::newRow("Loga") << 2 << QString::fromUtf8("Loga") << kLogaTab;
        QTest::newRow("Povinné údaje") << 3 << QString::fromUtf8("Povinné údaje")
                                       << QStringList{QStringLiteral("StaticTextHelp")};
        QTest::newRow("Volitelné údaje") << 4 << QString::fromUtf8("Volitelné údaje")
                                         << QStringList{QStringLiteral("StaticTextHelp2")};
        QTest::newRow("Načtení ze souboru") << 5 << QString::fromUtf8("Načtení ze souboru")
                                            << QStringList{QStringLiteral("StaticTextHelp5")};
    }
    void tabsSwitchTheirControls()
    {
        QFETCH(int, tab);
        QFETCH(QString, caption);
        QFETCH(QStringList, visible);
        TFormHelp w;
        w.prepareHelp(TFormHelp::TabZobrazeni);
        w.show();
        // Clicks are aimed at positions inside the tab bar, so the window must be on screen and
        // laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Checked before the tabs are used by number; the rows cover 0 to 5.
        QCOMPARE(w.TabControl1->count(), 6);
        QCOMPARE(w.TabControl1->tabText(tab), caption);
        // Go through "Loga" first, so every tab is also entered from the pictures.
        QTest::mouseClick(w.TabControl1, Qt::LeftButton, {}, w.TabControl1->tabRect(TFormHelp::TabLoga).center());
        QCOMPARE(shown(w), kLogaTab);
        // In the Loga row this clicks the tab that is already current, which must leave the
        // pictures showing.
        QTest::mouseClick(w.TabControl1, Qt::LeftButton, {}, w.TabControl1->tabRect(tab).center());
        QCOMPARE(w.TabControl1->currentIndex(), tab);
        QCOMPARE(shown(w), visible);
    }

    void logoPicturesFillTheirBoxes()
    {
        TFormHelp w;
        w.prepareHelp(TFormHelp::TabLoga);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Tops and heights of the five picture boxes in window coordinates; left edge and width
        // are the same for all, 128 and 66.
        const int ys[] = {104, 168, 224, 288, 336};
        const int heights[] = {64, 66, 74, 40, 82};
        for (int i = 0; i < 5; ++i) {
            auto *image = w.findChild<QLabel *>(QStringLiteral("Image%1").arg(i + 1));
            QVERIFY(image);
            // mapTo gives the position within the window whatever widget the label lies in.
            // Image1, for example, must cover 66 x 64 pixels from (128, 104).
            QCOMPARE(QRect(image->mapTo(&w, QPoint(0, 0)), image->size()), QRect(128, ys[i], 66, heights[i]));
            const QImage pic = image->pixmap().toImage();
            QVERIFY(!pic.isNull());
            // The picture's size is in device pixels, the box in logical ones. At a device pixel
            // ratio of 2 a picture of up to 132 x 128 pixels still fits the 66 x 64 box.
            QVERIFY(pic.width() <= 66 * pic.devicePixelRatio() && pic.height() <= heights[i] * pic.devicePixelRatio());
            // the mark is drawn in a dark ink
            bool ink = false;
            // Both loops end at the first pixel found. The alpha test is needed because a
            // transparent pixel can carry a dark colour value and would pass for ink.
            for (int y = 0; y < pic.height() && !ink; ++y)
                for (int x = 0; x < pic.width() && !ink; ++x)
                    ink = qAlpha(pic.pixel(x, y)) > 128 && qGray(pic.pixel(x, y)) < 160;
            QVERIFY2(ink, qPrintable(image->objectName()));
        }
    }

    // The pictures are drawn when their tab is first shown, also when the
    // window opened on another tab.
    void logosAppearWithTheirTab()
    {
        TFormHelp w;
        w.prepareHelp(TFormHelp::TabZobrazeni);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Entered by a click, as a user would, because the window was prepared for another tab and
        // the pictures must come with the change.
        QTest::mouseClick(w.TabControl1, Qt::LeftButton, {}, w.TabControl1->tabRect(TFormHelp::TabLoga).center());
        for (QLabel *image : {w.Image1, w.Image2, w.Image3, w.Image4, w.Image5}) {
            // The window is really on screen here, so the stricter isVisible can be used.
            QVERIFY(image->isVisible());
            QVERIFY2(!image->pixmap().isNull(), qPrintable(image->objectName()));
        }
    }

    // Every help text can be read whole: it is as tall as its wrapped text,
    // and it either lies inside the window or can be scrolled through.
    void textsReadableWhole_data()
    {
        QTest::addColumn<int>("tab");   // -1: the about box
        QTest::addColumn<QSize>("size");
        // The designed size, a larger one and a smaller one. With six tabs and the about box that
        // makes 7 rows for each size, 21 in all.
        for (const QSize &size : {QSize(800, 400), QSize(1100, 700), QSize(520, 300)}) {
            for (int tab = 0; tab < TFormHelp::tabCount; ++tab)
                QTest::addRow("tab %d, %dx%d", tab, size.width(), size.height()) << tab << size;
            QTest::addRow("about, %dx%d", size.width(), size.height()) << -1 << size;
        }
    }
    void textsReadableWhole()
    {
        QFETCH(int, tab);
        QFETCH(QSize, size);
        TFormHelp w;
        if (tab < 0)
            w.prepareAbout();
        else
            w.prepareHelp(tab);
        // Resized after preparing and before showing, so the size under test is the one the window
        // appears with.
        w.resize(size);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QLabel *text = nullptr;
        // Exactly one text is expected per tab; the prefix skips the pictures that the Loga tab
        // shows beside its text.
        for (const QString &name : shown(w))
            if (name.startsWith(QLatin1String("StaticTextHelp")))
                text = w.findChild<QLabel *>(name);
        QVERIFY(text);
        // heightForWidth is the height the wrapped text needs at the label's present width. A
        // lower label would cut off its last lines.
        QVERIFY2(text->height() >= text->heightForWidth(text->width()),
                 qPrintable(QStringLiteral("%1: %2 of %3 px")
                                .arg(text->objectName())
                                .arg(text->height())
                                .arg(text->heightForWidth(text->width()))));
        QScrollArea *scroll = nullptr;
        // Climbs from the label towards the window and stops at the nearest scroll area; scroll
        // stays null if the text lies in none.
        for (QWidget *p = text->parentWidget(); p && !scroll; p = p->parentWidget())
            scroll = qobject_cast<QScrollArea *>(p);
        // What of the text the window shows, or, in a scroll area, what of
        // the scroll area.
        QWidget *box = scroll ? static_cast<QWidget *>(scroll) : text;
        const QRect inWindow(box->mapTo(&w, QPoint(0, 0)), box->size());
        // For a text in a scroll area only the area has to fit into the window, as the text itself
        // may be far taller.
        QVERIFY2(w.rect().contains(inWindow), qPrintable(text->objectName()));
        if (scroll) {
            // The scroll range must be just what does not fit: a text 900 pixels high in a
            // viewport of 360 gives a maximum of 540, and one that fits gives 0. A smaller range
            // would leave the end out of reach.
            QCOMPARE(scroll->verticalScrollBar()->maximum(), qMax(0, text->height() - scroll->viewport()->height()));
            QCOMPARE(scroll->horizontalScrollBar()->maximum(), qMax(0, text->width() - scroll->viewport()->width()));
        }
    }

    // A screen reader reads every text the window shows, on every tab and in
    // the about box.
    void textsOnAccessibilityTree_data()
    {
        QTest::addColumn<int>("tab");
        // One row per tab, and -1 again for the about box.
        for (int tab = 0; tab < TFormHelp::tabCount; ++tab)
            QTest::addRow("tab %d", tab) << tab;
        QTest::newRow("about") << -1;
    }
    void textsOnAccessibilityTree()
    {
        QFETCH(int, tab);
        TFormHelp w;
        if (tab < 0)
            w.prepareAbout();
        else
            w.prepareHelp(tab);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The helper returns the texts it did not find, so an empty list is success and a failure
        // message names what is missing.
        const QStringList missing = textsMissingFromAccessibility(&w);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(", "))));
        // The window made at start and built only when shown is read the same.
        QWidget owner;
        TFormHelp *late = TFormHelp::createUnbuilt(&owner);
        // The late window is tried with the help tabs only; the about row, -1, falls back to tab
        // 0.
        late->prepareHelp(tab < 0 ? 0 : tab);
        late->show();
        QVERIFY(QTest::qWaitForWindowExposed(late));
        const QStringList lateMissing = textsMissingFromAccessibility(late);
        QVERIFY2(lateMissing.isEmpty(), qPrintable(lateMissing.join(QLatin1String(", "))));
    }

    void textsAreExact_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        // Three empty lines stand between one maker's name and the next. Dropping one would move
        // the names below it up while the pictures keep their fixed places.
        QTest::newRow("StaticTextHelp4")
            << QStringLiteral("StaticTextHelp4")
            << QString::fromUtf8("Loga výrobců\r\n"
                                 "\r\n"
                                 "Na plechovce se může vyskytovat logo výrobce plchovek nebo společnosti, která ji naplnila.\r\n"
                                 "Zde jsou obvykle vyskytující se loga těchto výrobců.\r\n"
                                 "\r\n"
                                 "Ball\r\n"
                                 "\r\n"
                                 "\r\n"
                                 "\r\n"
                                 "Koruna\r\n"
                                 "\r\n"
                                 "\r\n"
                                 "\r\n"
                                 "CP\r\n"
                                 "\r\n"
                                 "\r\n"
                                 "\r\n"
                                 "REXAM\r\n"
                                 "\r\n"
                                 "\r\n"
                                 "\r\n"
                                 "MCC");
        // Compared character for character, spelling and spaces included, so a change to the text
        // in the window has to be made here too.
        QTest::newRow("StaticTextHelp")
            << QStringLiteral("StaticTextHelp")
            << QString::fromUtf8(
                   "Povinné údaje jsou: načtený scan plechovky, značka, velikost, varianta, jazyk, potisk, výroba, energy, otevřený a speciální kód, pokud je k dispozici.\r\n"
                   "\r\n"
                   "Scan. Pomocí dialogového okna vyberte obrázek z adresáře, který odpovídá plechovce, kterou chcete zařadit do katalogu.\r\n"
                   "Značka. Vyberte mezi nabázenými značkami, případně pomocí tlačítka '+' přidejte novou značku do seznamu.\r\n"
                   "Velikost. Vyberte mezi nabázenými velikostmi, případně pomocí tlačítka '+' přidejte novou velikost do seznamu.\r\n"
                   "Varianta. Vyberte mezi nabázenými variantami, případně pomocí tlačítka '+' přidejte novou variantu do seznamu.\r\n"
                   "Jazyk. Vyberte mezi nabázenými jazyky ten, který je dominantní nebo ten který náleží zemi původu. Pomocí tlačítka '+' přidejte novou zkratku jazyku do seznamu.\r\n"
                   "Potisk. Vyberte mezi nabázenýmitypy potisku , případně pomocí tlačítka '+' přidejte nový typ potisku do seznamu.\r\n"
                   "Výroba. Vyberte mezi nabázenými informacemi o výrobě , případně pomocí tlačítka '+' přidejte novou výrobnu do seznamu.\r\n"
                   "Energy. Pomocí tlačitek vyberte, zda se jedná o energy drink nebo ne.\r\n"
                   "Otevřený. Pomocí tlačítek vyberte, zda je plechovka plná nebo prázdná.\r\n"
                   "Kód. Pokud se jedná o značku, která má své speciální kódy (Monster-SKU kód, Red Bull), vyberte mezi nabízenými kódy, případně pomocí tlačítka '+' přidejte nový kód do seznamu.\r\n"
                   "\r\n"
                   "Speciální kódy\r\n"
                   "SKU kód se vyskytuje na plechovkách značky Monster a vyskytuje se u čárového kódu. Má podobu např: 4031812902 077\r\n"
                   "Red Bull má tento kód ve spodní části plechovky u čárového kódu a má podobu např:  NGBIN 01P.\r\n"
                   "\r\n"
                   "Výrobce.\r\n"
                   "Výrobci plechovek nebo továrny na plnění označují plechovky svými značkami. Pokud není zřejmé o kterého výrobce se jedná, v záložce Loga naleznete seznam výrobců a jejich loga.");
        // Contains characters outside the Basic Multilingual Plane, such as the bin symbol, so the
        // literal has to go through fromUtf8 and the source file must stay UTF-8.
        QTest::newRow("StaticTextHelp3")
            << QStringLiteral("StaticTextHelp3")
            << QString::fromUtf8(
                   "Vkládání dat probíhá pomocí editačního okna. V tomto okně je možné vkládát povinné a nepovinné údaje o plechovce a soubor s jejím scanem.\r\n"
                   "Povinnné údaje a scan je potřeba uvést, jinak není možné tento záznam vložit do databáze. \r\n"
                   "\r\n"
                   "Editační režim. Slouží pro úpravu seznamů povinných údajů. Aktivujete ho kliknutím na tuto položku v menu. V nabízených seznamech vyberte položku, kterou chcete editovat a můžete ji přejmenovat nebo smazat.\r\n"
                   "K upravení slouží tlačítko s tužkou ✎, pro smazání tlačítko s popelnicí 🗑. Pro potvrzení slouží tlačítko ✔, pro storno úpravy slouží ✖.\r\n"
                   "Buďte zde velice opatrní, protože smazáním používané položky může dojít ke ztrátě záznamů, které jsou s ní provázány. Editační režim používejte jen pro opravu překlepů při zadávání nových položek do seznamů.\r\n"
                   "Při vkládání nového prvku do seznamu, záznamu nebo jeho editaci mějte režim vypnutý. \r\n"
                   "\r\n"
                   "Tlačítko Uložit slouží pro uložení záznamu a katalogizaci podle zadaných údajů.\r\n"
                   "\r\n"
                   "Tlačítkem Načti scan spustíte dialogové okno, ve kterém vyberte scan, který katalogizovat.\r\n"
                   "\r\n"
                   "Kliknutím na obrázek zobrazíte scan v plné kvalitě.");
        // This text is also read by fileNamePatternDecodes, which finds the pattern between the
        // heading line and the line explaining značka. New or renamed words in the pattern need an
        // entry in that test's table of values.
        QTest::newRow("StaticTextHelp5")
            << QStringLiteral("StaticTextHelp5")
            << QString::fromUtf8(
                   "Tlačítko Načti ze souboru. Pokud máte scan pojmenován správným způsobem, je možné ho načíst a data se z názvu předvyplní do editačního okna. Jestliže nejsou některá data v seznamech, můžete potvrdit jejich přidání.\r\n"
                   "Název musí mít tuto strukturu:\r\n"
                   "značka_varianta-velikost-jazyk-osobníID-výrobníúdaje_velikost_jazyk_výrobníúdaje_typpotisku_speciálníkód_šarže_\r\n"
                   "poznámka_datumvýroby_datumspotřeby_energetickýnápoj_reklamníplechovka_poškození_barvasvršku_\r\n"
                   "místootevření_prázdnáplná?_lokace_regal_radek_sloupec_boxID_pozicevboxu\r\n"
                   "značka je název značky, varianta je barevné provedení čí příchuť,  velikost se udává v mililitrech,\r\n"
                   "jazyk je zkratka dominantního jazyku potisku na plechovce, osobníID subjektivně zařazuje záznam do sbírky,\r\n"
                   "výrobníúdaje udávají informaci o některém z výrobcůvelikost, typpotisku udává název druhu potisku,\r\n"
                   "speciálníkód je kód, který se vyskytuje u některých výrobců, šarže je název šarže, poznámka je libovolný textový řetězec,\r\n"
                   "datumvýroby a datumspotřeby jsou datumy ve tvaru DD.MM.RRRR\r\n"
                   "energetickýnápoj nabývá hodnot 0/1 = ne/ano\r\n"
                   "reklamníplechovka nabývá hodnot 0/1 = ne/ano\r\n"
                   "poškození nabývá hodnot 0/1/2/3 = žádné/mírné/znatelné/fatální\r\n"
                   "barvasvršku je název barvy, kterou má horní část plechovky\r\n"
                   "místootevření nabývá hodnot 0/1/2 = neuvedeno/nahoře/dole\r\n"
                   "prázdnáplná? nabývá hodnot 0/1 plná/prázdná\r\n"
                   "lokace nabývá hodnot 0/1/2 neuvedeno/regal/krabice\r\n"
                   "regal udává ID regálu\r\n"
                   "radek, sloupec udávají pomocí čísel umístění v regálu\r\n"
                   "boxID udává ID krabice a pozicevboxu umístění v krabici\r\n"
                   "\r\n"
                   "Pokud se strutura neshoduje, aplikace se pokusí vyplnit alespoň některá z dostupných dat.  ");
    }
    void textsAreExact()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        // Neither prepareHelp nor prepareAbout is called: the texts must be in place as soon as
        // the window is constructed.
        TFormHelp w;
        auto *label = w.findChild<QLabel *>(name);
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        // With the default automatic format Qt may take a text for rich text and drop its line
        // breaks; PlainText rules that out.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->wordWrap());
        QVERIFY(label->font().bold());
        // pixelSize is -1 for a font set in points, so this also requires the size to be given in
        // pixels.
        QCOMPARE(label->font().pixelSize(), 12);
    }

    void textsStartAsDescribed()
    {
        TFormHelp w;
        // For these two texts only the beginning and the end are compared; a change in the middle
        // goes unnoticed here.
        QVERIFY(w.StaticTextHelp1->text().startsWith(QString::fromUtf8("Zobrazení\r\n\r\nProcházení sbírky.")));
        QVERIFY(w.StaticTextHelp1->text().endsWith(QString::fromUtf8("možnost zobrazení informací o této aplikaci.")));
        QVERIFY(w.StaticTextHelp2->text().startsWith(QString::fromUtf8("Nepovinné údaje jsou: osobníID, šarže,")));
        QVERIFY(w.StaticTextHelp2->text().endsWith(QString::fromUtf8("tak ID krabice a umístění v krabici.")));
        // no text carries a bare line feed
        for (QLabel *l : {w.StaticTextHelp, w.StaticTextHelp1, w.StaticTextHelp2, w.StaticTextHelp3, w.StaticTextHelp4,
                          w.StaticTextHelp5, w.StaticTextHelp6})
            QCOMPARE(l->text().count(QLatin1Char('\n')), l->text().count(QStringLiteral("\r\n")));
        // The texts' boxes as designed, kept inside the 800 x 400 window.
        QCOMPARE(w.boxOf(w.StaticTextHelp5)->geometry(), QRect(16, 32, 776, 360));
        // The box ends at 16 + 700 = 716 across and 32 + 350 = 382 down, inside the 800 x 400
        // window.
        QCOMPARE(w.boxOf(w.StaticTextHelp)->geometry(), QRect(16, 32, 700, 350));
        QCOMPARE(w.boxOf(w.StaticTextHelp6)->geometry(), QRect(16, 32, 720, 350));
    }

    // The file-name pattern "Načtení ze souboru" shows, filled in with a
    // can's values, is the name the program gives the can's pictures, and
    // decoding it (as "Načti ze souboru..." does) gives the can back.
    void fileNamePatternDecodes()
    {
        TFormHelp w;
        // Splitting at the full CR LF pair leaves no carriage return on the lines, which would
        // otherwise end up in the pattern.
        const QStringList lines = w.StaticTextHelp5->text().split(QStringLiteral("\r\n"));
        // The name stands over the lines between its heading and its explanation.
        const qsizetype from = lines.indexOf(QString::fromUtf8("Název musí mít tuto strukturu:")) + 1;
        // Moves on to the first line of the explanation, or to the end of the list if there is
        // none.
        qsizetype to = from;
        while (to < lines.size() && !lines[to].startsWith(QString::fromUtf8("značka je název značky")))
            ++to;
        // A missing heading gives -1 + 1 = 0 for the start, so the test for a positive start
        // catches it. The other two conditions catch a missing explanation and an empty pattern.
        QVERIFY(from > 0 && to < lines.size() && to > from);
        // Joined with nothing between, because the pattern is only wrapped for display: its first
        // two lines end in an underscore that already separates the fields.
        const QString pattern = lines.mid(from, to - from).join(QString());

        // The can of the first worked example, by the pattern's words.
        const QMap<QString, QString> values = {{"značka", "Monster"},
                                               {"varianta", "Ultra"},
                                               {"velikost", "500"},
                                               {"jazyk", "CZ"},
                                               {"osobníID", "a01"},
                                               {"výrobníúdaje", "Ball"},
                                               {"typpotisku", "digital"},
                                               {"speciálníkód", "NG01"},
                                               {"šarže", "L123"},
                                               {"poznámka", ""},
                                               {"datumvýroby", "14.03.2018"},
                                               {"datumspotřeby", ""},
                                               {"energetickýnápoj", "1"},
                                               {"reklamníplechovka", "0"},
                                               {"poškození", "1"},
                                               {"barvasvršku", "silver"},
                                               {"místootevření", "1"},
                                               {"prázdnáplná?", "1"},
                                               {"lokace", "2"},
                                               {"regal", ""},
                                               {"radek", ""},
                                               {"sloupec", ""},
                                               {"boxID", "B2"},
                                               {"pozicevboxu", "17"}};
        // Starts empty and grows by turns: the separators copied from the pattern, then the value
        // for the next word.
        QString name;
        QStringList unknown;
        // A word is a run of characters other than underscore, hyphen and space. The question mark
        // of prázdnáplná? therefore belongs to the word, and the key in the table carries it too.
        static const QRegularExpression word(QStringLiteral("[^_\\- ]+"));
        // End of the last word handled; what lies between it and the next match is separator text.
        qsizetype done = 0;
        for (QRegularExpressionMatchIterator it = word.globalMatch(pattern); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            name += pattern.mid(done, m.capturedStart() - done);   // the separators as the help shows them
            // A word without a value is collected, not just replaced by nothing, so the failure
            // names it. Known words with an empty value, such as poznámka, are not reported.
            if (!values.contains(m.captured()))
                unknown << m.captured();
            // The start značka_varianta-velikost thus becomes Monster_Ultra-500. Words that occur
            // twice, like velikost and jazyk, get the same value both times.
            name += values.value(m.captured());
            done = m.capturedEnd();
        }
        // Keeps whatever follows the last word, so a stray separator at the end of the pattern
        // would make the names differ.
        name += pattern.mid(done);
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QLatin1String(", "))));

        TZaznam can = TZaznam::fresh(QDateTime(QDate(2023, 1, 2), QTime(0, 0)));
        // Each list below has a single entry with ID 1, so one number serves for all seven fields.
        can.znacka = can.varianta = can.velikost = can.jazyk = can.vyroba = can.potisk = can.labelKod = 1;
        can.osobniID = "a01";
        can.sarze = "L123";
        can.datvyr = QDateTime(QDate(2018, 3, 14), QTime(0, 0));
        can.energy = 1;
        can.reklama = 0;
        can.poskozeni = 1;
        can.barvatopu = "silver";
        can.topbotopen = 1;
        can.otevreny = 1;
        can.lokace = 2;
        can.boxID = "B2";
        can.boxPozice = "17";
        // Holds each text the name uses, so decoding should find them all and propose nothing to
        // add.
        LookupLists lists;
        lists.append(RowZnacky, 1, "Monster");
        lists.append(RowVarianty, 1, "Ultra");
        lists.append(RowVelikosti, 1, "500");
        lists.append(RowJazyky, 1, "CZ");
        lists.append(RowVyroba, 1, "Ball");
        lists.append(RowPotisky, 1, "digital");
        lists.append(RowKody, 1, "NG01");
        // The program's own name for the same can, built from the record without any use of the
        // help text.
        const QString programsName = scanNameOf(can, lookupTextsFor(can, lists));

        // A scan file named so is read back; the box position stands just
        // before ".jpg", where the name is never read.
        const TZaznam start = TZaznam::fresh(QDateTime(QDate(2023, 1, 2), QTime(0, 0)));
        // Fields the decoder does not fill keep their values from start, which makes the expected
        // record below predictable.
        const DecodedScanName decoded = decodeScanName(name + QStringLiteral(".jpg"), start, lists);
        // A text listed here is one the decoder did not find in the lists, for instance because it
        // split the name at the wrong separator.
        QVERIFY2(decoded.addTexts.isEmpty(), qPrintable(decoded.addTexts.values().join(QLatin1String(", "))));
        QVERIFY(!decoded.failed);
        TZaznam read = can;
        // The expected record is the can itself except for the box position 17, which stays as
        // start has it.
        read.boxPozice = start.boxPozice;
        QCOMPARE(decoded.record, read);
        // It is the name the program gives the can's pictures.
        QCOMPARE(name, programsName);
    }

    void aboutTextHasEightLines()
    {
        TFormHelp w;
        const QStringList lines = w.StaticTextHelp6->text().split(QStringLiteral("\r\n"));
        // Checked before the lines are used by index, since lines[7] would be out of range in a
        // shorter text.
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines[0], QString::fromUtf8("Aplikace pro katalogizaci sbírky energetických nápojů."));
        QCOMPARE(lines[1], QString());
        QCOMPARE(lines[5], QString::fromUtf8("Použité technologie jsou volně k dispozici pro nekomerční účely."));
        QCOMPARE(lines[6], QString());
        QVERIFY(lines[7].contains(QStringLiteral("2026")));
        // The about text lies directly in the window, not in a scroll area. The cast gives both
        // sides of QCOMPARE the same pointer type.
        QCOMPARE(w.StaticTextHelp6->parentWidget(), static_cast<QWidget *>(&w));
    }

    // The about box and a help window opened after it, each through the
    // modal opening the windows use, each a fresh window destroyed afterwards.
    void aboutThenHelp()
    {
        QWidget owner;
        owner.show();
        bool ran = false;
        // Planted before showAbout, which does not return until the window is closed; the other
        // way round the test would hang.
        whenModalOpens(
            [](TFormHelp &w) {
                QCOMPARE(w.windowTitle(), QString::fromUtf8("O aplikaci"));
                QVERIFY(!w.TabControl1->isVisible());
                QVERIFY(w.StaticTextHelp6->isVisible());
                QCOMPARE(shown(w), QStringList{QStringLiteral("StaticTextHelp6")});
            },
            &ran);
        TFormHelp::showAbout(&owner);
        // Without this a check that was not reached would count as passed.
        QVERIFY(ran);
        // The closed window must be gone from the owner's children, not just hidden, or each
        // opening would leave one more behind.
        QVERIFY(owner.findChildren<TFormHelp *>().isEmpty());

        // Reset, because the true left by the about box would hide a second check that did not
        // run.
        ran = false;
        // Capturing owner by reference is fine here, as the check runs inside showHelp below while
        // owner still exists.
        whenModalOpens(
            [&owner](TFormHelp &w) {
                QCOMPARE(w.parentWidget(), &owner);
                QCOMPARE(w.windowTitle(), QString::fromUtf8("Nápověda"));
                QVERIFY(w.TabControl1->isVisible());
                QCOMPARE(w.TabControl1->currentIndex(), int(TFormHelp::TabVkladani));
                QCOMPARE(shown(w), QStringList{QStringLiteral("StaticTextHelp3")});
            },
            &ran);
        TFormHelp::showHelp(&owner, TFormHelp::TabVkladani);
        QVERIFY(ran);
        QVERIFY(owner.findChildren<TFormHelp *>().isEmpty());
    }

    // Pictures of the window for a look by eye (only when asked for).
    void screenshots()
    {
        // The directory must already exist: saving a picture does not create it, and the QVERIFY
        // around save would fail.
        const QString dir = qEnvironmentVariable("VZ_SCREENSHOTS");
        if (dir.isEmpty())
            QSKIP("set VZ_SCREENSHOTS to save pictures of the window");
        TFormHelp help;
        help.prepareHelp(TFormHelp::TabLoga);
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        QVERIFY(help.grab().save(dir + QStringLiteral("/help_loga.png")));
        // Tab 2 is left out because the Loga tab was saved above under its own name.
        for (int tab : {0, 1, 3, 4, 5}) {
            help.TabControl1->setCurrentIndex(tab);
            QVERIFY(help.grab().save(dir + QStringLiteral("/help_tab%1.png").arg(tab)));
        }
        TFormHelp about;
        about.prepareAbout();
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QVERIFY(about.grab().save(dir + QStringLiteral("/help_about.png")));
    }
};

// As in the other test program, the moc output has to be included after the class for its slots to
// be found and run.
QTEST_MAIN(TestHelp)
#include "test_help.moc"
