// Asks the server for a newer installer and offers it in a dialog.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

// A newer release as the server describes it.
struct UpdateOffer {
    qint64 build = 0;
    bool mandatory = false;
    QUrl directUrl;   // empty unless an http or https address
    QUrl telegramUrl; // the same
    QString notes;
    QString version;

    static UpdateOffer fromEntry(const QJsonObject& entry);
};

// The preference that remembers the build whose offer was put off.
inline const QString kDismissedUpdateBuildKey = QStringLiteral("dismissed_update_build");

// Runs once after the home shell's first frame; `shell` may close meanwhile.
QCoro::Task<> checkForUpdate(QWidget* shell);

// ---- tests ----
// Where addresses go instead of the desktop's browser; nothing: the desktop again.
void setUrlOpenerForTests(std::function<void(const QUrl&)> open);
