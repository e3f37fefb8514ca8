// The editor of the own chat-list frame or bubble outline, and the small style previews and the
// style-choice handler the appearance page places in its frame strips.
#pragma once

#include "ui/customization.h"
#include "ui/section_page.h"

class FrameEditorScreen : public SectionPage {
    Q_OBJECT
public:
    // `bubbles`: the bubble outline is edited first, else the chat-list frame.
    explicit FrameEditorScreen(bool bubbles, QWidget* parent = nullptr);
};

// Two miniature chat rows framed by the chat-list frame style `id`.
class ChatFramePreview : public QWidget {
    Q_OBJECT
public:
    explicit ChatFramePreview(const QString& id, QWidget* parent = nullptr);
};

// Two bubble-shaped bars outlined by the bubble outline style `id`.
class BubbleFramePreview : public QWidget {
    Q_OBJECT
public:
    explicit BubbleFramePreview(const QString& id, QWidget* parent = nullptr);
};

// A frame style chosen on the appearance page: a locked style opens the premium gate, "custom" opens
// the editor on `context`'s navigator, any other style is stored at once.
void pickFrameStyle(QWidget* context, const Opt& option, bool bubbles);
