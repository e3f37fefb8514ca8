// Files dragged from the desktop onto a conversation: a highlight while they hover, and on the drop each
// file (not folders, ten at most) goes out as its own upload.
#pragma once

#include "ui/icons.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

class ConversationController;
class QWidget;

class DropWrap : public QObject {
    Q_OBJECT
public:
    static constexpr uint kDropIcon = icons::uploadSimple;
    static constexpr uint kNoticeIcon = icons::paperclip;

    // Watches the body (the column under the app bar that ends with the bottom area).
    DropWrap(QWidget* body, ConversationController* controller);

    bool dragOver() const { return m_dragOver; }
    QWidget* highlight() const { return m_highlight; }
    // What a drop of these addresses does.
    void _drop(const QList<QUrl>& urls);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setDragOver(bool over);

    QWidget* m_body;
    QPointer<ConversationController> m_controller;
    QWidget* m_highlight;
    bool m_dragOver = false;
};
