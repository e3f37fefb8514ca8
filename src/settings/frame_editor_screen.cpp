#include "settings/frame_editor_screen.h"

FrameEditorScreen::FrameEditorScreen(bool, QWidget* parent)
    : SectionPage(QStringLiteral("Своя рамка"), parent) {}

ChatFramePreview::ChatFramePreview(const QString&, QWidget* parent) : QWidget(parent) {
    setFixedSize(96, 56);
}

BubbleFramePreview::BubbleFramePreview(const QString&, QWidget* parent) : QWidget(parent) {
    setFixedSize(132, 44);
}

void pickFrameStyle(QWidget*, const Opt&, bool) {}
