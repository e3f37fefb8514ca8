// A newer release as the server's version entry describes it, read defensively.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

struct UpdateOffer {
    qint64 build = 0;
    bool mandatory = false;
    QUrl directUrl;    // empty unless an http or https address
    QUrl messengerUrl; // the same
    QString notes;
    QString version;

    static UpdateOffer fromEntry(const QJsonObject& entry);
};
