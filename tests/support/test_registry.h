// Test classes register themselves so that one binary holds every class of a subsystem;
// ctest runs each class in its own process (--class Name).
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace testsupport {
bool registerTestClass(const char* name, std::function<QObject*()> make);
}

#define QUORVANE_TEST(Class)                                                                              \
    static const bool Class##_registered = testsupport::registerTestClass(#Class, [] { return new Class; });
