/*
 * Holds the Czech wording of the help window and the about box, one function per text. TFormHelp
 * calls each function once while building its contents and puts the result in a plain-text,
 * word-wrapping label, so markup would appear literally. The numbers in the function names do not
 * follow the tab order; showTab decides which text belongs to which tab. The wording repeats
 * captions, limits and codes used elsewhere in the program, and nothing ties them together, so a
 * change there has to be carried over here by hand.
 */
#include "help/helptexts.h"

namespace HelpTexts {

// Shown on the TabPovinne tab. The opening sentence lists the mandatory data in the same order as
// the paragraphs below explain them, so a new item belongs in both places. The last paragraph
// sends the reader to the "Loga" tab by its caption, which is set in TFormHelp::buildContents.
QString staticTextHelp()
{
    // The compiler joins the adjacent literals into one string, so a piece without its own \r\n
    // would run straight into the next. The bytes are read as UTF-8, so the file has to stay in
    // that encoding for the accents to survive.
    return QString::fromUtf8(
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
}

// Shown on the TabZobrazeni tab, which prepareHelp also falls back to when it is given an index
// outside 0 to 5.
QString staticTextHelp1()
{
    // The bin symbol lies outside the 16-bit range and takes two QChars, while the pencil takes
    // one; code that cuts or indexes this text must not split the pair.
    return QString::fromUtf8(
        "Zobrazení\r\n"
        "\r\n"
        "Procházení sbírky. Pomocí záložky Zobrazení můžete procházet vaší sbírku. Můžete ji třídit podle značek, velikostí, jazyku a příznaku reklamní (plechovka je určena pro reklamní účely).\r\n"
        "Jednotlivé filtry zrušíte tlačítkem 'X'. Výběrem položky Vyměnitelné zobrazíte ty záznamy, které se objevují ve sbírce více než jednou, a tedy je můžete vyměnit s jinými sběrateli za jiný kus.\r\n"
        "Položka Viditelné sloupce slouží pro výběr údajů, které chcete o záznamech vidět ve výčtovém okně sbírky. Pomocí svislých čar mezi nadpisy můžete také měnit šířku jednotlivých sloupců.\r\n"
        "\r\n"
        "Kliknutím na některý ze záznamů se zobrazí miniatura scanu a umožní se použít tlačítka pro úpravu (tužka ✎) a odstranění záznamu (popelnice 🗑).\r\n"
        "Kliknutím na miniaturu scanu zobrazíte náhled scanu ve větší kvalitě. Kliknutím na něj ho opět zavřete.\r\n"
        "\r\n"
        "Statistické údaje. Pomocí položky menu Statistika můžete zjistit vybrané statistické údaje o sbírce. Položka Časová dá možnost zjistit časové statistiky, tedy kolik prvků jste do sbírky přidali ve zvoleném časovém období\r\n"
        "a průměr těchto záznamů za den a měsíc. Ve výchozím stavu je toto období nastaveno od data vložení prvního záznamu po současnost. Počáteční datum nelze zadat větší než koncové a naopak.\r\n"
        "\r\n"
        "Help. Záložka Help nabízí poradce při potížích, ve kterém se nyní nacházíte a možnost zobrazení informací o této aplikaci.");
}

// Shown on the TabVolitelne tab. As in staticTextHelp, the opening list and the paragraphs keep
// the same order.
QString staticTextHelp2()
{
    // The checkbox caption is quoted word for word so that the reader can find it. Ticking it is
    // described as leaving out the insertion date, the date on which the time statistics in
    // staticTextHelp1 are based.
    return QString::fromUtf8(
        "Nepovinné údaje jsou: osobníID, šarže, poznámka, datum výroby, datum spotřeby, reklama, poškození, barva topu, způsob otevření, datum vložení do sbírky, lokační údaje (regál, řádek, sloupec / boxID, pozice v boxu).\r\n"
        "\r\n"
        "OsobníID. Zvolte si až 5 znaků, kterými subjektivně zařadíte záznam do katalogu. Pokud má plechovka z vašeho pohledu nějaké vlastnosti, které ji řadí před nebo za plechovku se stejnými popisnými údaji, dejte to najevo tímto řetězcem.\r\n"
        "Např záznam s osobním ID 'a01a' bude v seznamu před 'b02a'.\r\n"
        "Šarže. Můžete uvést šarži výrobku.\r\n"
        "Poznámka. Můžete uvést jakoukoliv poznámku k záznamu.\r\n"
        "Datum výroby. Můžete uvést datum výroby.\r\n"
        "Datum spotřeby. Můžete uvést datum spotřeby.\r\n"
        "Reklama. Můžete uvést, že se jedná o plechovku pro reklamní účely.\r\n"
        "Poškození. Můžete uvést míru poškození plechovky.\r\n"
        "Barva topu. Můžete uvést, jakou barvu má horní část plechovky.\r\n"
        "Způsob otevření. Můžete uvést, kterou stranou byla plechovka otevřena - shora/zdola.\r\n"
        "Datum vložení do sbírky. Můžete záznam vyřadit z časových statistik, zašktnutím checkboxu 'Neuvádět v časových statistikách'. Tím se neuloží datum, kdy byl záznam do sbírky vložen.\r\n"
        "Lokační údaje. Můžete uvést, kde se plechovka fyzicky nachází. Pokud je v regálu, tak informace o regálu, řádku a sloupci. Pokud je v krabici, tak ID krabice a umístění v krabici.");
}

// Shown on the TabVkladani tab, the one the editor opens. It is the text that warns that deleting
// a list item still in use can lose the records linked to it, so keep that warning if the editing
// mode is described anew.
QString staticTextHelp3()
{
    return QString::fromUtf8(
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
}

// Shown on the TabLoga tab. The label made from this text is also the parent of the five logo
// pictures, so they scroll together with it.
QString staticTextHelp4()
{
    // The blank lines are layout: the names stand four lines apart to meet pictures placed at
    // fixed heights. The first picture is at window y 104 and the text starts at 32, so it lies 72
    // pixels down, near the sixth line, "Ball". Adding or removing a line, or making an
    // introductory line wrap, shifts the names but not the pictures. The pictures start 112 pixels
    // from the text's left edge and would cover a longer name.
    return QString::fromUtf8("Loga výrobců\r\n"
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
}

// Shown on the TabNacteni tab. The form designs a larger box for it than for the other tabs, 790
// by 380, which placeBoxes cuts to 776 by 360 in a window of 800 by 400.
QString staticTextHelp5()
{
    // The name pattern is one string broken over three lines for display, each break following an
    // underscore. It has 27 parts; size, language and production data occur twice, first between
    // hyphens and again between underscores. The order carries the meaning, so a part moved here
    // without the decoder would mislead the user. Dates use dots and so do not clash with the
    // separators: 01.05.2024 is 1 May 2024. In the full-or-empty part 0 means full and 1 empty.
    return QString::fromUtf8(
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

// The about box's text, shown by prepareAbout with the tabs hidden; showTab keeps it hidden.
QString staticTextHelp6()
{
    // Unlike the tab texts, this one has no scroll area around it: its label is itself the box,
    // designed as 720 by 350. Lines that do not fit are cut off, so keep the text short.
    return QString::fromUtf8(
        "Aplikace pro katalogizaci sbírky energetických nápojů.\r\n"
        "\r\n"
        "Aplikace vznikla pro soukromého sběratele plechovek od energetických nápojů, aby měl svou sbírku přehledně v katalogu.\r\n"
        "Program napsal jeho autor na přání majitele sbírky, který vedl jeho vývoj a zkoušel ho na skutečné sbírce.\r\n"
        "Aplikace byla vyzkoušena v operačním systému Debian Linux, vyvinuta v jazyce C++ s knihovnou Qt 6 a databází MariaDB.\r\n"
        "Použité technologie jsou volně k dispozici pro nekomerční účely.\r\n"
        "\r\n"
        "2026, vytvořeno pro soukromou sbírku plechovek energetických nápojů.");
}

}
