#include "admin/admin_pages.h"

// Stand-ins until the detail page and the Premium tab land.
QCoro::Task<> openAdminUserDetail(QWidget*, QString) {
    co_return;
}

QWidget* makeAdminPremiumTab(QWidget* parent) {
    Q_UNUSED(parent);
    return nullptr;
}
