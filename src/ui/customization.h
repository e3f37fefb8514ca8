// How the appearance options are offered: titles, subtitles and glyphs over the stored choices of
// core/look_options.h (which also gives the colours and custom frames).
#pragma once

#include "core/look_options.h"
#include "ui/glyph.h"

#include <QList>
#include <QString>

// One offered choice of an appearance option list, in the order and with the premium flag of its
// stored choices. The first entry of every list is its fall-back.
struct Opt {
    QString id;
    QString title;
    QString subtitle;
    Glyph icon;
    bool premium = false;
};

using OptList = QList<Opt>;

extern const OptList themeStyleOptions;
extern const OptList bubbleStyleOptions;
extern const OptList fontOptions;
extern const OptList chatFrameOptions;
extern const OptList bubbleFrameOptions;
extern const OptList avatarRingOptions;
extern const OptList iconStyleOptions;
extern const OptList navStyleOptions;
extern const OptList transitionOptions;

// The first option whose id matches exactly, else the list's first option.
const Opt& optOf(const OptList& options, const QString& id);
