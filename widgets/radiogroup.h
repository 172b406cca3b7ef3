/*
 * Lays radio buttons out in a grid, each with its list position as id in a QButtonGroup that holds
 * the selection. Clicks and setItemIndex() both toggle buttons there. The constructor's lambda
 * turns a toggle into the signal, while clearing emits it directly.
 */
#pragma once
// A titled group of radio buttons with an item index. `itemIndexChanged`
// fires whenever the selected item changes, whether the user or the program
// changed it; -1 means no item.

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString &title, const QStringList &items, int columns, QWidget *parent = nullptr)
        : QGroupBox(title, parent)
        , m_group(new QButtonGroup(this))
    {
        auto *grid = new QGridLayout(this);
        grid->setContentsMargins(8, 2, 8, 4);
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(0);
        // `columns` must not be zero; with 3, item 4 lands in row 1, column 1.
        for (int i = 0; i < items.size(); ++i) {
            auto *b = new QRadioButton(items[i], this);
            m_group->addButton(b, i);
            grid->addWidget(b, i / columns, i % columns);
        }
        connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
            // A switch between buttons toggles both; only the newly checked one is reported.
            if (on)
                emit itemIndexChanged(id);
        });
    }

    int itemIndex() const { return m_group->checkedId(); }
    void setItemIndex(int index)
    {
        if (index == itemIndex())
            return;
        if (QAbstractButton *b = m_group->button(index)) {
            b->setChecked(true);
            return;
        }
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while
        // clearing. The lambda ignores unchecking, hence the explicit signal.
        m_group->setExclusive(false);
        for (QAbstractButton *b : m_group->buttons())
            b->setChecked(false);
        m_group->setExclusive(true);
        emit itemIndexChanged(-1);
    }
    QRadioButton *item(int index) const { return qobject_cast<QRadioButton *>(m_group->button(index)); }
    int count() const { return m_group->buttons().size(); }

signals:
    void itemIndexChanged(int index);

private:
    QButtonGroup *m_group;
};
