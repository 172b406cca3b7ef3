// Record collection (the controls into the working record, the mandatory
// data, the scan name) and "Načti ze souboru...", which fills the editor
// from a scan's file name.

#include "editor/formnovyzaznam.h"

#include "connection/errors.h"
#include "pictures/scanstore.h"
#include "widgets/actions.h"
#include "widgets/dialogs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

// ---------------------------------------------------------------- record collection and the scan name

ScanControls TFormNovyZaznam::scanControls() const
{
    ScanControls c;
    c.brand = DBLookupComboBox1->currentText();
    c.variant = DBLookupComboBox3->currentText();
    c.size = DBLookupComboBox2->currentText();
    c.language = DBLookupComboBox4->currentText();
    c.production = DBLookupComboBox7->currentText();
    c.print = DBLookupComboBox6->currentText();
    // isHidden() tells whether the box itself was hidden, so the test also holds while the whole
    // window is not on screen. A code box that is hidden or has no choice leaves c.code at its
    // default.
    if (!DBLookupComboBox8->isHidden() && DBLookupComboBox8->currentIndex() >= 0)
        c.code = DBLookupComboBox8->currentText();
    c.osobniID = EditosobniID->text();
    c.sarze = EditSarze->text();
    c.poznamka = Poznamka->toPlainText();
    c.barvatopu = BarvaTopuEdit->text();
    c.regal = RegalEdit->text();
    c.radek = RadekEdit->text();
    c.sloupec = SloupecEdit->text();
    c.boxID = BoxIDEdit->text();
    c.boxPozice = boxPoziceEdit->text();
    // The pickers hold a date even when none was entered, so each date travels with its flag. The
    // time is fixed at midnight, as in the record.
    c.datvyrSet = DATVYRCHANGE;
    c.datvyr = QDateTime(DateTimePickerDatvyr->date(), QTime(0, 0));
    c.datspoSet = DATSPOCHANGE;
    c.datspo = QDateTime(DateTimePickerDatspo->date(), QTime(0, 0));
    // These values are taken from the working record rather than from a control, so LZAZNAM must
    // be current before this is called.
    c.energy = LZAZNAM.energy;
    c.reklama = LZAZNAM.reklama;
    c.poskozeni = LZAZNAM.poskozeni;
    c.topbotopen = LZAZNAM.topbotopen;
    c.otevreny = LZAZNAM.otevreny;
    c.lokace = LZAZNAM.lokace;
    return c;
}

// Gathers the controls into LZAZNAM and builds FILENAME from them. A missing mandatory entry
// returns false before anything is changed; a missing code also returns false, but only after the
// record and FILENAME have been filled. PostBtnClick stops on either.
bool TFormNovyZaznam::GenerateBtnClick()
{
    // The code row is left out because it is required only while its box is shown, which is tested
    // further down.
    for (int row = FirstLookupRow; row < RowKody; ++row)
        if (m_combo[row]->currentIndex() < 0)
            return false;
    if (EditosobniID->text().isEmpty() || !NACTENYOBRAZEK)
        return false;

    LookupLists &L = lists();
    // The id is found by the text shown, not by the box's index as in keepEntered(). A text absent
    // from the list gives -1.
    auto idOf = [&](int row) {
        const int i = L.indexOfText(row, m_combo[row]->currentText());
        return i < 0 ? int16_t(-1) : L.idAt(row, i);
    };
    LZAZNAM.znacka = idOf(RowZnacky);
    LZAZNAM.velikost = idOf(RowVelikosti);
    LZAZNAM.varianta = idOf(RowVarianty);
    LZAZNAM.jazyk = idOf(RowJazyky);
    LZAZNAM.potisk = idOf(RowPotisky);
    LZAZNAM.vyroba = idOf(RowVyroba);

    bool result = true;
    if (!DBLookupComboBox8->isHidden() && DBLookupComboBox8->currentIndex() >= 0) {
        LZAZNAM.labelKod = idOf(RowKody);
    } else {
        // A hidden box means no code is asked for, so -1 is stored without complaint. A visible
        // box with no choice stores -1 too, but fails the collection.
        if (!DBLookupComboBox8->isHidden()) {
            dialogs().message(this, QStringLiteral("Nezadal jsi kód"));
            result = false;
        }
        LZAZNAM.labelKod = -1;
    }

    LZAZNAM.sarze = EditSarze->text().trimmed();
    LZAZNAM.poznamka = Poznamka->toPlainText().trimmed();
    // Without its flag a date is not copied, so the record keeps the one it had.
    if (DATVYRCHANGE)
        LZAZNAM.datvyr = QDateTime(DateTimePickerDatvyr->date(), QTime(0, 0));
    if (DATSPOCHANGE)
        LZAZNAM.datspo = QDateTime(DateTimePickerDatspo->date(), QTime(0, 0));
    LZAZNAM.osobniID = EditosobniID->text().trimmed();
    LZAZNAM.barvatopu = BarvaTopuEdit->text().trimmed();
    LZAZNAM.regal = RegalEdit->text().trimmed();
    LZAZNAM.radek = RadekEdit->text().trimmed();
    LZAZNAM.sloupec = SloupecEdit->text().trimmed();
    LZAZNAM.boxID = BoxIDEdit->text().trimmed();
    LZAZNAM.boxPozice = boxPoziceEdit->text().trimmed();

    // From here FILENAME is the name built from the entries, no longer that of the picked file,
    // whose full path stays in CELEFILENAME.
    FILENAME = encodeScanName(scanControls());
    return result;
}

