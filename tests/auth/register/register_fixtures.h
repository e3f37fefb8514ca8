// Shared pieces of the registration, password reset and QR sign-in tests.
#pragma once

#include "../signin/signin_fixtures.h"
#include "auth/code_field.h"

namespace reg {

using namespace signin;

// Types any text, Cyrillic included, one character at a time as a keyboard would.
inline void typeText(AppTextField* field, const QString& text) {
    field->lineEdit()->clear();
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, field->lineEdit(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    QApplication::processEvents();
}

inline void typeCode(CodeField* field, const QString& digits) {
    QTest::keyClicks(field->input(), digits);
    QApplication::processEvents();
}

// Saves the window in both themes, dark first, and leaves it dark.
inline void saveBoth(Window& window, const QString& name) {
    window.useTheme(Brightness::Dark);
    window.save(name + QStringLiteral("_dark"));
    window.useTheme(Brightness::Light);
    window.save(name + QStringLiteral("_light"));
    window.useTheme(Brightness::Dark);
}

} // namespace reg
