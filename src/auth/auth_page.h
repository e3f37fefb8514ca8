// Pieces the sign-in pages share: the page frame with its app bar and scrolling column, a text button,
// a small spinner and the hint card under a code field.
#pragma once

#include "ui/glyph.h"
#include "ui/motion.h"
#include "ui/page.h"

#include <QString>
#include <functional>
#include <optional>

class QScrollArea;
class Spinner;
class QTimer;
class QVBoxLayout;
class TextLabel;

// True while the page is still on its navigator's stack; a page that was popped or replaced is closed
// even before it is deleted.
bool isPageOpen(const QWidget* page);

// A page of the sign-in road: an optional app bar with the back button and a title, then a scrolling
// column with side margins.
class AuthPage : public Page {
    Q_OBJECT
public:
    static constexpr int kAppBarHeight = 56;

    AuthPage(bool withAppBar, const QString& title, int sideMargin, QWidget* parent = nullptr);

    QWidget* appBar() const { return m_appBar; }
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    // The column inside the scroll area.
    QVBoxLayout* column() const { return m_column; }
    // Replaces the scrolling column with the page's own body (pages with a layout of their own).
    void setBody(QWidget* body);
    void goBack();

private:
    QWidget* m_appBar = nullptr;
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
};

// A flat text action in the accent colour, with an optional icon before the label.
class AuthTextButton : public Pressable {
    Q_OBJECT
public:
    AuthTextButton(const QString& label, std::function<void()> onTap,
                   std::optional<Glyph> icon = std::nullopt, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    void setWeight(int weight);
    void setSize(double size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    QString m_label;
    std::optional<Glyph> m_icon;
    int m_weight = 700;
    double m_size = 14;
};

// The turning progress arc of the sign-in pages, `size` wide, in the accent colour.
Spinner* authSpinner(double size);

// A card-coloured rounded card with an icon and a subdued text.
class HintCard : public QWidget {
    Q_OBJECT
public:
    HintCard(Glyph icon, const QString& text, QWidget* parent = nullptr);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph m_icon;
    QWidget* m_iconBox;
    TextLabel* m_text;
};
