// A person's or chat's picture: the network picture clipped to a circle or rounded square, or the
// initial (or an icon) on a gradient of the name's colour, with an optional online dot.
#pragma once

#include "ui/glyph.h"

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <optional>

class Avatar : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> picture;     // an address or a server path
        std::optional<double> cornerRadius; // none: a circle
        std::optional<Glyph> icon;          // drawn instead of the initial
        bool online = false;
        bool accent = false; // the accent gradient instead of the name's colour
    };

    Avatar(const QString& name, double size, QWidget* parent = nullptr);
    Avatar(const QString& name, double size, const Options& options, QWidget* parent = nullptr);

    void setName(const QString& name);
    void setPicture(const std::optional<QString>& picture);
    void setSize(double size);
    void setOptions(const Options& options);
    QString name() const { return m_name; }
    double avatarSize() const { return m_size; }
    const Options& options() const { return m_options; }

    // The full address the picture is loaded from, or empty without one.
    QString pictureUrl() const;
    // True while a decoded picture is shown.
    bool showsPicture() const { return !m_pixmap.isNull(); }
    // True while a picture is on its way and none is shown yet: only the background shows.
    bool waitsForPicture() const { return m_pixmap.isNull() && m_loading; }
    // The side in device pixels the picture was decoded at.
    int decodedSide() const { return m_decodedSide; }

    // The first user-perceived character of the trimmed name, upper-cased; "?" when nothing is left.
    static QString initialOf(const QString& name);
    // The name whose colour the background takes: "?" for an empty name, else the name as given.
    static QString colourNameOf(const QString& name);
    // The decode side for a size and pixel ratio: size × ratio rounded, clamped to 48 … 512.
    static int decodeSide(double size, qreal devicePixelRatio);
    // Reads a picture file at side × side device pixels, cropped to fill the square.
    static QImage decodeSquare(const QString& path, int side);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void reload();
    void applySize();
    QString _faceKey(double ratio) const;
    QPixmap _paintFace(double ratio) const;

    QString m_name;
    double m_size;
    Options m_options;
    QPixmap m_pixmap;
    QString m_loadingKey; // address and decode side of the newest request
    int m_decodedSide = 0;
    bool m_loading = false;
};
