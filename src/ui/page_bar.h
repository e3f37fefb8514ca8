// The app bar of the chat-making pages: a back arrow, the title and an optional action at the end.
#pragma once

#include <QString>
#include <QVariant>

class QMargins;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// A 56 px bar; the back arrow pops the page from its navigator.
QWidget* makePageBar(QWidget* page, const QString& title, QWidget* trailing = nullptr);
// The scrolling column under a page bar: the scroll area joins `outer` with all the stretch, and the
// column inside it (no spacing, the given margins) is returned.
QVBoxLayout* addScrollColumn(QVBoxLayout* outer, const QMargins& margins, QScrollArea** area = nullptr);
// Closes the page on its navigator with a result (a chat map, a list of users) or without one.
void closePage(QWidget* page, const QVariant& result);
