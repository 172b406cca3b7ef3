#pragma once
// The main window: lists the collection, offers the views, filters,
// statistics and the actions on the selected record.

#include "browser/listingmodel.h"
#include "listing/catalogueorder.h"
#include "connection/database.h"
#include "listing/listing.h"
#include "connection/settings.h"
#include "records/types.h"
#include "widgets/testaccess.h"

#include <QMainWindow>
#include <array>
#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;
class QChartView;
class TFormCelyObraz;
struct LookupTexts;

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    // Opens the connection and runs Init.
    // Throws DatabaseError when the server refuses.
    explicit TFormMain(const ConnectionSettings &settings, QWidget *parent = nullptr);
    ~TFormMain() override;

    // What the window offers the program; the rest (its controls, state and
    // handlers) is its own.

    // Reloads LPOMZAZNAMY and LZAZNAMY and reopens the grid on the current view.
    void Refresh();
    // Shows what a save or a delete did to the records `ids` (each stored,
    // changed or gone): the grid's listing and both arrays change by those
    // rows in place, as a reload would give them, and the grid keeps its
    // current row and scroll. Where that cannot be done (the exchange view,
    // a lookup value renamed or deleted meanwhile, no listing loaded, no
    // ids) it is a Refresh.
    void showRecordChanges(const QList<qint64> &ids);

