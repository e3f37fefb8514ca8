// The editor of the own chat-list frame or bubble outline.
#pragma once

#include "ui/section_page.h"

class FrameEditorScreen : public SectionPage {
    Q_OBJECT
public:
    // `bubbles`: the bubble outline is edited first, else the chat-list frame.
    explicit FrameEditorScreen(bool bubbles, QWidget* parent = nullptr);
};
