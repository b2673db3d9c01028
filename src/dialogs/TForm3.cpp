/*
 * Builds the modal About window: the drawn program icon beside a label with the name and version.
 * programIcon paints in a 64-unit design square scaled to the requested size, so every size gives
 * the same picture.
 */
#include "TForm3.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("关于..."));
    // CustomizeWindowHint with only the title and close hints leaves out the minimize and maximize
    // buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setModal(true);
    resize(470, 200);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(programIcon(64));
    Image1->setFixedSize(64, 64);
    Image1->setAccessibleName(QStringLiteral("Zorvane 图标"));
    row->addWidget(Image1, 0, Qt::AlignTop);

    // Read-only, borderless, on the window's own background.
    Memo1 = new QLabel(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Plain text, so the label never reads its text as markup. Mouse selection lets the text be
    // copied.
    Memo1->setTextFormat(Qt::PlainText);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Memo1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Memo1->setText(QStringLiteral("Zorvane\n版本：3.0"));
    Memo1->setAccessibleName(QStringLiteral("关于Zorvane"));
    // The accessible description repeats the shown text, so a screen reader reads it.
    Memo1->setAccessibleDescription(Memo1->text());
    QFont font = Memo1->font();
    font.setPixelSize(14);
    Memo1->setFont(font);
    row->addWidget(Memo1, 1);
}

QPixmap TForm3::programIcon(int size) {
    QPixmap pm(size, size);
    // Filled transparent first, because a new QPixmap's pixels are undefined and only the drawn
    // shapes should show.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are in the 64-unit design space. For example, size 32 scales by 0.5,
    // so the cover at (6,4) measuring 44 by 56 lands at (3,2) measuring 22 by 28.
    p.scale(size / 64.0, size / 64.0);
    // The ledger: a blue cover with a white page and ruled lines.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2f, 0x5f, 0x9e));
    p.drawRoundedRect(QRectF(6, 4, 44, 56), 5, 5);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(12, 9, 34, 46), 2, 2);
    p.setPen(QPen(QColor(0x9d, 0xb6, 0xd8), 2));
    // This draws five lines, at y = 18, 25, 32, 39 and 46. The next would be 53, which is past the
    // bound.
    for (int y = 18; y <= 46; y += 7)
        p.drawLine(QPointF(16, y), QPointF(42, y));
    // The coin with a "Z".
    p.setPen(QPen(QColor(0xb8, 0x86, 0x0b), 2));
    p.setBrush(QColor(0xf4, 0xc4, 0x30));
    // The coin is drawn after the page, so it covers the page's lower right corner.
    p.drawEllipse(QPointF(46, 44), 15, 15);
    // The Z is an open path of three strokes. With NoBrush set below, nothing fills between them.
    QPainterPath z;
    z.moveTo(40, 37);
    z.lineTo(52, 37);
    z.lineTo(40, 51);
    z.lineTo(52, 51);
    p.setPen(QPen(QColor(0x7a, 0x52, 0x00), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(z);
    return pm;
}
