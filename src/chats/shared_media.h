// The attachments of one chat gathered from its recent messages: the card with a strip of pictures and
// four category rows, the page that lists one category, and the square tile of a picture or video.
#pragma once

#include "ui/glyph.h"
#include "ui/page.h"

#include <QCoroTask>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <optional>

class LazyList;
class QVBoxLayout;

namespace sharedmedia {

struct Lists {
    QList<QJsonObject> media; // pictures and videos
    QList<QJsonObject> voices;
    QList<QJsonObject> files;
    QList<QJsonObject> links;
};

// Sorts messages (oldest first, as the server sends them) into the categories, newest first.
Lists sortMessages(const QJsonArray& messages);
// A text holds a link when it has "http://" or "https://" written in lower case.
bool holdsLink(const QString& text);
// The title of a list row: the first address of a link message (up to the first blank), else the file
// name or the kind's stand-in.
QString rowTitle(const QJsonObject& message);
// The sender and the day of sending (31.12.2025), whichever are known, joined with " · ".
QString rowSubtitle(const QJsonObject& message);
QString dayText(const QDateTime& time);

} // namespace sharedmedia

// The square tile of one picture or video message; a tap opens it in its viewer.
class MediaThumb : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDecodeWidth = 300;

    explicit MediaThumb(const QJsonObject& message, QWidget* parent = nullptr);

    QString address() const { return m_address; }
    bool isVideo() const { return m_video; }
    bool showsPicture() const { return !m_picture.isNull(); }
    bool failed() const { return m_failed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCoro::Task<> load();

    QString m_address;
    bool m_video = false;
    bool m_started = false;
    bool m_failed = false;
    QPixmap m_picture;
};

// The card of a chat's attachments, placed in another page's scrolling column.
class SharedMediaCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLimit = 1000;
    static constexpr int kStripCount = 12;
    static constexpr int kTile = 92;

    explicit SharedMediaCard(QString chatId, QWidget* parent = nullptr);

    const QString& chatId() const { return m_chatId; }
    bool loaded() const { return m_loaded; }
    const sharedmedia::Lists& lists() const { return m_lists; }
    QList<MediaThumb*> stripTiles() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> load();
    void build();
    QWidget* buildStrip();
    QWidget* categoryRow(Glyph icon, const QString& title, const QList<QJsonObject>& items, bool grid);

    QString m_chatId;
    sharedmedia::Lists m_lists;
    bool m_started = false;
    bool m_loaded = false;
    QVBoxLayout* m_column;
};

// One category in full: a grid of three columns for pictures and videos, a list for the rest.
class AttachmentsScreen : public Page {
    Q_OBJECT
public:
    AttachmentsScreen(QString title, QList<QJsonObject> messages, bool grid, QWidget* parent = nullptr);

    LazyList* list() const { return m_list; }
    bool isGrid() const { return m_grid; }

private:
    QWidget* bindRow(int row, QWidget* existing, QWidget* parent);
    void openRow(const QJsonObject& message);

    QList<QJsonObject> m_messages;
    bool m_grid;
    LazyList* m_list;
};
