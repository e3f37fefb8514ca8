// How every shop page (wallet, premium, item list, inventory) is opened: pushed on the nearest navigator
// (in the wide layout, the shop tab's own), completing with its result once it is closed.
#pragma once

#include <QCoroTask>
#include <QVariant>

class QWidget;

// Takes the page; when the context has no navigator the page is dropped and nothing is waited for.
QCoro::Task<QVariant> pushShopPage(QWidget* context, QWidget* page);
