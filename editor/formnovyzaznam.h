#pragma once
// The record editor: creates or changes one record, and maintains the seven
// lookup lists beside their drop-downs.
//
// Other windows open it two ways: openNew (a new can, mode "insert") and
// openForEdit (a stored can, mode "update"), and learn afterwards what it
// saved (savedRecordIds, savedScanName, wasChangedElsewhere, and the signal
// recordSaved as it happens). Every editor works on the main connection
// (Database::main()).

#include "records/lookuplists.h"
#include "lookups/lookuppictures.h"
#include "pictures/scancodec.h"
#include "records/types.h"
#include "widgets/testaccess.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class RadioGroup;

class TFormNovyZaznam : public QDialog {
    Q_OBJECT
public:
    // Builds the window and runs Init (needs the open main connection).
    explicit TFormNovyZaznam(QWidget *parent = nullptr);
    ~TFormNovyZaznam() override;
    // The editor the program makes at start, which nothing opens: it builds
    // its controls and runs Init (loading the lookup lists) only once it is
    // shown or ensureBuilt is called. Until then its controls are null.
    static TFormNovyZaznam *createUnbuilt(QWidget *parent);
    // Builds the window of an editor made by createUnbuilt and runs Init (once).
    void ensureBuilt();
    bool isBuilt() const { return m_built; }
    void setVisible(bool visible) override;

    // Opens the editor on a new can, modally, as "Vložit nový..." does;
    // returns the ids of the records its "Uložit" wrote, in order.
    QList<qint64> openNew();

    // Opens the stored `record` for editing, modally, the one way every
    // window does it: prepareUpdate, the record's thumbnail beside the
    // controls, takeStoredScan, exec. What keeps it from opening is told in
    // a message: the server (the lists or the row cannot be read), a text
    // longer than its box, and a thumbnail that cannot be read unless
    // `withoutThumbnail` is Open (the check window opens a can whose picture
    // is damaged, so that it can be mended; the editor then shows none).
    enum class WithoutThumbnail { Refuse, Open };
    enum class Opened {
        Refused,       // nothing prepared: the record could not be read or held
        NoThumbnail,   // prepared, not shown: its thumbnail could not be read
        Shown,         // shown and closed again
    };
    Opened openForEdit(const TZaznam &record, WithoutThumbnail withoutThumbnail);

    // What the last open of this editor left: the ids of the records its
    // "Uložit" wrote, in order; the scan name of the last save (empty when
    // nothing was saved); whether a save was refused because another
    // collector changed or deleted the can meanwhile.
    QList<qint64> savedRecordIds() const { return savedIds; }
    QString savedScanName() const { return ULOZENEFILENAME; }
    bool wasChangedElsewhere() const { return changedElsewhere; }

signals:
    // A record was stored by "Uložit" (a new can, or a change to one).
    void recordSaved(qint64 id);

private:
    VZ_WINDOW_TESTS

    // ---- State handed between the editor, its opener and the saving code ----
    TZaznam LZAZNAM;   // the working record
    // The editor's mode: "insert" (a new record) or "update" (a stored one).
    enum class RecordMode { Insert, Update };
    RecordMode STATUSRADKU = RecordMode::Insert;
    QString FILENAME;                // current scan name (or the loaded file's name)
    QString CELEFILENAME;            // full path of the scan file loaded (insert mode)
    QString OLDFILENAME;             // scan name the record's pictures lie under (update mode)
    QString ULOZENEFILENAME;         // scan name at the last save
    QList<qint64> savedIds;          // ids of the records "Uložit" wrote, in order
    bool changedElsewhere = false;   // a save was refused: another collector changed or deleted the can
    bool EDITMODE = false;           // lookup edit mode
    bool NACTENYOBRAZEK = false;     // a scan picture is loaded
    // Lookup maintenance of each row 1..7 (index 0 unused): "insert" after
    // ➕, "update" after ✎, "delete" during a deletion, "none" while the row
    // is closed. Each row's ✔ acts on its own state; Refresh leaves open
    // rows as they are, so several open rows each keep what they were
    // opened for.
    enum class LookupMode { None, Insert, Update, Delete };
    LookupMode STATUS[LastLookupRow + 1] = {};

    // Shared by every editor window.
    static bool DATVYRCHANGE;   // the production date is set
    static bool DATSPOCHANGE;   // the best-before date is set
    static LookupLists &lists() { return LookupLists::shared(); }

    // Resets the window and the working record, then runs Refresh.
    void Init();
    // Reloads the seven lookup lists, shows LZAZNAM in every control and
    // composes FILENAME. A database failure is passed to the caller.
    void Refresh();

    // Prepares the editor for changing a stored record, as the main window's
    // edit action opens it: Init, update mode and caption, the record in
    // every control (Refresh); no other scan can be loaded. Throws AppError
    // (nothing shown) for a record with a text longer than its box takes.
    void prepareUpdate(const TZaznam &record);
    // The record's stored pictures count as the loaded scan: its scan name
    // is the name they are stored under and the name last saved.
    void takeStoredScan();

