// Who may see or do something: the three audiences of a privacy key, their labels, and the sheet that
// picks one and saves it on the server.
#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// The label of an audience ("Все", "Мои контакты", "Никто"); "Все" for one it does not know.
QString privacyLabel(const QString& value);

// Opens the audience sheet of a key over the page (title, hint, the three audiences with the current one
// marked) and saves a new choice, then "Сохранено" or the failure's text. Picking the current audience, or
// closing the sheet, sends nothing.
QCoro::Task<> pickPrivacy(QWidget* page, QString key, QString title, QString hint);
