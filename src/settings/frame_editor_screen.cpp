#include "settings/frame_editor_screen.h"

FrameEditorScreen::FrameEditorScreen(bool, QWidget* parent)
    : SectionPage(QStringLiteral("Своя рамка"), parent) {}
