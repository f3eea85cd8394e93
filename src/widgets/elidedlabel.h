#pragma once

#include <QFrame>
#include <QString>

// One line of text, shortened in the middle with an ellipsis when it does not
// fit. The full text is kept; eliding happens only when painting.
class ElidedLabel : public QFrame
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    QString text() const { return m_text; }

    // One whole line of the font (ascenders to descenders), or the taller
    // glyphs of the text (another font's script, stacked accents), inside
    // the contents margins: a layout never cuts the line. The
    // width asks only for the ellipsis: the text never widens a window.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
