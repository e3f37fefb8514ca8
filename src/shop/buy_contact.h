// Buying through the seller: when crystals or premium are not paid through the server, a person arranges
// the purchase by hand. The sheets explain the steps, hold a ready order message and lead to the seller,
// inside the service or on the outside messenger (its name, link and default seller are build settings).
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

class QWidget;

// GET /coins/shop, asked once per process: the first good reply is kept; a failure gives nothing and the
// next call asks again. Calls made while one request runs share it.
QCoro::Task<std::optional<QJsonObject>> loadShop();

// The seller-contact sheet for one purchase; completes when it has closed. Without a seller record the
// shop's is used, else the built-in default seller.
QCoro::Task<> showBuyContact(QWidget* context, QString what, QString price,
                             std::optional<QJsonObject> seller = std::nullopt, bool premium = false);

// Picks a premium plan to buy for roubles, then opens the seller-contact sheet for it.
QCoro::Task<> showPremiumRubPicker(QWidget* context);
