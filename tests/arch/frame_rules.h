// Rules of the screens' common frame that the include graph alone does not show: icons by name, one lazy
// container, private headers kept private, and no circle between files.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace framerules {

struct Source {
    QString path; // relative to src/, e.g. "admin/stats_tab.cpp"
    QString text;
};

QList<Source> readSources(const QString& srcDir);

// A code point of the icon font (the private use area) written as a number or a character anywhere but in
// the icon registry, ui/icons.h.
QStringList rawGlyphs(const QList<Source>& sources);

// A class whose name starts with "Lazy" outside the kit's lazy list and the grid on it.
QStringList lazyContainers(const QList<Source>& sources);

// An include, from a screen folder, of a header whose first line says it is not for screens.
QStringList privateHeaderIncludes(const QList<Source>& sources, const QStringList& screenFolders);

// A header of a screen folder included by two or more other screen folders: what two subsystems share
// belongs in ui/ or core/.
QStringList sharedScreenHeaders(const QList<Source>& sources, const QStringList& screenFolders);

// Circles of files through their includes, a header and its source counted as one.
QStringList fileCircles(const QList<Source>& sources);

} // namespace framerules
