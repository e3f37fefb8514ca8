// Reads the include lines of the product's sources and says where they run against the layering.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace includegraph {

struct SourceFile {
    QString path;       // relative to src/, e.g. "chats/chats_screen.cpp"
    QStringList quoted; // #include "..."
    QStringList angled; // #include <...>
};

struct Rules {
    QStringList layers;                                  // lowest first
    QSet<QString> allowed;                               // known debts, "from>to"
    std::function<bool(const QString&)> isWidgetsHeader; // for an angled include
};

QList<SourceFile> readTree(const QString& srcDir);

// The folder a source sits in ("" for files at the top, such as main.cpp).
QString folderOf(const QString& path);

// One line per fault; empty when the tree keeps the layering.
QStringList problems(const QList<SourceFile>& files, const Rules& rules);

} // namespace includegraph