    // Record collection: copies the controls into LZAZNAM, checks the
    // mandatory data and builds FILENAME; false when the record may not be saved.
    bool GenerateBtnClick();
    // "Uložit": saves the record (insert or update) with its picture files.
    // True when the record and its pictures were stored.
    bool PostBtnClick();
    // "Načti scan...": loads a scan picture (insert mode only: an update
    // keeps the stored pictures, so no other scan can be loaded).
    void OpenFileBtnClick();
    // "Načti ze souboru...": loads a scan and fills the editor from its file
    // name (insert mode only, as "Načti scan...").
    void OpenFromFileBtnClick();
    // Fills LZAZNAM from a scan file name and opens the add boxes of values the
    // lists lack. False when a field could not be read (decoding stopped there).
    // Texts longer than their boxes take are cut (shortenedFieldsMessage).
    bool DecodeZaznam(const QString &fileName);

    // Edit mode ("Editační režim").
    void MenuItem1_2Click();
    void LeaveEditMode();
    // "Nápověda": the help window on its tab about entering data.
    void MenuItem2Click();
    // Full-size view of the scan.
    void Image1Click();

    // Lookup maintenance, one implementation for rows 1..7.
    void AddBtnClick(int row);      // "➕": opens the row's entry box for a new value
    void EditBtnClick(int row);     // "✎": opens it on the selected value, to rename it
    void OkBtnClick(int row);       // "✔" (or Enter in the entry box): adds or renames
    void DeleteBtnClick(int row);   // "🗑": deletes the selected value
    void ACstornoExecute();         // "✖": closes every open row
    // Change handling of a row's drop-down (row 1 also shows or hides the code row).
    void DBLookupComboBoxChange(int row);

    // Date controls.
    void AddBtn8Click();     // "+": shows the production date's picker
    void AddBtn9Click();     // "+": shows the best-before date's picker
    void DatVyrDblClick();   // clears the production date
    void DatSpoDblClick();   // clears the best-before date

    // The scan-name fields as the controls show them (record collection).
    ScanControls scanControls() const;

    // ---- Controls (objectName = member name) ----
    // The menu bar: "Soubor" > "Načti ze souboru...", "Editační režim"; "Nápověda".
    QMenuBar *MainMenu = nullptr;
    QAction *MenuItem1_1 = nullptr;   // "Načti ze souboru..."
    QAction *MenuItem1_2 = nullptr;   // "Editační režim"
    QAction *MenuItem2 = nullptr;     // "Nápověda"
    // "✖": closes every open lookup row; each row's ✖ button triggers it.
    QAction *ACstorno = nullptr;

    // "Povinné údaje", the left column: the lookup rows' drop-downs, top to
    // bottom (there is no DBLookupComboBox5; row k's other controls are
    // reached through combo(k), entryBox(k) and so on, below).
    QComboBox *DBLookupComboBox1 = nullptr;   // row 1: "Značka", the brand
    QComboBox *DBLookupComboBox2 = nullptr;   // row 2: "Velikost", the size
    QComboBox *DBLookupComboBox3 = nullptr;   // row 3: "Varianta", the variant
    QComboBox *DBLookupComboBox4 = nullptr;   // row 4: "Jazyk", the language
    QComboBox *DBLookupComboBox6 = nullptr;   // row 5: "Potisk", the print
    QComboBox *DBLookupComboBox7 = nullptr;   // row 6: "Výroba", the maker
    QComboBox *DBLookupComboBox8 = nullptr;   // row 7: "Kód", the code (Monster and Red Bull only)
    QLabel *LabelKod = nullptr;               // "Kód", the caption of row 7
    QLineEdit *EditosobniID = nullptr;        // "Osobní ID", the collector's own id of the can
    RadioGroup *EnergyRadio = nullptr;        // "Energy drink": jiné / energy
    RadioGroup *OpenRadio = nullptr;          // "Stav": plná / prázdná
    // "Scan plechovky": the picture of the loaded scan (a click shows it at
    // full size) and the two buttons that load one.
    QLabel *Image1 = nullptr;
    QPushButton *OpenFileBtn = nullptr;       // "Načti scan..."
    QPushButton *OpenFromFileBtn = nullptr;   // "Načti ze souboru...": a scan, and the data from its name

