#pragma once
// The full-size scan window: one picture filling the window, scaled to it
// with its aspect ratio kept. A click anywhere closes the window.

#include "widgets/testaccess.h"

#include <QDialog>
#include <QImage>

class QLabel;

class TFormCelyObraz : public QDialog {
    Q_OBJECT
public:
    explicit TFormCelyObraz(QWidget *parent = nullptr);

    // Shows the full picture of a scan name ("scan/<name>.jpg"). The picture
    // is decoded at most at the size of the screen, so a huge scan costs no
    // more memory than the screen can show. Throws AppError when the file is
    // missing or unreadable; the window then keeps what it showed before.
    void loadScan(const QString &scanName);
    // The same for any picture file.
    void loadFile(const QString &path);
    // Shows a picture that is already decoded.
    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }

    // The largest size a picture is decoded at.
    static QSize decodeLimit();

private:
    VZ_WINDOW_TESTS

    QLabel *Image1 = nullptr;   // the picture, filling the window

private slots:
    void FormClick();
    void Image1Click();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rescale();
    QImage m_picture;
};
