// Painted text in the effective font and a theme colour, wrapping to its width with an optional line limit.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

class TextBox;

enum class TextRole { Main, Subtle, Accent, Danger, White };

struct TextLook {
    double size = 14;
    int weight = 400;
    TextRole role = TextRole::Main;
    std::optional<QColor> color; // overrides the role
    double height = 0;           // line height factor; 0: the font's own
    double letterSpacing = 0;
    int maxLines = 0; // 0: no limit
    Qt::Alignment align = Qt::AlignLeft;
};

QColor roleColor(TextRole role);

class TextLabel : public QWidget {
    Q_OBJECT
public:
    explicit TextLabel(const QString& text = {}, const TextLook& look = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setLook(const TextLook& look);
    const TextLook& look() const { return m_look; }
    QFont font() const;
    QColor color() const;
    // True when the text did not fit its lines at the current width.
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextBox layoutFor(double width) const;

    QString m_text;
    TextLook m_look;
};
