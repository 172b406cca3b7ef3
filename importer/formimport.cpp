/*
 * Shows the files of a scan folder as table rows, lets the user untick some, runs the import and
 * writes the outcome back into the same rows. Row i of the grid, m_folder.files[i],
 * chosenRows()[i] and m_summary.results[i] stand for the same file, so the grid must not be sorted
 * or have rows removed. fillGrid builds the rows once; after that a changed tick reaches
 * showChosen, which works out the missing lookup values and the count on the import button anew.
 * m_filling mutes that path while the code itself writes cells.
 */
#include "importer/formimport.h"
#include "widgets/actions.h"

#include "connection/errors.h"
#include "pictures/scanstore.h"
#include "widgets/dialogs.h"
#include "widgets/jobprogress.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace ScanImport;

namespace {
// The columns of the review: the file, its state, then what the name says.
enum Column { ColSoubor, ColStav, ColPodrobnosti, ColFirstField };
// The fields shown, in this order, with their column titles.
const struct {
    // Counted from 1: fillGrid reads e.fields at field - 1, so 10 ("Potisk") comes from index 9.
    // The same number is compared with e.field to find the cell to highlight.
    int field;
    const char *title;
} kShownFields[] = {
    {1, "Značka"}, {2, "Varianta"}, {3, "Velikost"},  {4, "Jazyk"},         {10, "Potisk"},
    {6, "Výroba"}, {11, "Kód"},     {5, "Osobní ID"}, {14, "Datum výroby"}, {15, "Datum spotřeby"},
    {23, "Regál"}, {24, "Řádek"},   {25, "Sloupec"},  {26, "Box"},          {27, "Pozice"},
};

// A state not named here, including one added later, comes out red.
QColor stateColour(State s)
{
    switch (s) {
    case State::Ready: return QColor(0x1b, 0x7a, 0x2e);
    case State::NeedsValues: return QColor(0x1f, 0x4e, 0xa8);
    case State::AlreadyStored: return QColor(0x66, 0x66, 0x66);
    default: return QColor(0xb0, 0x1c, 0x1c);
    }
}

// The one test behind the tick boxes, the count on the button and chosenRows. NeedsValues passes
// too, although its lookup values are still missing from the lists.
bool importable(State s)
{
    return s == State::Ready || s == State::NeedsValues;
}
}