private:
    VZ_WINDOW_TESTS

    void Init();

    // Panel modes.
    void ShowStats();
    void HideStats();
    void ShowFilters();
    void HideFilters();
    void ShowSelectedUpravy();
    void HideSelectedUpravy();
    void ShowCasove();
    void HideCasove();
    // The panels a view hides before it shows its own: the statistics, the filters, the
    // record buttons, the preview, the statistics heading and the welcome text.
    void HidePanels();

    // ---- Listing -------------------------------------------------------
    // Loads one listing: runs the view once, fills `target` (LZAZNAMY or
    // LPOMZAZNAMY) with its records and the grid with its rows, and stores
    // the view's record and display statements in OLDSQL and OLDSQLSHOW.
    // Grid row k is then element k-1 of `target`. Throws DatabaseError (or
    // another exception); the target then holds the rows read so far and the
    // grid is empty. SORTED and TRADE are the caller's.
    void loadListing(const Listing::View &view, TZaznamList &target);
    // The whole collection into `target` (and the grid's texts), in
    // catalogue order: from the plain tables, ordered here, or through the
    // statement where the server cannot rank texts. Throws DatabaseError.
    void readWhole(Listing::RowReader &reader, TZaznamList &target, QVector<TListingModel::TextIndexes> *texts);
    // The same for a view on the plain records (View::onPlainRecords()):
    // its rows read from `zaznamy` by its condition and ordered here.
    void readOrdered(Listing::RowReader &reader, const Listing::View &view, TZaznamList &target,
                     QVector<TListingModel::TextIndexes> *texts);
    // The view the grid belongs to (what OLDSQL / OLDSQLSHOW describe).
    const Listing::View &currentView() const { return m_view; }
    TListingModel *gridModel() const { return m_model; }
    // The grid's current record number (from 1), 0 when the grid has no current row.
    int recordNumber() const;
    void setRecordNumber(int number);
    // The record of the grid's current row, from the array SORTED names; none when no row is current.
    std::optional<TZaznam> selectedRecord() const;
    // True while the user's selection stands: the record the preview belongs
    // to (and the record actions act on) is the grid's current row.
    bool selectionIsCurrent() const;
    // The 25 texts the grid shows for record number `number` (from 1).
    QStringList gridRowTexts(int number) const;
    // The current filter condition pairs as the listing composes them.
    Listing::FilterConditions filterConditions() const;

    // Draws the time view's chart of LPOMZAZNAMY over `from`..`to`;
    // `undated` records without a date of entry are left out and said so.
    void showTimeChart(const QDate &from, const QDate &to, qint64 undated);
    // N, the averages and the chart of the time view: counted from the
    // earliest date of entry listed up to today, or over the pickers' range.
    enum class TimeFigures { UpToToday, Range };
    void showTimeFigures(TimeFigures figures);
    // One of the time view's pickers changed: lists the range between them.
    enum class RangeEnd { Start, End };
    void showRange(RangeEnd changed);
    // Opens a hidden view by a lookup list: "Značky" (true) or "Velikosti".
    void openLookupView(bool brands);

    // ---- Selected record ------------------------------------------------
    // The seven lookup texts the grid holds for record number `number` (from 1).
    LookupTexts gridLookupTexts(int number) const;
    // The scan name of record number `number` (from 1), derived from the
    // record and the grid's lookup texts; empty when there is no such row.
    QString scanNameOfRow(int number) const;
    // The statement that counts the pieces of one can kind (exchange view);
    // binds: the seven ids and codes as integers, then the personal id.
    static QString pieceCountStatement();

    // Runs `work` as one of the window's actions (runAction,
    // widgets/actions.h): a failure is told, a DatabaseError as
    // Messages::connection() words it, any other as `otherMessage`, and its
    // reason logged. Returns false after a failure.
    bool protectedBlock(const QString &otherMessage, const std::function<void()> &work);

    // ---- State ---------------------------------------------------------
    TZaznamList LZAZNAMY;      // the whole collection in catalogue order
    TZaznamList LPOMZAZNAMY;   // the records of the current view
    bool SORTED = false;       // grid rows map to LPOMZAZNAMY (true) or LZAZNAMY (false)
    bool TRADE = false;        // the exchange view is shown
    QString OLDSQL;            // record statement of the current view
    QString OLDSQLSHOW;        // display statement of the current view
    // The filter panel's four conditions, each a pair of texts that joined
    // make one part of the WHERE clause: ...TEXT the column and "=", ...HODNOTA
    // the chosen value; "1" together while the condition is neutral.
    QString ZNACKATEXT, ZNACKAHODNOTA;       // the brand list ("zaznamy.znacka=" and the brand's id)
    QString VELIKOSTTEXT, VELIKOSTHODNOTA;   // the size list ("zaznamy.velikost=" and the size's id)
    QString JAZYKTEXT, JAZYKHODNOTA;         // the language list ("zaznamy.jazyk=" and the language's id)
    QString REKLAMATEXT, REKLAMAHODNOTA;     // "Reklamní" ticked: "reklama=" and "1"
    // The lookup table the statistics list DBLookupComboBox1 shows in the
    // hidden views "Značky" ("znacky") and "Velikosti" ("velikosti").
    QString SORTBY;
    QStringList HLEDANASLOVA;   // the quick search's words in force (none: no search)
    // The entries (id and text) of the brand, size and language lists, in
    // the lists' order: the filter panel's lists, and for LZNACKY and
    // LVELIKOSTI also the statistics list of the hidden views.
    TIDStringList LZNACKY, LVELIKOSTI, LJAZYKY;
    TFormCelyObraz *FORMCELYOBRAZ = nullptr;   // the full-size scan window while it is open
    QString FILENAME;                          // scan name of the selected record

    // The catalogue's connection (Database::main()), in autocommit mode:
    // every change is durable as soon as it has run, and closing undoes
    // nothing (so no transaction object is kept beside it).
    Database &MySQL57Connection1;

    // ---- Controls (objectName = member name) ---------------------------
    // The listing grid, filling the window's left part.
    QTableView *DBGridMain = nullptr;

    // Beside the grid, top: the selected record's buttons; bottom right: its preview.
    QPushButton *EditBtnMain = nullptr;     // "✎" (Upravit): opens the editor on the selected record
    QPushButton *DeleteBtnMain = nullptr;   // "🗑" (Smazat): deletes the selected record
    QLabel *Image1 = nullptr;               // the preview of the selected can (its thumbnail); a click shows the full scan

    // Over the grid's place while no listing is shown.
    QLabel *StaticTextWelcome = nullptr;      // the welcome text shown at start
    QLabel *StaticTextStatistika = nullptr;   // the heading of "Komplet": "Statistické údaje o sbírce:"

    // The filter panel ("Třídit sbírku"), right of the grid: three lists, each
    // with its caption and its "✖" that cancels it, and the advertising box.
    QLabel *LabelFilter1 = nullptr;           // "Značky", the caption of the brand list
    QLabel *LabelFilter2 = nullptr;           // "Velikosti", the caption of the size list
    QLabel *LabelFilter3 = nullptr;           // "Jazyky", the caption of the language list
    QComboBox *DBLookupComboBox2 = nullptr;   // the brand filter list
    QComboBox *DBLookupComboBox3 = nullptr;   // the size filter list
    QComboBox *DBLookupComboBox4 = nullptr;   // the language filter list
    QPushButton *StornoBtn1 = nullptr;        // "✖" beside the brand list: cancels the brand filter
    QPushButton *StornoBtn2 = nullptr;        // "✖" beside the size list: cancels the size filter
    QPushButton *StornoBtn3 = nullptr;        // "✖" beside the language list: cancels the language filter
    QCheckBox *CheckBox1 = nullptr;           // "Reklamní": lists only the advertising cans
    // The quick search of the filter panel: "Hledat", the box and its "✖".
    QLabel *LabelHledat = nullptr;
    QLineEdit *EditHledat = nullptr;
    QPushButton *StornoBtnHledat = nullptr;
    // Restarted by every keystroke in EditHledat; when it runs out the
    // search runs (EditHledatChange), so fast typing runs one statement.
    QTimer *TimerHledat = nullptr;

    // The statistics ("Komplet", below the heading): a caption and a value for each figure.
    QLabel *LabelPocet11 = nullptr, *StaticTextPocet11 = nullptr;   // "Pocet kusů ve sbírce": all records
    QLabel *LabelPocet2 = nullptr, *StaticTextPocet2 = nullptr;     // "Počet značek ve sbírce": brands held
    QLabel *LabelPocet3 = nullptr, *StaticTextPocet3 = nullptr;     // "Plechovek 500ml"
    QLabel *LabelPocet4 = nullptr, *StaticTextPocet4 = nullptr;     // "Plechovek 250ml"
    QLabel *LabelPocet5 = nullptr, *StaticTextPocet5 = nullptr;     // "Počet jazyků ve sbírce": languages held
    QLabel *LabelPocet6 = nullptr, *StaticTextPocet6 = nullptr;     // "Počet reklamních": advertising cans
    QLabel *LabelPocet7 = nullptr, *StaticTextPocet7 = nullptr;     // "Počet energetických": energy drinks
    QLabel *LabelPocet8 = nullptr, *StaticTextPocet8 = nullptr;     // "Pocet jedinečných kusů": kinds held once
    // The count of the right column, "Pocet kusů ve sbírce": the records
    // listed (filters, time view, the hidden views), in the exchange view the
    // pieces of the selected can's kind.
    QLabel *LabelPocet1 = nullptr, *StaticTextPocet1 = nullptr;
    // The list of the hidden statistics views "Značky" and "Velikosti": the
    // brand or size whose cans the grid lists (SORTBY says which).
    QComboBox *DBLookupComboBox1 = nullptr;

    // The time view ("Časová"), right of the grid: the range of the date of
    // entry, the averages over it, and the chart below the grid.
    QLabel *DatumOdLabel = nullptr;                                 // "Datum od"
    QLabel *DatumDoLabel = nullptr;                                 // "Datum do"
    QDateEdit *DateTimePickerDatvznOd = nullptr;                    // the first day of the range
    QDateEdit *DateTimePickerDatvznDo = nullptr;                    // the last day of the range
    QLabel *LabelPocet9 = nullptr, *StaticTextPocet9 = nullptr;     // "Pocet kusů za den": cans added per day, on average
    QLabel *LabelPocet10 = nullptr, *StaticTextPocet10 = nullptr;   // "Pocet kusů za měsíc": cans added per month, on average
    // The time view's chart of the cans added per day or month of the range,
    // below the grid; shown with the pickers. None until the time view first
    // shows: timeChart() makes it.
    QChartView *GrafCasovy = nullptr;
    QChartView *timeChart();
    // Makes one of the four lists DBLookupComboBox1..4 take typing with
    // completion, once, before it is first filled (the start leaves them
    // plain: they are hidden until a view shows them, and a line edit with
    // its completer for each cost the start a millisecond).
    static void enableTyping(QComboBox *list);
    // LabelPocet<k> / StaticTextPocet<k> by number (1..11).
    QLabel *labelPocet(int k) const;
    QLabel *staticTextPocet(int k) const;
    // Sets a date picker without running its change handler.
    static void setPickerDate(QDateEdit *picker, const QDate &date);

    // ---- Main menu -----------------------------------------------------
    // "Soubor"
    QMenu *MenuItem1 = nullptr;
    QAction *MenuItem1_1 = nullptr;          // "Vložit nový...": opens the editor on a new record
    QAction *MenuItem1_2 = nullptr;          // "Upravit": as EditBtnMain
    QAction *MenuItem1_3 = nullptr;          // "Smazat": as DeleteBtnMain
    QAction *MenuItemKontrola = nullptr;     // "Kontrola katalogu..."
    QAction *MenuItemImportovat = nullptr;   // "Importovat složku scanů..." (formmain_import.cpp)
    // Backup, restore and export of the listing (formmain_backup.cpp):
    // "Zálohovat katalog...", "Obnovit ze zálohy...", "Exportovat seznam...".
    QAction *MenuItemZalohovat = nullptr, *MenuItemObnovit = nullptr, *MenuItemExportovat = nullptr;
    // The exchange sheet (formmain_sheet.cpp): "Exportovat vyměnitelné..." and "Tisknout vyměnitelné...".
    QAction *MenuItemVymenitelne = nullptr, *MenuItemTisknoutVymenitelne = nullptr;
    QAction *MenuItem1_4 = nullptr;   // "Konec": closes the program
    // "Zobrazit"
    QMenu *MenuItem2 = nullptr;
    QAction *MenuItem2_1 = nullptr;   // "Celá sbírka": the whole collection
    QAction *MenuItem2_2 = nullptr;   // "Třídit sbírku": the filter panel
    QAction *MenuItem2_3 = nullptr;   // "Vyměnitelné": the exchange view (kinds held more than once)
    QMenu *MenuItem2_4 = nullptr;     // "Viditelné sloupce": the submenu of the grid's columns
    // Its 25 checkable items MenuItem2_4_1 .. MenuItem2_4_25, one per grid column in order.
    std::array<QAction *, Listing::ColumnCount> MenuItem2_4_items{};
    // "Statistika"
    QMenu *MenuItem3 = nullptr;
    QAction *MenuItem3_3 = nullptr;     // "Komplet": the statistics figures
    QAction *MenuItem3_4 = nullptr;     // "Časová": the time view
    QAction *MenuItem3_1 = nullptr;     // "Značky" (hidden): the cans of one brand
    QAction *MenuItem3_2 = nullptr;     // "Velikosti" (hidden): the cans of one size
    QAction *MenuItemGrafy = nullptr;   // "Grafy": the charts window
    // "Pomoc"
    QMenu *MenuItem4 = nullptr;
    QAction *MenuItem4_1 = nullptr;   // "Nápověda": the help window
    QAction *MenuItem4_2 = nullptr;   // "O aplikaci": the about box