bool TFormNovyZaznam::DecodeZaznam(const QString &fileName)
{
    const DecodedScanName r = decodeScanName(fileName, LZAZNAM, lists());
    LZAZNAM = r.record;
    m_decodeShortened = shortenedFieldsMessage(r);
    // The map's key is the lookup row. AddBtnClick leaves the text alone and sets Insert mode, so
    // ✔ on that row adds the decoded text to its list. This happens even when decoding failed.
    for (auto it = r.addTexts.cbegin(); it != r.addTexts.cend(); ++it) {
        m_edit[it.key()]->setText(it.value());
        AddBtnClick(it.key());
    }
    return !r.failed;
}

void TFormNovyZaznam::OpenFromFileBtnClick()
{
    if (isUpdate())
        return;   // the stored pictures stay; an update stores no other picture
    if (EDITMODE)
        LeaveEditMode();
    // With every row closed first, an edit box found open after decoding was opened by the
    // decoding; the two tests below depend on this.
    ACstornoExecute();
    const FailureWords words{Messages::noFileChosen(), Messages::connectionBroken(), {}};
    const bool loaded = runAction(this, "editor", words, [&] {
        Image1->setScaledContents(true);
        QString path = dialogs().openPicture(this);
        if (path.isEmpty())
            path = CELEFILENAME;   // cancelled: the earlier choice again
        if (path.isEmpty())
            throw AppError(QStringLiteral("no picture"));
        // Capped and checked like "Načti scan...": a truncated or corrupt
        // picture is refused here rather than at saving.
        const QImage image = ScanStore::loadPicture(path, Image1->size());
        // Assigned only once the picture has loaded, so a refused file leaves the earlier choice
        // in place.
        CELEFILENAME = path;
        Image1->setPixmap(QPixmap::fromImage(image));
        FILENAME = QFileInfo(path).fileName();
        NACTENYOBRAZEK = true;
    });
    if (!loaded)
        return;

    // A failed decoding is reported but does not stop the filling: the picture stays chosen and
    // the record is still shown.
    if (!DecodeZaznam(FILENAME))
        dialogs().message(this, QStringLiteral("Název souboru nemá odpovídající strukturu."));
    if (!m_decodeShortened.isEmpty())
        dialogs().message(this, m_decodeShortened);
    // Both states are read before Refresh(), which can close the code's add box.
    const bool brandBoxOpened = !m_edit[RowZnacky]->isHidden();
    const bool codeBoxOpened = !m_edit[RowKody]->isHidden();

    runAction(this, "editor", words, [&] {
        Image1->show();
        Refresh();   // the add boxes the decoding opened stay open for adding
        // The filling closed the code's add box unless the brand has special
        // codes; under a brand that is not (yet) in the list it stays open.
        const bool brandKnown = !brandBoxOpened && DBLookupComboBox1->currentIndex() >= 0;
        // The brand box's index alone is not enough: if decoding opened the brand's add box while
        // index 2 is selected, brandKnown is still false and the code controls are shown again.
        if (codeBoxOpened && !brandKnown) {
            for (QWidget *w : {static_cast<QWidget *>(DBLookupComboBox8), static_cast<QWidget *>(LabelKod),
                               static_cast<QWidget *>(m_add[RowKody]), static_cast<QWidget *>(m_edit[RowKody]),
                               static_cast<QWidget *>(m_ok[RowKody]), static_cast<QWidget *>(m_storno[RowKody])})
                w->show();
        }
    });
}