TFormImport::TFormImport(Database &db, Folder folder, QWidget *parent)
    : QDialog(parent)
    , m_db(db)
    , m_folder(std::move(folder))
{
    setObjectName(QStringLiteral("FormImport"));
    setWindowTitle(QStringLiteral("Import složky scanů"));
    resize(1100, 620);

    auto *layout = new QVBoxLayout(this);
    LabelSlozka = new QLabel(this);
    LabelSlozka->setObjectName(QStringLiteral("LabelSlozka"));
    LabelSlozka->setWordWrap(true);
    layout->addWidget(LabelSlozka);

    GridSoubory = new QTableWidget(this);
    GridSoubory->setObjectName(QStringLiteral("GridSoubory"));
    QStringList titles = {QStringLiteral("Soubor"), QStringLiteral("Stav"), QStringLiteral("Podrobnosti")};
    // The titles follow the three fixed columns in the order of kShownFields; fillGrid places its
    // cells by the same order.
    for (const auto &f : kShownFields)
        titles << QString::fromUtf8(f.title);
    GridSoubory->setColumnCount(int(titles.size()));
    GridSoubory->setHorizontalHeaderLabels(titles);
    GridSoubory->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridSoubory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridSoubory->verticalHeader()->hide();
    GridSoubory->setWordWrap(false);
    layout->addWidget(GridSoubory, 1);

    auto *values = new QHBoxLayout;
    PridatHodnotyCheck = new QCheckBox(QStringLiteral("Přidat do seznamů chybějící hodnoty:"), this);
    PridatHodnotyCheck->setObjectName(QStringLiteral("PridatHodnotyCheck"));
    ChybejiciHodnoty = new QListWidget(this);
    ChybejiciHodnoty->setObjectName(QStringLiteral("ChybejiciHodnoty"));
    ChybejiciHodnoty->setMaximumHeight(90);
    ChybejiciHodnoty->setFlow(QListView::LeftToRight);
    ChybejiciHodnoty->setWrapping(true);
    ChybejiciHodnoty->setSpacing(2);
    values->addWidget(PridatHodnotyCheck, 0, Qt::AlignTop);
    values->addWidget(ChybejiciHodnoty, 1);
    layout->addLayout(values);

    SouhrnText = new QPlainTextEdit(this);
    SouhrnText->setObjectName(QStringLiteral("SouhrnText"));
    SouhrnText->setReadOnly(true);
    SouhrnText->setMaximumHeight(150);
    SouhrnText->hide();
    layout->addWidget(SouhrnText);

    auto *buttons = new QHBoxLayout;
    UlozitSouhrnBtn = new QPushButton(QStringLiteral("Uložit souhrn..."), this);
    UlozitSouhrnBtn->setObjectName(QStringLiteral("UlozitSouhrnBtn"));
    UlozitSouhrnBtn->hide();
    ImportBtn = new QPushButton(this);
    ImportBtn->setObjectName(QStringLiteral("ImportBtn"));
    ImportBtn->setDefault(true);
    ZavritBtn = new QPushButton(QStringLiteral("Zavřít"), this);
    ZavritBtn->setObjectName(QStringLiteral("ZavritBtn"));
    buttons->addWidget(UlozitSouhrnBtn);
    buttons->addStretch(1);
    buttons->addWidget(ImportBtn);
    buttons->addWidget(ZavritBtn);
    layout->addLayout(buttons);

    connect(ImportBtn, &QPushButton::clicked, this, [this] { ImportBtnClick(); });
    connect(UlozitSouhrnBtn, &QPushButton::clicked, this, [this] { UlozitSouhrnBtnClick(); });
    connect(ZavritBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Connected before the first fillGrid, so m_filling has to hold the handler back while the
    // rows are being made.
    connect(GridSoubory, &QTableWidget::itemChanged, this, [this] { GridSouboryChanged(); });

    fillGrid();
}

void TFormImport::fillGrid()
{
    // Each setItem can raise itemChanged. Without the flag showChosen would run in the middle of
    // the loop, and chosenRows would dereference items of rows that have none yet.
    m_filling = true;
    // Keyed by state, so the label lists the states in the order of the enum and leaves out those
    // no file is in.
    QMap<State, int> counts;
    GridSoubory->setRowCount(int(m_folder.files.size()));
    for (int row = 0; row < m_folder.files.size(); ++row) {
        const FileEntry &e = m_folder.files[row];
        ++counts[e.state];
        auto *name = new QTableWidgetItem(e.fileName);
        name->setToolTip(e.path);
        // Only importable rows get a check state, and they start ticked. The others have none, so
        // no box is drawn for them.
        if (importable(e.state)) {
            name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            name->setCheckState(Qt::Checked);
        } else {
            name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        GridSoubory->setItem(row, ColSoubor, name);
        auto *state = new QTableWidgetItem(stateText(e.state));
        state->setForeground(stateColour(e.state));
        GridSoubory->setItem(row, ColStav, state);
        QString detail = e.detail;
        // A field number above 0 says which field the detail is about; its label goes in front in
        // brackets. Both texts go into a single arg call, so a percent sign in one is not taken
        // for a placeholder.
        if (e.field > 0)
            detail = QStringLiteral("[%1] %2").arg(ScanStore::fieldLabel(e.field), e.detail);
        auto *detailItem = new QTableWidgetItem(detail);
        detailItem->setToolTip(detail);
        GridSoubory->setItem(row, ColPodrobnosti, detailItem);
        // What the name says: nothing for a file whose name was not read.
        const bool read = e.state != State::PictureUnreadable && e.state != State::NotAFile;
        // Cell c belongs to kShownFields[c] and sits in column ColFirstField + c: "Značka" (c = 0)
        // is column 3. value() leaves the cell empty when the list has nothing at that place.
        for (int c = 0; c < int(std::size(kShownFields)); ++c) {
            auto *item = new QTableWidgetItem(read ? e.fields.value(kShownFields[c].field - 1) : QString());
            if (e.field == kShownFields[c].field)
                item->setBackground(QColor(0xf8, 0xd7, 0xd7));
            GridSoubory->setItem(row, ColFirstField + c, item);
        }
    }
    GridSoubory->resizeColumnsToContents();
    // Long details and file names are cut to a fixed width so that the field columns stay in view;
    // the tooltips set above hold the whole detail and the file's path.
    GridSoubory->setColumnWidth(ColPodrobnosti, qMin(GridSoubory->columnWidth(ColPodrobnosti), 380));
    GridSoubory->setColumnWidth(ColSoubor, qMin(GridSoubory->columnWidth(ColSoubor), 260));

    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        parts << QStringLiteral("%1: %2").arg(stateText(it.key())).arg(it.value());
    LabelSlozka->setText(
        QStringLiteral("Složka %1 – %2 obrázků (%3).%4")
            .arg(QDir::toNativeSeparators(m_folder.path))
            .arg(m_folder.files.size())
            .arg(parts.join(QStringLiteral(", ")))
            .arg(m_folder.cancelled ? QStringLiteral(" Čtení složky bylo zrušeno, seznam není úplný.") : QString()));
    m_filling = false;
    // The changes made above were muted, so the count and the missing values are worked out here
    // once, which also gives the import button its first text.
    showChosen();
}

QList<bool> TFormImport::chosenRows() const
{
    // A file that cannot be imported is not left out: the summary gives its
    // reason.
    QList<bool> chosen;
    // For a ticked Ready row, an unticked Ready row and an AlreadyStored row this gives true,
    // false, true. Once an import has taken the ticks away, importable rows read as false.
    for (int row = 0; row < GridSoubory->rowCount(); ++row)
        chosen << (!importable(m_folder.files[row].state) || GridSoubory->item(row, ColSoubor)->checkState() == Qt::Checked);
    return chosen;
}

void TFormImport::GridSouboryChanged()
{
    if (!m_filling)
        showChosen();
}

// Recomputes everything that depends on the ticks. It only enables or disables PridatHodnotyCheck
// and leaves its tick as the user set it, so the tick survives a moment in which no value is
// missing.
void TFormImport::showChosen()
{
    const QList<bool> chosen = chosenRows();
    const QList<MissingValue> missing = missingValues(m_folder.files, chosen);
    ChybejiciHodnoty->clear();
    for (const MissingValue &v : missing)
        ChybejiciHodnoty->addItem(missingValueText(v));
    PridatHodnotyCheck->setEnabled(!missing.isEmpty());
    PridatHodnotyCheck->setText(missing.isEmpty()
                                    ? QStringLiteral("Vybrané soubory nepotřebují žádné nové hodnoty seznamů.")
                                    : QStringLiteral("Přidat do seznamů chybějící hodnoty (%1):").arg(missing.size()));
    ChybejiciHodnoty->setVisible(!missing.isEmpty());
    int n = 0;
    // chosenRows is true for files that cannot be imported as well, so they are filtered out here:
    // true, false, true for Ready, Ready, AlreadyStored counts 1.
    for (int row = 0; row < chosen.size(); ++row)
        n += chosen[row] && importable(m_folder.files[row].state);
    ImportBtn->setText(QStringLiteral("Importovat (%1)").arg(n));
    ImportBtn->setEnabled(n > 0);
}

void TFormImport::ImportBtnClick()
{
    // A disabled box may still be ticked from an earlier choice, hence both tests.
    const Options options{PridatHodnotyCheck->isEnabled() && PridatHodnotyCheck->isChecked(), false};
    {
        // The inner block ends the progress object before the results are written and any message
        // is shown. The ticks must be read here, since the loop below removes them.
        JobProgress progress(this, QStringLiteral("Import scanů"));
        m_summary = importFiles(m_db, m_folder, chosenRows(), options, progress.callback());
    }
    m_imported += m_summary.count(Outcome::Imported);

    // The results in the grid; nothing can be imported twice from here.
    m_filling = true;
    // Bounded by both sizes: a row without a result keeps its review text. The flag is needed here
    // because showChosen would otherwise set the button and the list of values again for every
    // cell changed.
    for (int row = 0; row < m_summary.results.size() && row < GridSoubory->rowCount(); ++row) {
        const FileResult &r = m_summary.results[row];
        QTableWidgetItem *name = GridSoubory->item(row, ColSoubor);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // Dropping the checkable flag alone would leave a dead box on show; the box disappears
        // only when the role holds no value.
        name->setData(Qt::CheckStateRole, QVariant());
        const QString outcome = r.outcome == Outcome::Imported ? QStringLiteral("importován")
                                : r.outcome == Outcome::Failed ? QStringLiteral("selhal")
                                                               : QStringLiteral("přeskočen");
        GridSoubory->item(row, ColStav)->setText(outcome);
        // Borrows the review's colours: green for imported, red for failed (BadStructure falls to
        // the default of stateColour), grey for skipped.
        GridSoubory->item(row, ColStav)
            ->setForeground(r.outcome == Outcome::Imported ? stateColour(State::Ready)
                            : r.outcome == Outcome::Failed ? stateColour(State::BadStructure)
                                                           : stateColour(State::AlreadyStored));
        // Without a reason the detail found during the review stays.
        if (!r.reason.isEmpty())
            GridSoubory->item(row, ColPodrobnosti)->setText(r.reason);
    }
    m_filling = false;
    ImportBtn->setEnabled(false);
    PridatHodnotyCheck->setEnabled(false);
    SouhrnText->setPlainText(m_summary.text(false));
    SouhrnText->show();
    UlozitSouhrnBtn->show();
    ZavritBtn->setFocus();
    // Comes last, so the rows and the summary already show what was done before the error when the
    // message opens.
    if (!m_summary.error.isEmpty())
        dialogs().message(this, Messages::connection());
}

void TFormImport::UlozitSouhrnBtnClick()
{
    const QString path =
        dialogs().chooseFile(this, QStringLiteral("Uložit souhrn importu"), QStringLiteral("Text (*.txt);;Všechny soubory (*)"),
                             true, QDir(m_folder.path).filePath(QStringLiteral("import-souhrn.txt")));
    if (path.isEmpty())
        return;
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed save leaves
    // an existing summary as it was.
    QSaveFile f(path);
    // Encoded first because write() returns bytes, and Czech letters take more than one byte each
    // in UTF-8; the number of characters would not match.
    const QByteArray text = m_summary.text(true).toUtf8();
    // The flush before the commit sees a failed last write (a full disk),
    // which the commit does not.
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.flush() || !f.commit()) {
        f.cancelWriting();
        dialogs().message(this, QStringLiteral("Souhrn se nepodařilo uložit do %1.").arg(path));
        return;
    }
    dialogs().message(this, QStringLiteral("Souhrn je uložen v %1.").arg(path));
}