private slots:
    // Views ("Zobrazit").
    void MenuItem2_1Click();   // "Celá sbírka"
    void MenuItem2_2Click();   // "Třídit sbírku"
    void MenuItem2_3Click();   // "Vyměnitelné"
    // Filters.
    void DBLookupComboBox2Change();   // any of the three filter lists changed
    void CheckBox1Change();           // "Reklamní" ticked or unticked
    void StornoBtn1Click();           // cancels the brand filter
    void StornoBtn2Click();           // cancels the size filter
    void StornoBtn3Click();           // cancels the language filter
    // The quick search: takes the words of EditHledat and, when they differ
    // from the words in force, lists the records that hold them all.
    void EditHledatChange();
    void StornoBtnHledatClick();   // empties the quick search and ends it
    // Visible columns: item k (1..25) of "Viditelné sloupce".
    void MenuItem2_4Click(int k);

    // Record actions (see formmain_records.cpp).
    void DBGridMainCellClick();
    bool DBGridMainKeyDown(QKeyEvent *event);   // true when the key was handled
    void Image1Click();                         // the preview clicked: the full-size scan
    void EditBtnMainClick();                    // "Upravit"
    void MenuItem1_1Click();                    // "Vložit nový..."
    void DeleteBtnMainClick();                  // "Smazat"
    void MenuItem1_4Click();                    // "Konec"
    // "Kontrola katalogu..." (see formmain_check.cpp).
    void MenuItemKontrolaClick();
    // Statistics views (see formmain_stats.cpp).
    void MenuItem3_1Click();   // "Značky" (hidden)
    void MenuItem3_2Click();   // "Velikosti" (hidden)
    void MenuItem3_3Click();   // "Komplet"
    void MenuItem3_4Click();   // "Časová"
    void DateTimePickerDatvznOdChange();
    void DateTimePickerDatvznDoChange();
    void DBLookupComboBox1Change();   // another brand or size chosen in a hidden view
    // "Grafy": the window of the collection's charts.
    void MenuItemGrafyClick();
    // Backup, restore, export (see formmain_backup.cpp).
    void ZalohovatClick();
    void ObnovitClick();
    void ExportovatClick();
    // Import of a folder of named scans (see formmain_import.cpp).
    void ImportovatClick();
    // The exchange sheet as PDF or HTML, and printed (see formmain_sheet.cpp).
    void ExportovatVymenitelneClick();
    void TisknoutVymenitelneClick();
    // Help (another window).
    void MenuItem4_1Click();   // "Nápověda"
    void MenuItem4_2Click();   // "O aplikaci"

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormClose();
    void buildControls();
    void buildMenu();
    // Says in the status line what the collector should know about the
    // connection: that it goes to another machine unencrypted (ssl=off),
    // and that the account may only look ("jen pro čtení").
    void announceConnection();
    // A viewer's account: every action that would write stays disabled,
    // with the reason as its tooltip (called wherever they are enabled).
    void holdReadOnly();
    static QString readOnlyReason();
    void placeControls();
    void connectStatisticsControls();

    // Everyday keys and the grid's context menu (formmain_keys.cpp).
    QAction *RefreshAction = nullptr;   // F5: the listing shown, read again
    QAction *SearchAction = nullptr;    // Ctrl+F: the cursor into "Hledat"
    void buildShortcuts();
    void refreshShown();
    void focusSearch();
    // The grid's context menu for its current row: "Upravit", "Smazat",
    // "Plná velikost scanu" (each as the window offers it now) and
    // "Kopírovat" (the shown columns' texts, tab-separated).
    QMenu *gridContextMenu();
    void showGridMenu(const QPoint &globalPos);
    void copyRow();

    void prepareFilterPanel();
    void runFilterListing(const Listing::View &view);
    void setView(const Listing::View &view);
    void showCount();
    // The counts the view shows beside its listing, worked out again from
    // it: N, and in the time view its averages and chart.
    void showListingCounts();
    void showPieceCount(const TZaznam &record);
    void selectRecordNumber(int number);   // moves the grid there and previews it
    // Ends the selection (HideSelectedUpravy) when the current row no longer
    // holds the selected record: after a reload, or a move by other means.
    void endSelectionUnlessCurrent();
    // Empties the search box and drops the words in force, running nothing.
    void clearSearch();
    void fillFilterList(const QString &table, TIDStringList &list, QComboBox *combo);
    // Asks for the collector's name the exchange sheet is headed with
    // (offering the stored one) and stores the answer; false when cancelled.
    bool askCollectorName(const QString &title, QString &name);

    struct Anchored {
        QWidget *widget;
        QRect design;
        bool right;     // anchored to the right edge
        bool bottom;    // anchored to the bottom edge
        bool stretch;   // anchored to all four edges
    };
    QWidget *m_central = nullptr;
    QVector<Anchored> m_anchored;
    TListingModel *m_model = nullptr;
    Listing::View m_view;
    // What the grid holds, complete: the view and the array it was read into.
    std::optional<Listing::View> m_gridView;
    const TZaznamList *m_gridTarget = nullptr;
    // The catalogue order of the last whole-collection read (lookup ranks and
    // the texts' sort keys); used to place a changed row.
    Listing::CatalogueOrder m_order;
    // LZAZNAMY holds the whole collection as last read (or changed in place).
    bool m_wholeLoaded = false;
    // Changes the listings by one record in place; false when it cannot.
    bool placeRecordChanges(const QList<qint64> &ids);
    int m_composeOnly = 0;   // filter runs compose their view without running it
    // The id of the record the user selected (the preview and the record
    // actions belong to it), -1 when nothing is selected.
    qint64 m_selectedId = -1;
    std::array<bool, Listing::ColumnCount> m_columnMarks{};
    bool m_closed = false;
    bool m_readOnly = false;   // the account may only read the catalogue
    // The collector's name once asked, for a catalogue without a settings file.
    std::optional<QString> m_collector;
};
