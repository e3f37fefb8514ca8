// The emoji shown after the account's name: a grid of choices saved on the server at once.
#pragma once

#include <QWidget>

class EmojiStatusPicker : public QWidget {
    Q_OBJECT
public:
    explicit EmojiStatusPicker(QWidget* parent = nullptr);
};
