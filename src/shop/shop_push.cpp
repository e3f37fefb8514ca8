/*
 * Hands the page to the context's navigator and awaits its result; a null context gives an invalid
 * QVariant too.
 */
#include "shop/shop_push.h"

#include "ui/navigator.h"

#include <QPointer>
#include <QWidget>

QCoro::Task<QVariant> pushShopPage(QWidget* context, QWidget* page) {
    Navigator* nav = context ? Navigator::of(context) : nullptr;
    if (!nav) {
        delete page;
        co_return QVariant();
    }
    co_return co_await nav->pushForResult(page);
}