    // "Volitelné údaje", the right column, top to bottom.
    QLineEdit *EditSarze = nullptr;       // "Šarže", the batch
    QPlainTextEdit *Poznamka = nullptr;   // "Poznámka", the note (at most 100 characters)
    QLineEdit *BarvaTopuEdit = nullptr;   // "Barva topu", the colour of the top
    // The two dates: a caption (a double click clears the date), a "+" that
    // shows the picker, and the picker drawn over it.
    QLabel *DatVyr = nullptr;         // "Datum výroby", the production date
    QLabel *DatSpo = nullptr;         // "Datum spotřeby", the best-before date
    QPushButton *AddBtn8 = nullptr;   // "+" of the production date
    QPushButton *AddBtn9 = nullptr;   // "+" of the best-before date
    QDateEdit *DateTimePickerDatvyr = nullptr, *DateTimePickerDatspo = nullptr;
    RadioGroup *ReklamaRadio = nullptr;     // "Reklama": normal / reklamní
    RadioGroup *PoskozeniRadio = nullptr;   // "Poškození", the damage: žádné / mírné / znatelné / fatální
    RadioGroup *TopBotRadio = nullptr;      // "Místo otevření", where it was opened: neuvedeno / nahoře / dole
    RadioGroup *LokaceRadio = nullptr;      // "Lokace", where it is kept: neuvedeno / regál / box
    // Where the can is kept: on a shelf ("Regál", "Řádek", "Sloupec") or in
    // a box ("Box ID", "Pozice v boxu", at the places of the first two);
    // LokaceRadio decides which boxes show.
    QLineEdit *RegalEdit = nullptr, *RadekEdit = nullptr, *SloupecEdit = nullptr, *BoxIDEdit = nullptr, *boxPoziceEdit = nullptr;
    QLabel *RegalLabel = nullptr, *RadekLabel = nullptr, *SloupecLabel = nullptr, *BoxIDLabel = nullptr,
           *boxPoziceLabel = nullptr;
    QCheckBox *DatvznCheckbox = nullptr;   // "Neuvádět v časových statistikách": ticked, the record has no date of entry
    QPushButton *PostBtn = nullptr;        // "Uložit", bottom right

    // Controls of lookup row 1..7 (index 0 unused).
    QComboBox *combo(int row) const { return m_combo[row]; }
    QLineEdit *entryBox(int row) const { return m_edit[row]; }
    QPushButton *addButton(int row) const { return m_add[row]; }
    QPushButton *okButton(int row) const { return m_ok[row]; }
    QPushButton *stornoButton(int row) const { return m_storno[row]; }
    QPushButton *editButton(int row) const { return m_editBtn[row]; }
    QPushButton *deleteButton(int row) const { return m_delete[row]; }

protected:
    // Closing (close button, close()) runs the save prompt first.
    void reject() override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Unbuilt {};
    TFormNovyZaznam(QWidget *parent, Unbuilt);
    void buildWindow();
    void buildLookupRow(QWidget *page, int row, int y);
    // The save prompt; false when the window must stay open (Yes and the
    // save failed).
    bool FormClose();
    bool isUpdate() const { return STATUSRADKU == RecordMode::Update; }
    // The record as a save leaves it in its row.
    TZaznam storedForm(TZaznam z) const;
    // After an update refused because the row changed meanwhile: tells the
    // user and, if asked to, loads the can again as it is stored now.
    void offerReload();

    void EnergyRadioClick(int index);
    void ReklamaRadioClick(int index);
    void PoskozeniRadioClick(int index);
    void TopBotRadioClick(int index);
    void OpenRadioClick(int index);
    void LokaceRadioClick(int index);
    void DatvznCheckboxChange(bool checked);
    void DateTimePickerDatvyrChange(const QDate &date);
    void DateTimePickerDatspoChange(const QDate &date);

    void EnterEditMode();
    void showDate(QDateEdit *picker, QLabel *label, const QDateTime &value, bool &flag);
    void setPickerDate(QDateEdit *picker, const QDate &date);
    void selectById(int row, int16_t id);
    void selectCode();

    QComboBox *m_combo[LastLookupRow + 1] = {};
    QLabel *m_label[LastLookupRow + 1] = {};
    QLineEdit *m_edit[LastLookupRow + 1] = {};
    QPushButton *m_add[LastLookupRow + 1] = {};
    QPushButton *m_ok[LastLookupRow + 1] = {};
    QPushButton *m_storno[LastLookupRow + 1] = {};
    QPushButton *m_editBtn[LastLookupRow + 1] = {};
    QPushButton *m_delete[LastLookupRow + 1] = {};
    bool m_built = false;
    bool m_closing = false;
    TZaznam m_loaded;   // update mode: the record as loaded (or last saved)
    // A new can whose save lost its answer while the server could not be
    // asked: the id it got, its scan name and the record as sent. The next
    // "Uložit" of that name looks it up before it stores anything.
    qint64 m_unsureId = 0;
    QString m_unsureName;
    TZaznam m_unsureRecord;
    QString m_decodeShortened;                    // the last decoding's message about shortened texts
    int16_t m_renameId[LastLookupRow + 1] = {};   // the entry ✎ of the row was pressed for
    // What the collector has chosen in the lists and typed into the boxes so
    // far, into the working record, so that the reload after ✔ (which shows
    // the record in every control) shows it again instead of the record's
    // older values. A list without a selection keeps the record's id; the
    // texts stay as typed (record collection trims them when the can is saved).
    void keepEntered();
    void closeLookupRow(int row);
    void followMovedPictures(const QList<LookupRenamePlan::Move> &moves);
};
