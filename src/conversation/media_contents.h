// The media contents of a bubble: photos, video and file tiles, uploads in progress or failed, and the
// places of the voice and round notes until their players land.
#pragma once

#include "conversation/message.h"

#include <QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <optional>

class QVariantAnimation;
class Shimmer;

constexpr int kMediaWidth = 250;
constexpr int kMediaMaxHeight = 360;
constexpr int kPhotoDecodeWidth = 800;

// A content of a bubble changed its size: the bubble and its list measure it again.
void remeasureRows(QWidget* from);

// The corner radius of photos and video tiles: the bubble radius setting minus 3, within 4..30.
double mediaCornerRadius();

// A photo: the local file when present, else the address through the media and image caches; received
// photos wait for a tap when automatic download is off.
class NetImage : public QWidget {
    Q_OBJECT
public:
    enum class Look { Empty, TapToLoad, Loading, Picture, Failed };

    NetImage(std::optional<QString> address, std::optional<QString> localPath, bool mine, bool uploading,
             QWidget* parent = nullptr);

    Look look() const { return m_look; }
    bool mayLoad() const { return m_load; }
    bool fading() const;
    // What a tap does: load (on the placeholder) or open the viewer.
    void tap();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool localFileExists() const;
    void startLoad();
    QCoro::Task<> load();
    void showPicture(const QPixmap& picture, bool fade);
    void setLook(Look look);
    int pictureHeight() const;
    QPixmap fittedPicture(const QRectF& box, double radius) const;

    std::optional<QString> m_address;
    std::optional<QString> m_localPath;
    bool m_mine;
    bool m_uploading;
    bool m_load;
    Look m_look = Look::Empty;
    QPixmap m_picture;
    double m_opacity = 1;
    QVariantAnimation* m_fade = nullptr;
    Shimmer* m_shimmer = nullptr;
};

// A video card without a frame: the play mark and the file name; a tap opens the video screen.
class VideoTile : public QWidget {
    Q_OBJECT
public:
    VideoTile(QString address, std::optional<QString> localPath, QString fileName, QWidget* parent = nullptr);
    QString label() const;
    QSize sizeHint() const override { return {kMediaWidth, 150}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_address;
    std::optional<QString> m_localPath;
    QString m_fileName;
};

// "PDF" from "отчёт.final.pdf"; "FILE" without a dot or when the extension is longer than 5 characters.
QString fileTypeLabel(const QString& name);

// A file: its name and type; a tap hands the address to the system (web addresses only).
class FileTile : public QWidget {
    Q_OBJECT
public:
    FileTile(QString address, QString name, bool mine, QWidget* parent = nullptr);
    QString subtitle() const;
    void open() const;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override { return {230, heightForWidth(230)}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_address;
    QString m_name;
    bool m_mine;
};

// "Фото", "Видео", "Голосовое", the file name (or "Файл") for files, "Вложение" otherwise.
QString uploadLabel(const QString& kind, const std::optional<QString>& fileName);

// A message still going up or that failed to: the long press of the bubble offers the retry.
class UploadTile : public QWidget {
    Q_OBJECT
public:
    UploadTile(const QString& kind, const std::optional<QString>& fileName, bool mine, bool failed,
               QWidget* parent = nullptr);
    QString label() const { return m_label; }
    QString status() const;
    QSize sizeHint() const override { return {210, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_mine;
    bool m_failed;
    QVariantAnimation* m_spin = nullptr;
};
