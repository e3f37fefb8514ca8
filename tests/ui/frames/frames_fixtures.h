// Pieces the frame, background and effect tests share: a fresh state, stand-in tiles and bubbles,
// and a sheet that lays review pictures out in a grid.
#pragma once

#include "core/app_state.h"
#include "test_support.h"
#include "ui/customization.h"
#include "ui/theme.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace framestest {

using testsupport::noTimerRuns;

// A new installation's state with the given motion and premium settings; the theme follows it.
inline AppState& freshState(bool animations = true, bool energySaving = false, bool premium = true,
                            Brightness brightness = Brightness::Dark) {
    // The theme comes last because it is built from the accent of the state that has just been
    // reset. Looks and widgets take their colours from the state and the theme, so a test calls
    // this before it asks for either.
    testsupport::resetStores();
    AppState& s = AppState::resetForTests();
    s.setChatSettings({.animations = animations});
    s.setDeviceSettings({.energySaving = energySaving});
    testsupport::applyPremium(premium);
    Theme::setCurrent(buildTheme(s.accent(), brightness));
    return s;
}

// Replaces the theme alone and leaves the settings, frames and premium as they are, so a test can
// see the same state in the dark and then in the light.
inline void setBrightness(Brightness brightness) {
    Theme::setCurrent(buildTheme(AppState::instance().accent(), brightness));
}

inline void paintAvatar(QPainter& p, const QRectF& r, const QString& name) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(avatarColor(name));
    p.drawEllipse(r);
    // The letter scales with the circle: at a height of 48 the font size is 48 * 0.38 = 18.24. An
    // empty name leaves the plain circle.
    TextStyle initials = appFont({.color = Qt::white, .fontSize = r.height() * 0.38, .fontWeight = 700});
    p.setFont(initials.font);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, name.left(1));
}

// What a chat-list tile shows: an avatar, a name, a line of text, a time.
class TileContent : public QWidget {
public:
    // The height is fixed to match sizeHint(), while the width is left to the layout, so
    // paintEvent() measures its text boxes from width().
    TileContent(QString name, QString text, QWidget* parent = nullptr)
        : QWidget(parent)
        , name(std::move(name))
        , text(std::move(text)) {
        setFixedHeight(72);
    }
    QString name, text;
    QSize sizeHint() const override { return {320, 72}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const Theme& t = Theme::current();
        paintAvatar(p, QRectF(14, 12, 48, 48), name);
        TextStyle title = appFont({.color = t.onSurface, .fontSize = 15.5, .fontWeight = 600});
        p.setFont(title.font);
        p.setPen(title.color);
        p.drawText(QRectF(74, 14, width() - 130, 22), Qt::AlignLeft | Qt::AlignVCenter, name);
        TextStyle sub = appFont({.color = subtleText(t), .fontSize = 13});
        p.setFont(sub.font);
        p.setPen(sub.color);
        // The text is elided to the width of its own rectangle, so a long line ends in an ellipsis
        // instead of being cut: at a width of 320 both are 220.
        p.drawText(QRectF(74, 38, width() - 100, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, width() - 100));
        p.drawText(QRectF(width() - 60, 14, 46, 22), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("12:40"));
    }
};

// A message bubble painted with the theme's bubble decorations.
class BubbleContent : public QWidget {
public:
    // The size is fixed whatever the text, so bubbles side by side differ in frame and corners and
    // not in extent.
    BubbleContent(bool mine, QString text, Corners corners, QWidget* parent = nullptr)
        : QWidget(parent)
        , mine(mine)
        , text(std::move(text))
        , corners(corners) {
        setFixedSize(236, 52);
    }
    bool mine;
    QString text;
    Corners corners;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const Theme& t = Theme::current();
        const BoxDecoration d = mine ? myBubbleDecoration(corners) : otherBubbleDecoration(t, corners);
        paintBox(p, QRectF(rect()), d);
        TextStyle body = appFont({.color = mine ? QColor(Qt::white) : t.onSurface, .fontSize = 14.5});
        p.setFont(body.font);
        p.setPen(body.color);
        p.drawText(QRectF(rect()).adjusted(14, 0, -14, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
};

// Review pictures with captions, in rows of `columns`.
class Sheet : public QWidget {
public:
    // The number of columns has to be at least 1, since add() and paintEvent() both divide by it.
    Sheet(QColor background, int columns)
        : background(std::move(background))
        , columns(columns) {}

    // A new picture recomputes the shared cell from the largest width and height so far, then
    // resizes the sheet. Sizes are device-independent, so a high-DPI picture counts by its extent
    // on screen. The extra 34 of height holds the caption and gap above the picture (26) and 8
    // below it.
    void add(const QPixmap& picture, const QString& caption) {
        cells.append({picture, caption});
        int cellW = 0, cellH = 0;
        for (const Cell& c : cells) {
            cellW = std::max(cellW, int(c.picture.deviceIndependentSize().width()));
            cellH = std::max(cellH, int(c.picture.deviceIndependentSize().height()));
        }
        cell = QSize(cellW + 16, cellH + 34);
        // Rounds up so that a part-filled last row counts: 3 pictures in 2 columns give (3 + 1) /
        // 2 = 2 rows.
        const int rows = int((cells.size() + columns - 1) / columns);
        resize(int(std::min<qsizetype>(columns, cells.size())) * cell.width() + 16,
               rows * cell.height() + 16);
    }

    QColor background;
    int columns;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), background);
        const bool dark = background.lightnessF() < 0.5;
        QFont font = appFont({.fontSize = 12, .fontWeight = 600}).font;
        p.setFont(font);
        for (int i = 0; i < cells.size(); ++i) {
            const QPoint origin(8 + (i % columns) * cell.width() + 8, 8 + (i / columns) * cell.height());
            p.setPen(dark ? QColor(0xCFD3DC) : QColor(0x4B5060));
            p.drawText(QRect(origin, QSize(cell.width() - 16, 24)), Qt::AlignLeft | Qt::AlignVCenter,
                       cells[i].caption);
            p.drawPixmap(origin + QPoint(0, 26), cells[i].picture);
        }
    }

private:
    struct Cell {
        QPixmap picture;
        QString caption;
    };
    QList<Cell> cells;
    // Unset until the first add(); paintEvent() reads it inside the loop over the cells, which
    // does not run for an empty sheet.
    QSize cell;
};

// Saves a picture for review through a label of its size.
inline QString savePicture(const QPixmap& picture, const QString& name) {
    QLabel label;
    label.setPixmap(picture);
    label.resize(picture.deviceIndependentSize().toSize());
    return testsupport::saveScreen(&label, name);
}

// The number of pixels that differ between two pictures of one size.
inline int differingPixels(const QImage& a, const QImage& b) {
    // Pictures of different sizes count as wholly different: 100 by 50 against 80 by 80 gives the
    // larger area, 6400. A caller that expects 0 therefore fails on a size mismatch too.
    if (a.size() != b.size()) return std::max(a.width() * a.height(), b.width() * b.height());
    // Both go to one format first, so a grabbed picture and one painted by hand are compared by
    // ARGB value and not by how they are stored.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            count += x.pixel(col, row) != y.pixel(col, row) ? 1 : 0;
    return count;
}

} // namespace framestest
