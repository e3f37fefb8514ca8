// The reveal's page: the window behind dimmed and blurred, the stage, the gift popping in, its name,
// chips and note rising one after the other, and the closing button. A tap anywhere closes it.
#pragma once

#include "gifts/gift_reveal_stage.h"

#include <QImage>
#include <QJsonObject>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <memory>

class AnimController;
class GiftArt;
class PrimaryButton;

class GiftReveal : public QWidget {
    Q_OBJECT
public:
    // `behind`: a picture of the window under the page, blurred once here.
    GiftReveal(const QJsonObject& record, const QString& title, const QString& button,
               const QString& subtitle, const QImage& behind, QWidget* parent = nullptr);
    ~GiftReveal() override;

    const reveal::RevealState& state() const { return *m_state; }
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    double intro() const;
    double loop() const;
    bool popped() const { return m_popped; }
    PrimaryButton* button() const { return m_button; }
    GiftArt* art() const { return m_art; }
    // The art size S and the stage centre C for the page's size.
    double artSize() const;
    QPointF stageCenter() const;
    // The name line as shown (with " #no" for a unique gift) and the chips' texts.
    QString nameText() const;
    QStringList chipTexts() const;
    // The note card shows: its heading and its note (empty when none).
    bool hasNote() const { return m_hasNote; }
    QString noteHeading() const { return m_noteHeading; }
    QString noteText() const { return m_noteText; }
    // The note as drawn: quoted, at most four lines, the last cut with an ellipsis.
    QStringList noteLines() const { return m_noteLines; }

    // Closes the page's overlay (what a tap and the button do).
    void closeReveal();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Chip {
        QString text;
        QColor color;
        QRectF rect;
    };

    void readTexts();
    void startClocks();
    void onIntro();
    void relayout();
    void placeButton();
    reveal::StagePainter stageFor(double t) const;

    void paintVeil(QPainter& p, double dim) const;
    void paintGift(QPainter& p, double t);
    void paintTexts(QPainter& p, double t) const;
    void paintName(QPainter& p) const;
    void paintNoteCard(QPainter& p, double dim, double shift) const;
    void paintFlash(QPainter& p, double t) const;

    std::unique_ptr<reveal::RevealState> m_state;
    QString m_title;
    QString m_subtitle;
    QString m_name;
    bool m_hasNote = false;
    QString m_noteHeading;
    QString m_noteText;
    QList<Chip> m_chips;

    QPixmap m_veil;  // the window behind, blurred for the veil
    QPixmap m_frost; // the same, blurred less, under the note card

    AnimController* m_intro;
    AnimController* m_loop;
    bool m_popped = false;
    GiftArt* m_art;
    PrimaryButton* m_button;

    // Laid out for the current size.
    QRectF m_column;
    QRectF m_titleRect;
    QRectF m_nameRect;
    QRectF m_noteRect;
    QRectF m_noteHeadingRect;
    QRectF m_noteTextRect;
    QStringList m_noteLines; // the note as drawn: quoted, at most four lines
    QImage m_nameMask;       // the name in white, tinted each frame when it shines
};
