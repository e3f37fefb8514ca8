#include "settings/emoji_status_picker.h"

EmojiStatusPicker::EmojiStatusPicker(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("emojiStatusPicker"));
}
