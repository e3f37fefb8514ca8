#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QWidget>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <QCoroTask>
#include <QCoroTimer>
#include <QCoroNetworkReply>

#include <functional>
#include <memory>
#include <optional>
